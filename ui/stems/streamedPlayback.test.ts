import { describe, expect, it, vi } from 'vitest';
import type { StemReader } from './stemFiles';
import {
  PIECE_SECONDS,
  PIECES_AHEAD,
  playStreamed,
  type PlaybackContext,
  type StreamedTrack,
} from './streamedPlayback';
import type { StemFormat } from './wav';

// Ten frames a second keeps the pieces small; the rules are those of 44.1 kHz.
const RATE = 10;
const PIECE = PIECE_SECONDS * RATE;

interface FakeNode {
  buffer: { channels: Float32Array[] } | null;
  output: unknown;
  when: number | null;
  offset: number;
  stopped: boolean;
  ended: boolean;
  onended: (() => void) | null;
}

// The typed array the fake context's buffers are made of, whatever a test puts in its place.
const SampleArray = Float32Array;

function fakeContext() {
  const nodes: FakeNode[] = [];
  const made = { buffers: 0 };
  const ctx = {
    currentTime: 0,
    createBuffer(channels: number, length: number) {
      made.buffers++;
      const data = Array.from({ length: channels }, () => new SampleArray(length));
      return { channels: data, getChannelData: (c: number) => data[c] } as unknown as AudioBuffer;
    },
    createBufferSource() {
      const node: FakeNode = {
        buffer: null,
        output: null,
        when: null,
        offset: 0,
        stopped: false,
        ended: false,
        onended: null,
      };
      nodes.push(node);
      return {
        set buffer(b: unknown) {
          node.buffer = b as FakeNode['buffer'];
        },
        connect: (to: unknown) => void (node.output = to),
        disconnect: () => undefined,
        start: (when: number, offset = 0) => {
          node.when = when;
          node.offset = offset;
        },
        stop: () => void (node.stopped = true),
        set onended(f: (() => void) | null) {
          node.onended = f;
        },
        get onended() {
          return node.onended;
        },
      } as unknown as AudioBufferSourceNode;
    },
  };
  return { ctx: ctx as PlaybackContext & { currentTime: number }, nodes, made };
}

const format = (frames: number, channels = 2): StemFormat => ({
  sampleRate: RATE,
  channels,
  bitDepth: 32,
  formatTag: 3,
  dataOffset: 44,
  dataBytes: frames * channels * 4,
  frames,
});

