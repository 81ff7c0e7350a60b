import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { audioContextManager } from '../../audio';
import {
  buildAudioInputOptions,
  describeMediaError,
  isLoopbackDeviceName,
  mediaErrorNotice,
} from './mediaErrors';
import { rmsLevel, useInputLevelPreview } from './useInputLevelPreview';

const named = (name: string, message = 'x') => Object.assign(new Error(message), { name });

describe('describeMediaError', () => {
  const titles: [string[], string][] = [
    [['NotAllowedError', 'PermissionDeniedError'], 'Microphone Access Blocked'],
    [['NotFoundError', 'DevicesNotFoundError'], 'No Audio Input Found'],
    [['NotReadableError', 'TrackStartError'], 'Microphone In Use'],
    [['OverconstrainedError', 'ConstraintNotSatisfiedError'], 'Audio Input Not Compatible'],
    [['SecurityError'], 'Microphone Request Blocked'],
    [['AbortError'], 'Microphone Request Cancelled'],
    [['TypeError'], 'Audio Input Error'],
  ];
  const systems = ['windows', 'macos', 'linux', 'unknown'] as const;

  it.each(
    titles.flatMap(([names, title]) =>
      names.flatMap((n) => systems.map((os) => [n, os, title] as const)),
    ),
  )(
    '%s on %s is "%s", with a button only for a refused permission on Windows',
    (name, platform, title) => {
      const info = describeMediaError(new DOMException('m', name), { platform });
      expect(info.title).toBe(title);
      expect(info.errorName).toBe(name);
      expect(info.body.length).toBeGreaterThan(40);
      const refused = title === 'Microphone Access Blocked' && platform === 'windows';
      expect(info.cta?.label).toBe(refused ? 'Open Microphone Settings' : undefined);
    },
  );

  it.each(systems)(
    'keeps the corner notice on %s to the first sentence and a pointer to the panel',
    (platform) => {
      for (const [names] of titles) {
        const info = describeMediaError(new DOMException('m', names[0]), { platform });
        const notice = mediaErrorNotice(info);
        const first = notice.replace(/ {2}The Auto-Sampler panel says what to check\.$/, '');
        expect(info.body.startsWith(first), names[0]).toBe(true);
        expect(first, names[0]).toMatch(/[.!?]$/);
        expect(notice.length, names[0]).toBeLessThan(160);
      }
      expect(
        mediaErrorNotice(
          describeMediaError(new DOMException('m', 'NotFoundError'), { platform: 'linux' }),
        ),
      ).toBe(
        'No microphone or audio interface is detected.  The Auto-Sampler panel says what to check.',
      );
    },
  );

  it('writes help for the system the user is on', () => {
    const body = (name: string, platform: (typeof systems)[number]) =>
      describeMediaError(named(name), { platform }).body;
    expect(body('NotAllowedError', 'linux')).toContain(
      '`flatpak permission-reset studio.velloran.tamblewick`',
    );
    expect(body('NotAllowedError', 'macos')).toContain(
      '`tccutil reset Microphone studio.velloran.tamblewick`',
    );
    expect(body('NotAllowedError', 'unknown')).toBe(
      'Open your operating system’s privacy settings, enable microphone access for Tamblewick, then relaunch the app.',
    );
    expect(body('NotFoundError', 'linux')).toContain('your distro’s sound settings');
    expect(body('NotReadableError', 'unknown')).toMatch(/click "Refresh Devices"\.$/);
    expect(body('NotReadableError', 'windows')).toMatch(
      /\. {2}If the issue persists, end the offending process from Task Manager/,
    );
    // The same text for every system where the cause is not the system's.
    expect(body('SecurityError', 'linux')).toBe(body('SecurityError', 'macos'));
  });

  it('adds the details of an unknown failure and names a nameless one UnknownError', () => {
    const typeError = describeMediaError(named('TypeError', '  bad constraint  '), {
      platform: 'linux',
    });
    expect(typeError.body).toBe(
      'Could not access the microphone.  Check your audio service (PipeWire, PulseAudio or ALSA), then relaunch the app.  Details: bad constraint',
    );
    expect(typeError.errorName).toBe('TypeError');
    const plain = describeMediaError({ message: 'no name' }, { platform: 'windows' });
    expect(plain.errorName).toBe('UnknownError');
    expect(plain.body).not.toContain('Details');
    expect(describeMediaError('text', { platform: 'macos' }).errorName).toBe('UnknownError');
  });
});

describe('audio input options', () => {
  const input = (deviceId: string, label: string, kind = 'audioinput') =>
    ({ deviceId, label, kind, groupId: 'g' }) as MediaDeviceInfo;

  it('recognises loopback inputs by name in any case', () => {
    for (const label of [
      'BlackHole 2ch',
      'VB-Audio Virtual Cable',
      'VOICEMEETER Output',
      'Loopback Audio',
      'soundflower',
    ])
      expect(isLoopbackDeviceName(label), label).toBe(true);
    expect(isLoopbackDeviceName('MacBook Pro Microphone')).toBe(false);
  });

  it('numbers unlabeled inputs, marks loopbacks and hides those without an id', () => {
    const { options, hiddenCount } = buildAudioInputOptions(
      [
        input('a', ''),
        input('', 'Ghost'),
        input('b', '  BlackHole 16ch '),
        input('c', ''),
        input('d', 'Speakers', 'audiooutput'),
        input('e', 'USB Mic'),
      ],
      isLoopbackDeviceName,
    );
    expect(options).toEqual([
      { value: 'a', label: 'Audio Input 1' },
      { value: 'b', label: 'BlackHole 16ch (Loopback)' },
      { value: 'c', label: 'Audio Input 2' },
      { value: 'e', label: 'USB Mic' },
    ]);
    expect(hiddenCount).toBe(1);
  });
});

