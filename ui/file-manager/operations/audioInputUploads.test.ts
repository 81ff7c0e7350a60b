// Files of the generated audio table dropped on slots: what the emulated device holds after the
// upload queue (16-bit, at most two channels, the file's own rate, its root note), and how a
// file the audio input refuses is left out and named while the others are sent.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deleteSampleCacheDatabase } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { audioFixtureFile, audioFixtures, readWithSox } from '../../audio/testing/audioFixtures';
import { buildPcm16Wav } from '../../audio';
import { FileManagerController } from '../loader/FileManagerController';
import { closeRecycleBin } from '../../device';
import { opsOf } from '../testing/emulatorOps';
import { SlotWork } from './SlotWork';
import { whenState } from '../../testing/signals/whenState';

let serialCounter = 0;

async function setUp() {
  const serial = `AUDIO-IN-${++serialCounter}`;
  const session = await connectedSession({ model: 'EP-133', serial, sounds: [] });
  const fm = new FileManagerController({
    ops: () => opsOf(session),
    isConnected: () => true,
    preview: { play: async () => 0, stop: () => undefined },
    retentionDays: async () => 30,
    projectUsage: false,
  });
  await fm.connected(serial, 'EP-133');
  await whenState(fm.subscribe, () => fm.getState().soundsFolderId != null);
  const work = new SlotWork(fm, {
    notify: () => undefined,
    sleep: async () => undefined,
    reloadDelayMs: 0,
  });
  return { session, fm, work };
}

async function uploadAll(work: SlotWork, files: File[], first: number) {
  work.enqueue(files.map((file, i) => ({ file, targetSlot: first + i })));
  await whenState(work.subscribe, () => !work.getState().upload);
}

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

const readHere = audioFixtures().filter((f) => f.container === 'wav' || f.container === 'aiff');

describe('audio files dropped on slots', () => {
  it('every WAV and AIFF lands as 16-bit PCM of one or two channels at its own rate, with its root', async () => {
    const { session, work, fm } = await setUp();
    await uploadAll(
      work,
      readHere.map((f) => audioFixtureFile(f.file)),
      300,
    );
    expect(fm.getState().error).toBeNull();
    readHere.forEach((f, i) => {
      const sound = session.emulator.fs.sound(300 + i);
      expect(sound, f.file).toBeDefined();
      const channels = Math.min(2, f.channels!);
      expect([sound!.metadata.channels, sound!.metadata.samplerate], f.file).toEqual([
        channels,
        f.rate,
      ]);
      expect(sound!.data!.length, f.file).toBe(f.frames! * channels * 2);
      if (f.root != null)
        expect(sound!.metadata['sound.rootnote'] ?? sound!.metadata.rootnote, f.file).toBe(f.root);
    });
    // the 5.1 file is stored folded, at -6 dB: read its PCM back as a WAV with sox
    const six = readHere.findIndex((f) => f.file === 'wav-s16-6ch-48k.wav');
    const stored = session.emulator.fs.sound(300 + six)!.data!;
    const sox = readWithSox(buildPcm16Wav(stored, 48000, 2));
    expect(sox.peakDb).toBeGreaterThan(-6.2);
    expect(sox.peakDb).toBeLessThan(-5.8);
  });

  it('a file the audio input refuses is named with its slot and the reason; the next is sent', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { session, work, fm } = await setUp();
    await uploadAll(
      work,
      [
        audioFixtureFile('wav-s16-stereo-44k.wav'),
        audioFixtureFile('wav-alaw-mono-8k.wav'),
        audioFixtureFile('wav-s16-stereo-44k.wav'),
      ],
      500,
    );
    expect(session.emulator.fs.sound(500)).toBeDefined();
    expect(session.emulator.fs.sound(501)).toBeUndefined();
    expect(session.emulator.fs.sound(502)).toBeDefined();
    expect(fm.getState().error).toBeNull();
    const { leftOut } = work.getState();
    expect(leftOut?.files).toHaveLength(1);
    expect(leftOut?.files[0].filename).toBe('wav-alaw-mono-8k.wav');
    expect(leftOut?.files[0].reason).toMatch(
      /^Not sent to slot 501: This WAV is compressed \(format code 6\)/,
    );
    vi.restoreAllMocks();
  });
});