// A stem whose frame f holds f (left) and -f (right), scaled by the track's number.
function stem(frames: number, scale: number, gate?: (from: number) => Promise<void>) {
  const reads: { from: number; count: number }[] = [];
  const reader: StemReader = {
    overview: () => Promise.reject(new Error('not used')),
    whole: () => Promise.reject(new Error('never read whole')),
    async frameBytes(_f, from, count) {
      reads.push({ from, count });
      await gate?.(from);
      const n = Math.max(0, Math.min(count, frames - from));
      const out = new DataView(new ArrayBuffer(n * 8));
      for (let i = 0; i < n; i++) {
        out.setFloat32(i * 8, (from + i) * scale, true);
        out.setFloat32(i * 8 + 4, -(from + i) * scale, true);
      }
      return new Uint8Array(out.buffer);
    },
  };
  return { reader, reads };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('stems played a piece at a time', () => {
  it('plays every frame of every stem once, on one timeline, holding a few pieces', async () => {
    const { ctx, nodes } = fakeContext();
    const frames = 25 * PIECE + 7; // 26 pieces, the last one short
    const a = stem(frames, 1);
    const b = stem(frames, 2);
    const outputs = [{ name: 'a' }, { name: 'b' }] as unknown as AudioNode[];
    const tracks: StreamedTrack[] = [
      { reader: a.reader, format: format(frames), output: outputs[0] },
      { reader: b.reader, format: format(frames), output: outputs[1] },
    ];
    let ended = 0;
    ctx.currentTime = 3;
    const playback = await playStreamed(ctx, tracks, 0, { lead: 0.03, onEnded: () => ended++ });
    expect(playback.startedAt).toBeCloseTo(3.03);
    expect(playback.duration).toBeCloseTo(frames / RATE);
    await flush();

    const live = () => nodes.filter((n) => !n.ended && !n.stopped);
    for (let piece = 0; live().length > 0; piece++) {
      // The piece playing and those read ahead, for each stem, and no more.
      expect(live().length).toBeLessThanOrEqual(2 * (PIECES_AHEAD + 1));
      const pair = nodes.filter((_, i) => Math.floor(i / 2) === piece);
      expect(pair.map((n) => n.output)).toEqual(outputs);
      for (const n of pair) expect(n.when).toBeCloseTo(3.03 + (piece * PIECE) / RATE, 9);
      ctx.currentTime = 3.03 + ((piece + 1) * PIECE) / RATE;
      for (const n of pair) {
        n.ended = true;
        n.onended?.();
      }
      await flush();
    }
    expect(ended).toBe(1);
    expect(nodes).toHaveLength(2 * 26);
    // Each stem's pieces, joined, are its frames in order.
    for (const [t, scale] of [
      [0, 1],
      [1, 2],
    ]) {
      const left = nodes
        .filter((_, i) => i % 2 === t)
        .flatMap((n) => Array.from(n.buffer!.channels[0]));
      expect(left).toEqual(Array.from({ length: frames }, (_, f) => f * scale));
    }
    // Every frame was read once.
    expect(a.reads.reduce((sum, r) => sum + r.count, 0)).toBe(frames);
  });

  it('starts part-way, and the position it reports counts from the first frame', async () => {
    const { ctx, nodes } = fakeContext();
    const a = stem(100 * RATE, 1);
    const playback = await playStreamed(
      ctx,
      [{ reader: a.reader, format: format(100 * RATE), output: {} as AudioNode }],
      37,
      { lead: 0.5, onEnded: () => undefined },
    );
    expect(a.reads[0]).toEqual({ from: 370, count: PIECE });
    expect(nodes[0].when).toBeCloseTo(0.5);
    expect(playback.startedAt).toBeCloseTo(0.5 - 37);
    playback.stop();
  });

  it('a piece read late starts at once, part-way in, so it stays on the timeline', async () => {
    const { ctx, nodes } = fakeContext();
    let release: () => void = () => undefined;
    const slow = new Promise<void>((r) => (release = r));
    const a = stem(100 * RATE, 1, (from) => (from === PIECE ? slow : Promise.resolve()));
    await playStreamed(
      ctx,
      [{ reader: a.reader, format: format(100 * RATE), output: {} as AudioNode }],
      0,
      { lead: 0, onEnded: () => undefined },
    );
    ctx.currentTime = PIECE_SECONDS + 1.5;
    release();
    await flush();
    expect(nodes[1].when).toBe(0);
    expect(nodes[1].offset).toBeCloseTo(1.5);
  });

  it('stop ends every piece and reads no more; a failed read stops and says so', async () => {
    const { ctx, nodes } = fakeContext();
    const a = stem(100 * RATE, 1);
    const playback = await playStreamed(
      ctx,
      [{ reader: a.reader, format: format(100 * RATE), output: {} as AudioNode }],
      0,
      { onEnded: () => undefined },
    );
    await flush();
    playback.stop();
    expect(nodes.every((n) => n.stopped)).toBe(true);
    const reads = a.reads.length;
    nodes[0].onended?.();
    await flush();
    expect(a.reads).toHaveLength(reads);

    const failing = stem(100 * RATE, 1, (from) =>
      from >= 2 * PIECE ? Promise.reject(new Error('gone')) : Promise.resolve(),
    );
    const { ctx: ctx2, nodes: nodes2 } = fakeContext();
    const errors: unknown[] = [];
    await playStreamed(
      ctx2,
      [{ reader: failing.reader, format: format(100 * RATE), output: {} as AudioNode }],
      0,
      { onEnded: () => undefined, onError: (e) => errors.push(e) },
    );
    await flush();
    expect(errors).toEqual([new Error('gone')]);
    expect(nodes2.every((n) => n.stopped)).toBe(true);
  });

  it('makes no audio of a piece that arrives after it stopped', async () => {
    const { ctx, nodes, made } = fakeContext();
    let release: () => void = () => undefined;
    const held = new Promise<void>((r) => (release = r));
    // The first piece ahead is held open, as a read is when the view closes.
    const a = stem(100 * RATE, 1, (from) => (from === PIECE ? held : Promise.resolve()));
    const playback = await playStreamed(
      ctx,
      [{ reader: a.reader, format: format(100 * RATE), output: {} as AudioNode }],
      0,
      { onEnded: () => undefined },
    );
    await flush();
    expect(a.reads.map((r) => r.from)).toEqual([0, PIECE]);
    const before = made.buffers;
    playback.stop();
    release();
    await flush();
    expect(made.buffers).toBe(before);
    expect(nodes).toHaveLength(1);
    expect(a.reads).toHaveLength(2);
  });

  it('decodes each piece straight into its audio buffer, making no sample array of its own', async () => {
    const { ctx, nodes } = fakeContext();
    const a = stem(100 * RATE, 1);
    const b = stem(100 * RATE, 2);
    // Counts the sample arrays made while the stems play (the context's buffers are not).
    const made: number[] = [];
    const counting = new Proxy(Float32Array, {
      construct(target, args) {
        const array = Reflect.construct(target, args) as Float32Array;
        made.push(array.length);
        return array;
      },
    });
    vi.stubGlobal('Float32Array', counting);
    try {
      const playback = await playStreamed(
        ctx,
        [
          { reader: a.reader, format: format(100 * RATE), output: {} as AudioNode },
          { reader: b.reader, format: format(100 * RATE), output: {} as AudioNode },
        ],
        0,
        { onEnded: () => undefined },
      );
      await flush();
      for (const n of nodes.slice(0, 2)) {
        n.ended = true;
        n.onended?.();
      }
      await flush();
      playback.stop();
    } finally {
      vi.unstubAllGlobals();
    }
    // Every piece played or read ahead, of both stems, holds its frames, and nothing else was made.
    expect(nodes).toHaveLength(2 * (PIECES_AHEAD + 2));
    expect(Array.from(nodes[3].buffer!.channels[1].subarray(0, 3))).toEqual([-80, -82, -84]);
    expect(made).toEqual([]);
  });
});
