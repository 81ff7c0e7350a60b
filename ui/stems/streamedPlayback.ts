// Plays stems in sync a few seconds at a time: each stem is read in pieces of
// `PIECE_SECONDS`, every piece of every stem is scheduled on the context at the same sample
// time, and only the pieces playing or about to play are held, so playing a stem of any
// length holds a few megabytes. The first stem decides when the playback ends.
import type { StemReader } from './stemFiles';
import { stemFramesInto, type StemFormat } from './wav';

export const PIECE_SECONDS = 4;
/** Pieces read and scheduled ahead of the one playing. */
export const PIECES_AHEAD = 2;

/** The parts of an audio context the playback uses. */
export interface PlaybackContext {
  readonly currentTime: number;
  createBuffer(channels: number, length: number, sampleRate: number): AudioBuffer;
  createBufferSource(): AudioBufferSourceNode;
}

export interface StreamedTrack {
  reader: StemReader;
  format: StemFormat;
  output: AudioNode;
}

export interface StreamedPlayback {
  /** The context time at which the stems' first frame sounds (or would have): the position
   * played is the context's time less this. */
  readonly startedAt: number;
  /** Seconds the first stem runs. */
  readonly duration: number;
  stop(): void;
}

export interface StreamOptions {
  /** Seconds between now and the first sound. */
  lead?: number;
  onEnded(): void;
  /** A piece could not be read: the playback has stopped. */
  onError?(error: unknown): void;
}

// The piece's audio, decoded from the bytes read straight into the buffer's own channels: the
// buffer is the only audio a piece makes, and the bytes the only other thing left to collect.
function toBuffer(ctx: PlaybackContext, format: StemFormat, bytes: Uint8Array): AudioBuffer {
  const { channels } = format;
  const length = Math.floor(bytes.length / ((format.bitDepth / 8) * channels));
  const buffer = ctx.createBuffer(channels, Math.max(1, length), format.sampleRate);
  const into = Array.from({ length: channels }, (_, c) => buffer.getChannelData(c));
  stemFramesInto(bytes, format, into);
  return buffer;
}

/**
 * Starts the tracks at `fromSeconds` once their first piece is read; answers the playback,
 * or rejects when the first piece cannot be read.
 */
export async function playStreamed(
  ctx: PlaybackContext,
  tracks: StreamedTrack[],
  fromSeconds: number,
  options: StreamOptions,
): Promise<StreamedPlayback> {
  const lead = tracks[0].format;
  const rate = lead.sampleRate;
  const total = lead.frames;
  const first = Math.min(total, Math.max(0, Math.round(fromSeconds * rate)));
  const pieceFrames = PIECE_SECONDS * rate;
  const pieces = Math.max(1, Math.ceil((total - first) / pieceFrames));
  let stopped = false;
  const playing = new Set<AudioBufferSourceNode>();

  // A piece that arrives after the playback stopped is dropped as read: nothing is made of it,
  // so a view that closes while reading holds no audio it never plays.
  const read = async (piece: number): Promise<AudioBuffer[] | null> => {
    const from = first + piece * pieceFrames;
    const count = Math.min(pieceFrames, total - from);
    const pieces = await Promise.all(tracks.map((t) => t.reader.frameBytes(t.format, from, count)));
    if (stopped) return null;
    return pieces.map((bytes, i) => toBuffer(ctx, tracks[i].format, bytes));
  };

  const buffers = (await read(0))!;
  const startedAt = ctx.currentTime + (options.lead ?? 0.03);
  let next = 1;
  let reading = false;
  let ended = 0;

  const stop = () => {
    if (stopped) return;
    stopped = true;
    for (const node of playing) {
      node.onended = null;
      try {
        node.stop();
      } catch {
        /* not started yet or already ended */
      }
      node.disconnect();
    }
    playing.clear();
  };

  // Every piece starts where the one before ends; one read late starts at once, part-way in,
  // so the stems stay together and on the timeline.
  const schedule = (piece: number, pieceBuffers: AudioBuffer[]) => {
    const when = startedAt + (piece * pieceFrames) / rate;
    const late = Math.max(0, ctx.currentTime - when);
    pieceBuffers.forEach((buffer, i) => {
      const node = ctx.createBufferSource();
      node.buffer = buffer;
      node.connect(tracks[i].output);
      playing.add(node);
      node.onended = () => {
        playing.delete(node);
        node.disconnect();
        if (i !== 0 || stopped) return;
        ended = piece + 1;
        if (ended === pieces) {
          stop();
          options.onEnded();
        } else void fill();
      };
      if (late > 0) node.start(0, late);
      else node.start(when);
    });
  };

  const fill = async () => {
    if (reading) return;
    reading = true;
    try {
      while (!stopped && next < pieces && next - ended <= PIECES_AHEAD) {
        const piece = next++;
        const pieceBuffers = await read(piece);
        if (stopped || !pieceBuffers) return;
        schedule(piece, pieceBuffers);
      }
    } catch (error) {
      stop();
      options.onError?.(error);
    } finally {
      reading = false;
    }
  };

  schedule(0, buffers);
  void fill();
  return { startedAt: startedAt - first / rate, duration: total / rate, stop };
}
