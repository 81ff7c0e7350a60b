// Empties the Insights cache store; Settings calls it with the event-log clear to reset Insights.
import { CACHE_STORE, getInsightsDB, sessionLog, errorText } from '../../core';

export async function clearAggregationCache(): Promise<void> {
  try {
    const db = await getInsightsDB();
    const tx = db.transaction(CACHE_STORE, 'readwrite');
    await tx.store.clear();
    await tx.done;
  } catch (error) {
    const message = errorText(error);
    sessionLog('error', `[Insights] clearAggregationCache error: ${message}`);
  }
}
