// Getting-started milestones and checklist marks, kept in localStorage.
// Every mark ignores storage failures.
import { appAnalytics } from '../diagnostics/analytics';

export const CHECKLIST_KEYS = {
  firstDevice: 'tw_milestone_first_device',
  firstSample: 'tw_milestone_first_sample',
  firstExport: 'tw_milestone_first_export',
  sampleImported: 'tw_checklist_sample_imported',
  sentToDevice: 'tw_checklist_sent_to_device',
  insightsSeen: 'tw_checklist_insights_seen',
  ep40Seen: 'tw_checklist_ep40_seen',
  batchProcessed: 'tw_checklist_batch_processed',
  dismissed: 'tw_checklist_dismissed',
  completedShown: 'tw_checklist_completed_shown',
} as const;

function isSet(key: string): boolean {
  try {
    return localStorage.getItem(key) === 'true';
  } catch {
    return false;
  }
}

/** Sent on the window whenever a getting-started step may have changed. */
export const CHECKLIST_CHANGED_EVENT = 'tw:checklist-changed';

/** Tells an open checklist to read its steps again (a mark set, a tour completed). */
export function announceChecklistChange(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(CHECKLIST_CHANGED_EVENT));
}

function set(key: string): void {
  try {
    localStorage.setItem(key, 'true');
  } catch {
    // Marks are best effort.
  }
  announceChecklistChange();
}

function firstTime(key: string, send: () => unknown): boolean {
  if (isSet(key)) return false;
  set(key);
  void Promise.resolve(send()).catch(() => undefined);
  return true;
}

export const markFirstDeviceConnected = (deviceType: string) =>
  firstTime(CHECKLIST_KEYS.firstDevice, () => appAnalytics.trackFirstDeviceConnected(deviceType));
export const markFirstSampleCreated = () =>
  firstTime(CHECKLIST_KEYS.firstSample, () => appAnalytics.trackFirstSampleCreated());
export const markFirstExportCompleted = () =>
  firstTime(CHECKLIST_KEYS.firstExport, () => appAnalytics.trackFirstExportCompleted());
export const hasCreatedFirstSample = () => isSet(CHECKLIST_KEYS.firstSample);

export const markSampleImported = () => set(CHECKLIST_KEYS.sampleImported);
export const markSentToDevice = () => set(CHECKLIST_KEYS.sentToDevice);
export const markInsightsSeen = () => set(CHECKLIST_KEYS.insightsSeen);
export const markBatchProcessed = () => set(CHECKLIST_KEYS.batchProcessed);

/**
 * Marks that a device taking the Sample Editor's multisamples was connected (the device
 * service tells which from its model table); the key keeps its first name.
 */
export const markMultisampleDeviceSeen = () => set(CHECKLIST_KEYS.ep40Seen);

export const isChecklistDismissed = () => isSet(CHECKLIST_KEYS.dismissed);
export const dismissChecklist = () => set(CHECKLIST_KEYS.dismissed);
export const isChecklistCompletionShown = () => isSet(CHECKLIST_KEYS.completedShown);
export const markChecklistCompletionShown = () => set(CHECKLIST_KEYS.completedShown);
