import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useSourceStaging, type SourceStagingOptions } from './useSourceStaging';

// A promise the test settles by hand, to hold one step of a request open.
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function setUp(overrides: Partial<SourceStagingOptions> = {}) {
  const events: string[] = [];
  const options: SourceStagingOptions = {
    requestCounter: { current: 0 },
    stage: vi.fn(async (name: string) => `/cache/stems-inputs/x-${name}`),
    probe: vi.fn(async () => 12.5),
    onSelected: (path, name, duration) => events.push(`selected ${path} ${name} ${duration}`),
    onStaleStagedFile: (path) => events.push(`stale ${path}`),
    onStagingChange: (staging) => events.push(`staging ${staging}`),
    onError: () => events.push('error'),
    ...overrides,
  };
  const { result } = renderHook(() => useSourceStaging(options));
  return { stageSource: result.current, options, events };
}

const bytesOf = (text: string) => async () => new TextEncoder().encode(text);

describe('useSourceStaging', () => {
  it('stages the bytes, probes the copy and hands it on under its base name', async () => {
    const { stageSource, options, events } = setUp();
    await act(() => stageSource('song.final.wav', bytesOf('RIFF')));
    expect(options.stage).toHaveBeenCalledWith('song.final.wav', new TextEncoder().encode('RIFF'));
    expect(options.probe).toHaveBeenCalledWith('/cache/stems-inputs/x-song.final.wav');
    expect(events).toEqual([
      'staging true',
      'selected /cache/stems-inputs/x-song.final.wav song.final 12.5',
      'staging false',
    ]);
    expect(options.requestCounter.current).toBe(1);
  });

  it('lets a newer request win: an older read stops unstaged, an older copy is handed back', async () => {
    const firstRead = deferred<Uint8Array>();
    const secondProbe = deferred<number | null>();
    const probe = vi.fn(async () => secondProbe.promise);
    const { stageSource, options, events } = setUp({ probe });

    const first = stageSource('a.wav', () => firstRead.promise);
    const second = stageSource('b.wav', bytesOf('b'));
    // The file dialog takes a number from the same counter while b.wav is being probed.
    await act(async () => {
      await vi.waitFor(() => expect(probe).toHaveBeenCalled());
      options.requestCounter.current++;
      secondProbe.resolve(3);
      firstRead.resolve(new Uint8Array([1]));
      await Promise.all([first, second]);
    });

    expect(options.stage).toHaveBeenCalledTimes(1);
    expect(events).toEqual(['staging true', 'staging true', 'stale /cache/stems-inputs/x-b.wav']);
  });

  it('reports a failure of the newest request only', async () => {
    const firstStage = deferred<string>();
    const stage = vi
      .fn<SourceStagingOptions['stage']>()
      .mockImplementationOnce(() => firstStage.promise)
      .mockRejectedValueOnce(new Error('disk full'));
    const { stageSource, events } = setUp({ stage });

    const first = stageSource('a.wav', bytesOf('a'));
    await act(async () => {
      await vi.waitFor(() => expect(stage).toHaveBeenCalledTimes(1));
      await stageSource('b.wav', bytesOf('b'));
      firstStage.reject(new Error('overtaken'));
      await first;
    });

    expect(events).toEqual(['staging true', 'staging true', 'error', 'staging false']);
  });
});
