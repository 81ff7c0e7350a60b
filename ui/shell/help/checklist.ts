// The getting-started checklist: what the user has done so far, read from the marks
// the tools leave behind.
import { CHECKLIST_KEYS, hasCreatedFirstSample } from '../../core/help/checklistMarks';
import { getEvents } from '../../core/diagnostics/eventLog';
import { hasTakenTour } from '../../core/settings/preferences';

export interface ChecklistState {
  /** The welcome tour was walked, not only closed at its first step. */
  tourTaken: boolean;
  sampleImported: boolean;
  firstSampleCreated: boolean;
  multisampleCount: number;
  sentToDevice: boolean;
  insightsSeen: boolean;
  ep40Seen: boolean;
  batchProcessed: boolean;
}

export type ChecklistItemId =
  | 'install'
  | 'tour'
  | 'edit_sample'
  | 'build_multisample'
  | 'batch_samples'
  | 'send_to_device'
  | 'insights';

export interface ChecklistItem {
  id: ChecklistItemId;
  done: boolean;
}

export const CHECKLIST_ITEM_TEXTS: Record<
  ChecklistItemId,
  { label: string; hint: string; page?: string }
> = {
  install: { label: 'Install the app', hint: 'Done. You are here.' },
  tour: { label: 'Take the tour', hint: 'A quick walk around the main tools.' },
  edit_sample: {
    label: 'Edit a sample',
    hint: 'Load a sound into the Sample Editor and shape it.',
    page: '/sample-editor',
  },
  build_multisample: {
    label: 'Build a multisample',
    hint: 'An EP-40 instrument, made in the Sample Editor.',
    page: '/sample-editor',
  },
  batch_samples: {
    label: 'Tidy a batch of samples',
    hint: 'Normalise, trim and rename a folder in one pass.',
    page: '/batch-processor',
  },
  send_to_device: {
    label: 'Connect your EP and send it a sample',
    hint: 'Plug in over USB, then upload from the File Manager.',
    page: '/file-manager',
  },
  insights: {
    label: 'See your library in Insights',
    hint: 'Stats from everything you have made, computed locally.',
    page: '/insights',
  },
};

const MULTISAMPLE_COUNT_KEY = 'tw_usage_multisamples_created';

// A local usage counter that only grows: multisamples created.
export function countMultisampleCreated(): void {
  try {
    localStorage.setItem(MULTISAMPLE_COUNT_KEY, String(getMultisampleCount() + 1));
  } catch {
    // Best effort.
  }
}

export function getMultisampleCount(): number {
  try {
    const n = parseInt(localStorage.getItem(MULTISAMPLE_COUNT_KEY) ?? '0', 10);
    return Number.isFinite(n) && n > 0 ? n : 0;
  } catch {
    return 0;
  }
}

// Checklist flags count as set when their key exists, whatever the value.
function flag(key: string): boolean {
  try {
    return localStorage.getItem(key) !== null;
  } catch {
    return false;
  }
}

export async function loadChecklistState(): Promise<ChecklistState> {
  let tourTaken = false;
  try {
    tourTaken = await hasTakenTour('welcome');
  } catch {
    tourTaken = false;
  }
  let sentToDevice = flag(CHECKLIST_KEYS.sentToDevice);
  if (!sentToDevice) {
    try {
      const earlier = await getEvents({
        types: ['sample_uploaded', 'sample_pack_pushed', 'project_set_pushed'],
      });
      if (earlier.length > 0) {
        sentToDevice = true;
        localStorage.setItem(CHECKLIST_KEYS.sentToDevice, 'true');
      }
    } catch {
      // No events known.
    }
  }
  return {
    tourTaken,
    sampleImported: flag(CHECKLIST_KEYS.sampleImported),
    firstSampleCreated: hasCreatedFirstSample(),
    multisampleCount: getMultisampleCount(),
    sentToDevice,
    insightsSeen: flag(CHECKLIST_KEYS.insightsSeen) || flag('insights-seen'),
    ep40Seen: flag(CHECKLIST_KEYS.ep40Seen),
    batchProcessed: flag(CHECKLIST_KEYS.batchProcessed),
  };
}

export function buildChecklistItems(s: ChecklistState): ChecklistItem[] {
  const multisampleDone = s.multisampleCount > 0 || s.firstSampleCreated;
  // A batch the user has exported keeps its done step: it is not swapped for a multisample
  // step they never took (a single sample saved from the editor sets the same milestone).
  const batchKept = s.batchProcessed && s.multisampleCount === 0;
  const fifth: ChecklistItem =
    !batchKept && (multisampleDone || s.ep40Seen)
      ? { id: 'build_multisample', done: multisampleDone }
      : { id: 'batch_samples', done: s.batchProcessed };
  return [
    { id: 'install', done: true },
    { id: 'tour', done: s.tourTaken },
    { id: 'edit_sample', done: s.sampleImported || s.multisampleCount > 0 || s.firstSampleCreated },
    fifth,
    { id: 'send_to_device', done: s.sentToDevice },
    { id: 'insights', done: s.insightsSeen },
  ];
}

export const countDone = (items: ChecklistItem[]) => items.filter((i) => i.done).length;
