import { appAnalytics } from '../../core/diagnostics/analytics';
import { announceChecklistChange } from '../../core/help/checklistMarks';
import {
  markTourDismissedOnce,
  markTourSeen,
  markTourTaken,
  wasTourDismissedOnce,
} from '../../core/settings/preferences';
import type { TourResult } from './runTour';

// Records how a tour ended. Answers true when the tour should be offered again on the
// next visit: the first time it was dismissed (Escape, the overlay, leaving the page). A tour
// is taken once the user walked it (to its end, or past its first step), whatever ended it;
// one closed at its first step was only seen.
export async function settleTour(
  tourId: string,
  totalSteps: number,
  result: TourResult,
  stepIndex: number,
): Promise<boolean> {
  if (result === 'complete' || stepIndex > 0) await markTourTaken(tourId).catch(() => undefined);
  if (result === 'complete') {
    await markTourSeen(tourId).catch(() => undefined);
    // "Take the tour" is a getting-started step: an open checklist ticks it at once.
    announceChecklistChange();
    void appAnalytics.track('tour_completed', { tourId, totalSteps });
    return false;
  }
  void appAnalytics.track('tour_skipped', { tourId, stepIndex, totalSteps });
  if (result === 'skip' || (await wasTourDismissedOnce(tourId).catch(() => false))) {
    await markTourSeen(tourId).catch(() => undefined);
    announceChecklistChange();
    return false;
  }
  await markTourDismissedOnce(tourId).catch(() => undefined);
  return true;
}
