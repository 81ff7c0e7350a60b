// A device sound opened in the sample editor and written back to its slot keeps its settings:
// the program's own opening, rendering and slot upload, against the emulated device.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  clearAllDeviceCaches,
  closeRecycleBin,
  slotRecordOf,
  type SampleMetadata,
} from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import {
  buildPendingUpload,
  computeKitPadNotes,
  createInitialState,
  generateTngeFromState,
  multisampleReducer,
  renderPlain,
  slotUploadDoneText,
  uploadToSlot,
  type MultisampleAction,
  type MultisampleState,
} from '../../sample-editor';
import { decodePcmWav, pcm16 } from '../../audio/testing/wavDecoder';
import type { EmulatedModel } from '../../testing/device-emulator';
import { createWavFile } from '../../file-manager/transfer/soundFiles';
import { opsOf } from '../../file-manager/testing/emulatorOps';
import { openingActions, planEditorOpening } from '../../file-manager/operations/editorOpening';

const SLOT = 950;
const tone = pcm16(Array.from({ length: 4000 }, (_, i) => 0.4 * Math.sin(i / 9)));

const SETTINGS = {
  'sound.rootnote': 64,
  'sound.pitch': 3,
  'sound.pan': 16,
  'sound.amplitude': 90,
  'envelope.attack': 12,
  'envelope.release': 200,
  'sound.bars': 2,
};

async function openAndWriteBack(
  model: EmulatedModel,
  metadata: SampleMetadata,
  edits: MultisampleAction[] = [],
) {
  const session = await connectedSession({
    model,
    serial: `RT-${model}`,
    sounds: [{ slot: SLOT, pcm: tone, metadata }],
  });
  const ops = opsOf(session);
  const before = (await ops.getFileMetadata(SLOT)) as SampleMetadata;
  const { data } = await ops.downloadFile(SLOT);
  const rate = before.samplerate as number;
  const channels = before.channels as number;
  const plan = planEditorOpening({
    metadata: before,
    data,
    slot: SLOT,
    displayName: String(before.name ?? ''),
    sampleRate: rate,
    channels,
  });
  const wav = createWavFile(data, before);
  const audioBuffer = await decodePcmWav(wav);
  const actions = openingActions(
    plan,
    [
      {
        file: new File([wav as BlobPart], 'x.wav'),
        info: {
          audioBuffer,
          bitDepth: 16,
          sampleRate: rate,
          channels,
          duration: audioBuffer.duration,
          loopStart: plan.loopStart,
          loopEnd: plan.loopEnd,
          hasLoopData: plan.loopStart >= 0,
          rootNote: plan.root,
        },
        root: plan.root,
      },
    ],
    {
      slot: SLOT,
      nodeId: SLOT,
      serial: `RT-${model}`,
      sampleRate: rate,
      channels,
      record: slotRecordOf(before, data.length),
    },
  );
  const state: MultisampleState = [...actions, ...edits].reduce(
    multisampleReducer,
    createInitialState('C3'),
  );
  const generated = await generateTngeFromState({
    state,
    kitPadNotes: computeKitPadNotes(60, 'chromatic', 3),
    render: renderPlain,
    random: () => 0.5,
  });
  const written = await uploadToSlot(
    { serial: `RT-${model}`, model, writeSound: ops.writeSound },
    buildPendingUpload(generated, state.deviceOrigin),
    SLOT,
    { seen: state.deviceOrigin?.record },
  );
  if (written.status !== 'written') throw new Error(`slot ${SLOT} was not written`);
  const after = session.emulator.fs.sound(SLOT)!.metadata as SampleMetadata;
  return { before, after, state, written };
}

const withoutCrc = ({ crc: _crc, ...rest }: SampleMetadata) => rest;

beforeEach(async () => {
  await clearAllDeviceCaches();
  await closeRecycleBin();
});

describe('a device sound written back from the editor unchanged', () => {
  it.each<[string, EmulatedModel, SampleMetadata]>([
    ['a key-mode sound on the EP-133', 'EP-133', { 'sound.playmode': 'key', 'time.mode': 'off' }],
    ['a one-shot on the EP-1320', 'EP-1320', { 'sound.playmode': 'oneshot' }],
    ['a legato sound on the EP-40', 'EP-40', { 'sound.playmode': 'legato', 'time.mode': 'bar' }],
    [
      'a tempo-synced loop on the EP-40',
      'EP-40',
      { 'sound.playmode': 'loop', 'time.mode': 'bpm', 'sound.bpm': 96 },
    ],
  ])('%s keeps every metadata key', async (_name, model, extra) => {
    const metadata = { name: 'Warm Keys', ...SETTINGS, ...extra, 'sample.mode': 'single' };
    const { before, after } = await openAndWriteBack(model, metadata);
    expect(withoutCrc(after)).toEqual(withoutCrc(before));
  });

  it('changes the fields the user changed and keeps the rest', async () => {
    const metadata = { name: 'Warm Keys', ...SETTINGS, 'sound.playmode': 'key' };
    const { before, after } = await openAndWriteBack('EP-133', metadata, [
      { type: 'SET_PAN', payload: -8 },
      { type: 'SET_ROOT_NOTE', payload: 57 },
    ]);
    expect(withoutCrc(after)).toEqual({
      ...withoutCrc(before),
      'sound.pan': -8,
      'sound.rootnote': 57,
    });
  });
});

describe('a looped device sound written back from the editor', () => {
  it.each<[string, EmulatedModel, SampleMetadata]>([
    ['a looped one-shot on the EP-133', 'EP-133', { 'sound.playmode': 'oneshot' }],
    ['a loop on the EP-40', 'EP-40', { 'sound.playmode': 'loop', 'time.mode': 'off' }],
  ])('%s keeps its settings, loses its loop points and says so', async (_n, model, extra) => {
    const metadata = {
      name: 'Loop Keys',
      ...SETTINGS,
      ...extra,
      'sound.loopstart': 400,
      'sound.loopend': 3000,
    };
    const { before, after, written } = await openAndWriteBack(model, metadata);
    const settings = withoutCrc(before);
    delete settings['sound.loopstart'];
    delete settings['sound.loopend'];
    expect(withoutCrc(after)).toEqual(settings);
    expect(written.loopPointsLost).toBe(true);
    expect(slotUploadDoneText('Loop Keys', SLOT, written)).toBe(
      `"Loop Keys" uploaded to slot ${SLOT}. The sound it replaced is in the recycle bin. 1 sound lost its loop points: the device does not take them back.`,
    );
  });

  it('a sound without loop points says nothing of them', async () => {
    const { written } = await openAndWriteBack('EP-133', { name: 'Plain', ...SETTINGS });
    expect(written.loopPointsLost).toBe(false);
    expect(slotUploadDoneText('Plain', SLOT, written)).toBe(
      `"Plain" uploaded to slot ${SLOT}. The sound it replaced is in the recycle bin.`,
    );
  });
});
