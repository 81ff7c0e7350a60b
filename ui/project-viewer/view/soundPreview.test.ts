import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PlayNoteOptions } from '../../audio';
import { MasterFxType } from '../engine/fxChains';
import { buildPreviewBus, previewSendLevel } from '../engine/previewBus';
import type { PreviewRequest } from '../rows/rowContext';
import { FakeAudioContext, fakeBuffer } from '../testing/fakeAudio';
import { planSoundPreview, TimelinePreviews, type SoundPreviewPlan } from './soundPreview';

const metadata = {
  'sound.amplitude': 127,
  'sound.pan': -40,
  'envelope.attack': 30,
  'envelope.release': 90,
};
const sounds = (nativeRate = 44100) => ({
  getRootNote: () => 57,
  getNativeSampleRate: () => nativeRate,
  getTNGEMetadata: () => metadata,
});
const request = (over: Partial<PreviewRequest> = {}): PreviewRequest => ({
  buffer: fakeBuffer(2, 44100),
  midiNote: 69,
  soundId: 7,
  previewId: 'preview-note-7-0-1',
  ...over,
});
const delay = { header: 0, effectType: MasterFxType.DLY, params: [], trailingBytes: [] };

describe('planning a timeline preview', () => {
  it.each([
    ['a note an octave above its root', {}, 44100, { rate: 2, trim: null, duration: 2 }],
    [
      'a trimmed note of a 48 kHz sound decoded at 44.1 kHz',
      { trimStart: 48000, trimLength: 24000 },
      48000,
      { rate: 2, trim: { startFrame: 44100, frames: 22050 }, duration: 0.5 },
    ],
    [
      'a trim running past the buffer',
      { trimStart: 88000, trimLength: 9000 },
      44100,
      { rate: 2, trim: { startFrame: 88000, frames: 200 }, duration: 200 / 44100 },
    ],
    ['a block composite as it is', { asIs: true }, 44100, { rate: 1, trim: null, duration: 2 }],
  ] as const)('%s', (_, over, nativeRate, expected) => {
    const plan = planSoundPreview(request(over), sounds(nativeRate));
    expect({ rate: plan.rate, trim: plan.trim, duration: plan.duration }).toEqual(expected);
  });

  it("takes the sound's level, pan and envelope, but not for a composite", () => {
    expect(planSoundPreview(request(), sounds()).options).toEqual({
      playbackRate: 2,
      gain: 6,
      pan: -40,
      attack: 30,
      release: 90,
    });
    expect(planSoundPreview(request({ asIs: true }), sounds()).options).toEqual({
      playbackRate: 1,
      gain: 0,
      pan: undefined,
      attack: undefined,
      release: undefined,
    });
  });

  it('sends at the average of all groups only when one of them sends', () => {
    expect(previewSendLevel({ a: 0, b: 0, c: undefined, d: 0 })).toBe(0);
    expect(previewSendLevel({ a: 0.8, b: 0, c: 0.4, d: 0 })).toBeCloseTo(0.3);
  });
});

describe('the preview bus', () => {
  it('feeds the effect at the send level beside the dry path, and lets go of both', () => {
    const context = new FakeAudioContext();
    const bus = buildPreviewBus(context.asContext(), 0.3, delay, 'EP-133');
    expect(bus).not.toBeNull();
    const input = bus!.input as unknown as { outputs: unknown[]; disconnected: boolean };
    const send = input.outputs.find((node) => node !== context.destination) as {
      gain: { value: number };
    };
    expect(input.outputs).toContain(context.destination);
    expect(send.gain.value).toBe(0.3);
    bus!.dispose();
    expect(input.disconnected).toBe(true);
  });

  it.each([
    ['no send', 0, delay],
    ['no effect', 0.5, null],
    ['the effect switched off', 0.5, { ...delay, effectType: MasterFxType.OFF }],
  ] as const)('is not built with %s', (_, level, settings) => {
    expect(buildPreviewBus(new FakeAudioContext().asContext(), level, settings, 'EP-133')).toBe(
      null,
    );
  });
});

describe('one preview at a time', () => {
  afterEach(() => vi.useRealTimers());

  const plan = (seconds: number, rate = 1): SoundPreviewPlan => ({
    trim: null,
    rate,
    duration: seconds,
    options: { playbackRate: rate },
  });
  const setUp = () => {
    let openContext!: () => void;
    const context = new FakeAudioContext();
    const voices = {
      stop: vi.fn(),
      stopAllNotes: vi.fn(),
      releaseNote: vi.fn(),
      playNote: vi.fn(async (_buffer: AudioBuffer, id: string, _options?: PlayNoteOptions) => id),
    };
    const previews = new TimelinePreviews(
      voices,
      () =>
        new Promise<BaseAudioContext>(
          (resolve) => (openContext = () => resolve(context.asContext())),
        ),
    );
    return { voices, previews, open: () => openContext() };
  };

  it('ends after its length at its rate, through the effect when one applies', async () => {
    vi.useFakeTimers();
    const { voices, previews, open } = setUp();
    const onEnd = vi.fn();
    const started = previews.start({
      request: request(),
      plan: plan(1.5, 2),
      sendLevel: 0.5,
      fxSettings: delay,
      deviceName: 'EP-133',
      onEnd,
    });
    open();
    await started;
    expect(voices.playNote.mock.calls[0][2]).toMatchObject({ playbackRate: 2 });
    expect(voices.playNote.mock.calls[0][2]?.outputNode).toBeDefined();
    vi.advanceTimersByTime(749);
    expect(onEnd).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onEnd).toHaveBeenCalledTimes(1);
  });

  it('a stop before the audio is ready plays nothing and never ends it later', async () => {
    vi.useFakeTimers();
    const { voices, previews, open } = setUp();
    const onEnd = vi.fn();
    const started = previews.start({
      request: request(),
      plan: plan(1),
      sendLevel: 0,
      fxSettings: null,
      deviceName: undefined,
      onEnd,
    });
    previews.stop();
    open();
    await started;
    vi.advanceTimersByTime(5000);
    expect(voices.playNote).not.toHaveBeenCalled();
    expect(onEnd).not.toHaveBeenCalled();
  });

  it('a voice that starts after a stop is released at once, unless the same sound was started again', async () => {
    for (const restart of [false, true]) {
      const { voices, previews, open } = setUp();
      let voiceReady!: () => void;
      voices.playNote.mockImplementationOnce(
        (_buffer: AudioBuffer, id: string) =>
          new Promise<string>((resolve) => (voiceReady = () => resolve(id))),
      );
      const options = {
        request: request(),
        plan: plan(1),
        sendLevel: 0,
        fxSettings: null,
        deviceName: undefined,
        onEnd: () => {},
      };
      const started = previews.start(options);
      open();
      await vi.waitFor(() => expect(voices.playNote).toHaveBeenCalledTimes(1));
      previews.stop();
      const again = restart ? previews.start(options) : null;
      voiceReady();
      await started;
      open();
      await again;
      expect(voices.releaseNote.mock.calls.length, `started again: ${restart}`).toBe(
        restart ? 0 : 1,
      );
      previews.stop();
    }
  });
});
