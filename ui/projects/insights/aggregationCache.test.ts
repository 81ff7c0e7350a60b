import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as core from '../../core';
import { CACHE_STORE, getInsightsDB, resetEventLogForTests } from '../../core';
import { clearAggregationCache } from './aggregationCache';

beforeEach(() => resetEventLogForTests());

describe('clearAggregationCache', () => {
  it('empties the cache store and only logs a failure', async () => {
    const db = await getInsightsDB();
    await db.put(CACHE_STORE, { key: 'top-samples', value: [1, 2] });
    await clearAggregationCache();
    expect(await db.count(CACHE_STORE)).toBe(0);

    const log = vi.spyOn(core, 'sessionLog');
    vi.spyOn(db, 'transaction').mockImplementation(() => {
      throw new Error('store busy');
    });
    await expect(clearAggregationCache()).resolves.toBeUndefined();
    expect(log).toHaveBeenCalledWith('error', '[Insights] clearAggregationCache error: store busy');
  });
});