describe('input level preview', () => {
  afterEach(() => vi.restoreAllMocks());

  it('reads silence as 0, a full-scale square as 1 and a sine as about 0.71', () => {
    expect(rmsLevel(new Uint8Array(256).fill(128))).toBe(0);
    expect(
      rmsLevel(Uint8Array.from({ length: 256 }, (_, i) => (i % 2 ? 0 : 256 - 1e-9))),
    ).toBeCloseTo(1, 1);
    const sine = Uint8Array.from({ length: 256 }, (_, i) =>
      Math.round(128 + 127 * Math.sin((2 * Math.PI * i) / 64)),
    );
    expect(rmsLevel(sine)).toBeCloseTo(0.7, 1);
  });

  function fakeMedia() {
    const streams: { id: string; stopped: boolean; stream: MediaStream }[] = [];
    const gates: (() => void)[] = [];
    const node = () => ({
      connect: vi.fn(),
      disconnect: vi.fn(),
      gain: { value: 1 },
      fftSize: 256,
      smoothingTimeConstant: 0,
      getByteTimeDomainData: vi.fn(),
    });
    const context = {
      state: 'running',
      createMediaStreamSource: vi.fn(node),
      createGain: vi.fn(node),
      createAnalyser: vi.fn(node),
    };
    vi.spyOn(audioContextManager, 'getAudioContext').mockResolvedValue(
      context as unknown as AudioContext,
    );
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: {
        enumerateDevices: async () => [
          { deviceId: 'a', label: 'Mic A', kind: 'audioinput' },
          { deviceId: 'b', label: 'BlackHole', kind: 'audioinput' },
        ],
        // Each request waits until the test lets it through, so two starts can overlap.
        getUserMedia: vi.fn(async (constraints: MediaStreamConstraints) => {
          await new Promise<void>((resolve) => gates.push(resolve));
          const id = (constraints.audio as { deviceId: { exact: string } }).deviceId.exact;
          const entry = { id, stopped: false, stream: null as unknown as MediaStream };
          const track = {
            readyState: 'live',
            stop: () => {
              entry.stopped = true;
              track.readyState = 'ended';
            },
          };
          entry.stream = { getTracks: () => [track] } as unknown as MediaStream;
          streams.push(entry);
          return entry.stream;
        }),
      },
    });
    vi.stubGlobal('requestAnimationFrame', () => 1);
    vi.stubGlobal('cancelAnimationFrame', () => {});
    const release = async () => {
      while (gates.length) gates.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { streams, release, context };
  }

  it('leaves only the second stream open after two quick starts, and opens loopbacks plainly', async () => {
    const media = fakeMedia();
    const { result } = renderHook(() => useInputLevelPreview());
    let first!: Promise<void>;
    let second!: Promise<void>;
    await act(async () => {
      first = result.current.startPreview('a');
      await new Promise((r) => setTimeout(r, 0));
      second = result.current.startPreview('b');
      await new Promise((r) => setTimeout(r, 0));
      await media.release();
      await Promise.all([first, second]);
    });
    expect(media.streams.map((s) => [s.id, s.stopped])).toEqual([
      ['a', true],
      ['b', false],
    ]);
    expect(result.current.isActive).toBe(true);
    const calls = (navigator.mediaDevices.getUserMedia as ReturnType<typeof vi.fn>).mock.calls;
    expect(calls[0][0]).toEqual({
      audio: {
        deviceId: { exact: 'a' },
        echoCancellation: false,
        noiseSuppression: false,
        autoGainControl: false,
      },
    });
    expect(calls[1][0]).toEqual({ audio: { deviceId: { exact: 'b' } } });

    // The device already previewed is not opened again; a stop closes it.
    await act(() => result.current.startPreview('b'));
    expect(calls).toHaveLength(2);
    act(() => result.current.stopPreview());
    expect(media.streams[1].stopped).toBe(true);
    expect([result.current.isActive, result.current.level]).toEqual([false, 0]);
  });

  it('applies 1 for a negative or non-finite gain, and a valid gain to the running node', async () => {
    const media = fakeMedia();
    const { result } = renderHook(() => useInputLevelPreview());
    act(() => result.current.setPreviewGain(-2));
    await act(async () => {
      const started = result.current.startPreview('a');
      await new Promise((r) => setTimeout(r, 0));
      await media.release();
      await started;
    });
    const gain = media.context.createGain.mock.results[0].value as { gain: { value: number } };
    expect(gain.gain.value).toBe(1);
    act(() => result.current.setPreviewGain(2));
    expect(gain.gain.value).toBe(2);
    act(() => result.current.setPreviewGain(Number.NaN));
    expect(gain.gain.value).toBe(1);
  });
});
