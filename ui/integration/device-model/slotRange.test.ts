// Every reader of a model's sound slots at its last slot and one past it: each takes the last
// slot the model's row gives and none beyond, so a ceiling written anywhere else, or read one
// short, fails here.
import { describe, expect, it } from 'vitest';
import { getModelSpec } from '../../device';
import { INITIAL_CONNECTION_STATE } from '../../device/provider/connectionState';
import { slotOfSoundName } from '../../device/cache/deviceWrites';
import { storageCardFigures } from '../../device/views/deviceInfoFigures';
import { storageMeterFigures } from '../../device/widgets/DeviceStorageMeter';
import { slotSchema } from '../../project-codec/backup/backupSchemas';
import { memberSlot } from '../../project-codec/backup/sampleNames';
import { projectArchive } from '../../library/testing/pushFixtures';
import { restoreZoneFor } from '../../backup/restore/planRestore';
import {
  rewriteTarPadReferences,
  scanTarPadReferences,
} from '../../backup/restore/tarPadReferences';
import { planBatchMove } from '../../file-manager/model/batchMovePlan';
import { batchSlots } from '../../file-manager/pending/pendingPlacement';
import { planFileDrop } from '../../file-manager/transfer/droppedFiles';
import { planFreeSlotTargets } from '../../file-manager/operations/writeBackPlan';
import { batchUploadNotice } from '../../file-manager/operations/slotWorkNotices';
import { slotHeaderHelp } from '../../file-manager/view/fileManagerHelp';
import { slotRangeForModel } from '../../file-manager/model/slotModel';
import { parseStartSlot, startSlotError } from '../../packs-network/packs/page/pushPack';
import type { WriteBackSample } from '../../file-manager/pending/PendingUploadProvider';

/** The last sound slot of the EP-133, as its row gives it. */
const LAST = getModelSpec('EP-133').sampleSlots.last;
/** The slots the file manager shows for a connected EP-133, read from the same row. */
const SHOWN = slotRangeForModel('EP-133');
const wav = (name: string) => new File([new Uint8Array(4)], name);

/** A reader, what it does with the last slot, and what with the one past it. */
const READERS: Array<[string, () => unknown, unknown, () => unknown, unknown]> = [
  [
    'backup slot numbers',
    () => slotSchema.safeParse(LAST).success,
    true,
    () => slotSchema.safeParse(LAST + 1).success,
    false,
  ],
  [
    'backup member names',
    () => memberSlot(`${LAST} kick.wav`),
    LAST,
    () => memberSlot('0 kick.wav'),
    null,
  ],
  [
    "the device's sound file names",
    () => slotOfSoundName(`${LAST}.pcm`),
    LAST,
    () => slotOfSoundName('000.pcm'),
    null,
  ],
  [
    'the restore zone',
    () => restoreZoneFor('EP-133').maxSlot,
    LAST,
    () => restoreZoneFor(null).maxSlot,
    LAST,
  ],
  [
    "a restored project's pad references",
    () =>
      rewriteTarPadReferences(projectArchive([['a', 1, 5]]), new Map([[5, LAST]])).changes.length,
    1,
    () => {
      try {
        rewriteTarPadReferences(projectArchive([['a', 1, 5]]), new Map([[5, LAST + 1]]));
        return 'rewritten';
      } catch {
        return 'refused';
      }
    },
    'refused',
  ],
  [
    'a project scanned for its sounds',
    () => scanTarPadReferences(projectArchive([['a', 1, LAST]])).map((r) => r.soundId),
    [LAST],
    () => scanTarPadReferences(projectArchive([['a', 1, LAST + 1]])).length,
    0,
  ],
  [
    'the pack start slot',
    () => parseStartSlot(String(LAST), 'EP-133'),
    LAST,
    () => parseStartSlot(String(LAST + 1), 'EP-133'),
    null,
  ],
  [
    'the pack start slot refusal',
    () => startSlotError('EP-133'),
    `Start slot must be between 1 and ${LAST}`,
    () => null,
    null,
  ],
  [
    'files dropped on a slot',
    () => 'items' in planFileDrop([wav('a.wav')], LAST, true, SHOWN),
    true,
    () => planFileDrop([wav('a.wav'), wav('b.wav')], LAST, true, SHOWN),
    { error: `Cannot upload 2 files starting at slot ${LAST}. Would exceed slot ${LAST}.` },
  ],
  [
    'a batch move',
    () => planBatchMove([1], LAST, () => false, SHOWN).kind,
    'plan',
    () => planBatchMove([1, 2], LAST, () => false, SHOWN),
    { kind: 'outOfRange', message: `Target range (${LAST}-${LAST + 1}) exceeds slot ${LAST}.` },
  ],
  [
    'a batch placed from a slot',
    () => batchSlots(LAST, 1, () => false, SHOWN).slots,
    [LAST],
    () => batchSlots(LAST, 2, () => false, SHOWN).leftOver,
    1,
  ],
  [
    'a write-back to free slots',
    () =>
      planFreeSlotTargets([{} as WriteBackSample], {
        nodeIdAt: (slot) => (slot < LAST ? slot : undefined),
        isRom: () => false,
        range: SHOWN,
      }).targets.map((t) => t.slot),
    [LAST],
    () =>
      planFreeSlotTargets([{} as WriteBackSample], {
        nodeIdAt: (slot) => (slot <= LAST ? slot : undefined),
        isRom: () => false,
        range: SHOWN,
      }).skips.noRoom,
    1,
  ],
  [
    'the batch upload notice',
    () =>
      batchUploadNotice(1, 2, 0, 1, 0, SHOWN.last).message.includes(
        `did not fit before slot ${LAST} and`,
      ),
    true,
    () => null,
    null,
  ],
  [
    'the slot column help',
    () => slotHeaderHelp(SHOWN)[1].includes(`(1-${LAST})`),
    true,
    () => null,
    null,
  ],
  [
    'the storage meter',
    () =>
      storageMeterFigures({
        ...INITIAL_CONNECTION_STATE,
        sampleCount: 5,
        storageUsed: 10,
        currentDevice: { product: 'EP-133' } as never,
      }).tooltipLines[0],
    `Samples: 5 / ${LAST}`,
    () => null,
    null,
  ],
  [
    'the room left on the device',
    () => storageCardFigures(1_000, 100_000_000, 99_000_000, LAST - 1, LAST)?.room,
    1,
    () => storageCardFigures(1_000, 100_000_000, 99_000_000, LAST, LAST)?.room,
    null,
  ],
];

describe("the last sound slot, as the model's row gives it", () => {
  it.each(READERS)('%s takes the last slot and none past it', (_, atLast, last, past, beyond) => {
    expect(atLast()).toEqual(last);
    expect(past()).toEqual(beyond);
  });
});
