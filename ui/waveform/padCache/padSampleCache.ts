// Decoded device samples by sound id, shared by the editor's pads, the project viewer and the
// File Manager: buffers with their root note, TNGE metadata and play mode, the stored decoded
// copies, and thumbnails. Generation numbers let a clear or an eviction overtake a running load:
// the load then keeps nothing and removes what it stored.
import { type TngeMetadata, parseWavHeader, readSmplChunk, readTngeMetadata } from '../../audio';
import { crc32, Listeners } from '../../core';
import { onDeviceWrite, type DecodedAudioRow } from '../../device';
import {
  type ColourScheme,
  type ThumbnailPainter,
  repeatedRangeReader,
  rangeReader,
  thumbnailColumns,
} from './thumbnails';

export type PadPlayMode = 'oneshot' | 'key' | 'legato';

export interface PadSampleEntry {
  soundId: number;
  wavData: Uint8Array;
  metadata?: Record<string, unknown> | null;
}

export interface DecodedAudioStore {
  getByCrc(soundId: number, crc: number): Promise<DecodedAudioRow | null>;
  getBySoundId(soundId: number): Promise<DecodedAudioRow | null>;
  put(row: DecodedAudioRow, guard: () => { proceed: boolean; generation: number }): Promise<void>;
  deleteIfGeneration(soundId: number, generation: number): Promise<boolean>;
  purgeOld(): Promise<number>;
}

export interface PadSampleCacheDeps {
  decode(bytes: Uint8Array): Promise<AudioBuffer>;
  bufferFromChannels(channels: readonly Float32Array[], sampleRate: number): AudioBuffer;
  store: DecodedAudioStore;
  paint: ThumbnailPainter;
  warmUp(): void;
  now(): number;
}

export interface ProjectPadSound {
  soundId: number;
  playMode?: number;
}

const PLAYBACK_THUMBNAIL_LIMIT = 512;
const validNote = (n: unknown): n is number =>
  typeof n === 'number' && Number.isInteger(n) && n >= 0 && n <= 127;

function toPlayMode(value: unknown): PadPlayMode | null {
  return value === 'oneshot' || value === 'key' || value === 'legato' ? value : null;
}

export class PadSampleCache {
  // A clear raises the global generation; an eviction raises the id's own. Both take the next
  // value of one counter, so a stored row's generation names exactly one load epoch.
  private epoch = 0;
  private globalGeneration = 0;
  private readonly idGenerations = new Map<number, number>();
  private readonly buffers = new Map<number, AudioBuffer>();
  private readonly rootNotes = new Map<number, number>();
  private readonly tngeMetadata = new Map<number, TngeMetadata | null>();
  private readonly playModes = new Map<number, PadPlayMode>();
  private readonly nativeRates = new Map<number, number>();
  private readonly loads = new Map<number, Promise<AudioBuffer | null>>();
  private readonly thumbnails = new Map<number, string>();
  private readonly rangeThumbnails = new Map<string, string>();
  private readonly playbackThumbnails = new Map<string, string>();
  private readonly listeners = new Listeners();
  private scheme: ColourScheme = 'dark';
  private themeId = '';

  constructor(private readonly deps: PadSampleCacheDeps) {}

  /** The generation a load of `soundId` must still see when it finishes. */
  private generationOf(soundId: number): number {
    return Math.max(this.globalGeneration, this.idGenerations.get(soundId) ?? 0);
  }

  subscribe(listener: () => void): () => void {
    return this.listeners.subscribe(listener);
  }

  private notify() {
    this.listeners.notify();
  }

  async loadPadSamples(entries: readonly PadSampleEntry[]): Promise<number> {
    // Generations are taken when the caller asks, so a clear during the purge also counts.
    const generations = entries.map((entry) => this.generationOf(entry.soundId));
    await this.deps.store.purgeOld();
    let loaded = 0;
    await Promise.all(
      entries.map(async (entry, i) => {
        const running = this.loadEntry(entry, generations[i]);
        const load = running.then(
          (buffer) => buffer ?? null,
          () => null,
        );
        this.loads.set(entry.soundId, load);
        try {
          await running;
          loaded++;
        } catch (error) {
          console.error('[useWaveformCache] Failed to load sample:', error);
        } finally {
          if (this.loads.get(entry.soundId) === load) this.loads.delete(entry.soundId);
        }
      }),
    );
    if (loaded > 0) {
      this.deps.warmUp();
      this.notify();
    }
    return loaded;
  }

  /** Resolves to the buffer, or to undefined when the load was overtaken (it counts as done). */
  private async loadEntry(
    entry: PadSampleEntry,
    generation: number,
  ): Promise<AudioBuffer | undefined> {
    const { soundId, wavData } = entry;
    const stale = () => this.generationOf(soundId) !== generation;
    const crc = crc32(wavData);
    const header = parseWavHeader(wavData);
    const row = await this.deps.store.getByCrc(soundId, crc);
    if (stale()) return undefined;
    let buffer: AudioBuffer;
    let rootNote: number | null;
    let tnge: TngeMetadata | null;
    if (row) {
      buffer = this.deps.bufferFromChannels(row.channelData, row.sampleRate);
      rootNote = validNote(row.rootNote) ? row.rootNote : null;
      tnge = (row.tngeMetadata as TngeMetadata | null) ?? null;
    } else {
      buffer = await this.deps.decode(wavData);
      const smpl = readSmplChunk(wavData);
      tnge = await readTngeMetadata(wavData);
      rootNote = validNote(smpl.midiNote)
        ? smpl.midiNote
        : validNote(tnge?.['sound.rootnote'])
          ? tnge['sound.rootnote']
          : null;
      if (stale()) return undefined;
      await this.deps.store.put(
        {
          soundId,
          crc32: crc,
          numberOfChannels: buffer.numberOfChannels,
          sampleRate: buffer.sampleRate,
          length: buffer.length,
          channelData: Array.from({ length: buffer.numberOfChannels }, (_, c) =>
            buffer.getChannelData(c).slice(),
          ),
          rootNote,
          tngeMetadata: tnge,
          cachedAt: this.deps.now(),
        },
        () => ({ proceed: !stale(), generation }),
      );
      if (stale()) {
        await this.deps.store.deleteIfGeneration(soundId, generation);
        return undefined;
      }
    }
    if (stale()) return undefined;
    this.keep(soundId, buffer, rootNote, tnge);
    if (header) this.nativeRates.set(soundId, header.sampleRate);
    this.playModes.set(
      soundId,
      toPlayMode(tnge?.['sound.playmode']) ??
        toPlayMode(entry.metadata?.['sound.playmode']) ??
        'oneshot',
    );
    return buffer;
  }

  private keep(
    soundId: number,
    buffer: AudioBuffer,
    rootNote: number | null,
    tnge: TngeMetadata | null,
  ) {
    this.buffers.set(soundId, buffer);
    if (rootNote !== null) this.rootNotes.set(soundId, rootNote);
    else this.rootNotes.delete(soundId);
    this.tngeMetadata.set(soundId, tnge);
  }

  /** Memory first, then a running load, then the stored decoded copy. */
  loadPadSampleFromCache(soundId: number): Promise<AudioBuffer | null> {
    const cached = this.buffers.get(soundId);
    if (cached) return Promise.resolve(cached);
    const running = this.loads.get(soundId);
    if (running) return running.then((buffer) => buffer ?? null);
    const load = this.loadStored(soundId);
    this.loads.set(soundId, load);
    void load
      .finally(() => {
        if (this.loads.get(soundId) === load) this.loads.delete(soundId);
      })
      .catch(() => undefined);
    return load;
  }

  private async loadStored(soundId: number): Promise<AudioBuffer | null> {
    const generation = this.generationOf(soundId);
    const row = await this.deps.store.getBySoundId(soundId);
    if (!row) return null;
    const buffer = this.deps.bufferFromChannels(row.channelData, row.sampleRate);
    if (this.generationOf(soundId) !== generation) return null;
    const tnge = (row.tngeMetadata as TngeMetadata | null) ?? null;
    this.keep(soundId, buffer, validNote(row.rootNote) ? row.rootNote : null, tnge);
    const mode = toPlayMode(tnge?.['sound.playmode']);
    if (mode && !this.playModes.has(soundId)) this.playModes.set(soundId, mode);
    this.notify();
    return buffer;
  }

  getCachedPadBuffer(soundId: number): AudioBuffer | null {
    return this.buffers.get(soundId) ?? null;
  }
  getCachedPadRootNote(soundId: number): number {
    return this.rootNotes.get(soundId) ?? 60;
  }
  getCachedPadTngeMetadata(soundId: number): TngeMetadata | null {
    return this.tngeMetadata.get(soundId) ?? null;
  }
  getCachedPadSampleRate(soundId: number): number {
    return this.nativeRates.get(soundId) ?? this.buffers.get(soundId)?.sampleRate ?? 44100;
  }
  getCachedPadPlayMode(soundId: number): PadPlayMode {
    return this.playModes.get(soundId) ?? 'oneshot';
  }

  /** Play modes of a project's pads (0 one-shot, 1 key, 2 legato). */
  setPadPlayModes(padsByGroup: Record<string, readonly ProjectPadSound[]>) {
    const names: PadPlayMode[] = ['oneshot', 'key', 'legato'];
    for (const pads of Object.values(padsByGroup)) {
      for (const pad of pads) {
        if (pad.soundId > 0) this.playModes.set(pad.soundId, names[pad.playMode ?? 0] ?? 'oneshot');
      }
    }
  }

  clearPadSampleCache() {
    this.globalGeneration = ++this.epoch;
    for (const map of [
      this.buffers,
      this.rootNotes,
      this.tngeMetadata,
      this.playModes,
      this.nativeRates,
      this.loads,
      this.thumbnails,
      this.rangeThumbnails,
      this.playbackThumbnails,
    ])
      map.clear();
    this.notify();
  }

  evictPadSample(soundId: number) {
    this.idGenerations.set(soundId, ++this.epoch);
    for (const map of [
      this.buffers,
      this.rootNotes,
      this.tngeMetadata,
      this.playModes,
      this.nativeRates,
      this.loads,
      this.thumbnails,
    ])
      map.delete(soundId);
    for (const map of [this.rangeThumbnails, this.playbackThumbnails]) {
      for (const key of [...map.keys()]) if (key.startsWith(`${soundId}:`)) map.delete(key);
    }
    this.notify();
  }

  /** Thumbnails drawn under another scheme or theme are dropped before drawing. */
  private useTheme(scheme: ColourScheme, themeId: string) {
    if (scheme === this.scheme && themeId === this.themeId) return;
    this.scheme = scheme;
    this.themeId = themeId;
    this.thumbnails.clear();
    this.rangeThumbnails.clear();
    this.playbackThumbnails.clear();
  }

  renderPadThumbnails(scheme: ColourScheme = 'dark', themeId = ''): number {
    this.useTheme(scheme, themeId);
    let drawn = 0;
    for (const [soundId, buffer] of this.buffers) {
      if (this.thumbnails.has(soundId)) continue;
      const data = buffer.getChannelData(0);
      const image = this.deps.paint(
        thumbnailColumns((i) => data[i], data.length),
        this.scheme,
      );
      if (image) {
        this.thumbnails.set(soundId, image);
        drawn++;
      }
    }
    return drawn;
  }

  getPadThumbnail(soundId: number): string | null {
    return this.thumbnails.get(soundId) ?? null;
  }

  /** Decoded frames per native frame of a sound (the device rate differs from the context's). */
  private rateRatio(soundId: number, buffer: AudioBuffer): number {
    return buffer.sampleRate / this.getCachedPadSampleRate(soundId);
  }

  renderRangeThumbnail(soundId: number, startFrame: number, frameCount: number): string | null {
    const buffer = this.buffers.get(soundId);
    if (!buffer) return null;
    const key = `${soundId}:${startFrame}:${frameCount}:${this.scheme}:${this.themeId}`;
    const hit = this.rangeThumbnails.get(key);
    if (hit) return hit;
    const ratio = this.rateRatio(soundId, buffer);
    const range = rangeReader(buffer.getChannelData(0), startFrame * ratio, frameCount * ratio);
    if (range.frames === 0) return null;
    const image = this.deps.paint(thumbnailColumns(range.frameAt, range.frames), this.scheme);
    if (image) this.rangeThumbnails.set(key, image);
    return image;
  }

  /**
   * What a pad sounds like for `seconds` at `playbackRate`: the range repeated from the phase
   * (seconds of playing time) onward.
   */
  renderPlaybackThumbnail(
    soundId: number,
    seconds: number,
    playbackRate: number,
    startFrame: number,
    frameCount: number,
    phaseSeconds = 0,
  ): string | null {
    const buffer = this.buffers.get(soundId);
    if (!buffer || !(seconds > 0) || !(playbackRate > 0)) return null;
    const key = [soundId, seconds, playbackRate, startFrame, frameCount, phaseSeconds].join(':');
    const themedKey = `${key}:${this.scheme}:${this.themeId}`;
    const hit = this.playbackThumbnails.get(themedKey);
    if (hit) {
      // A hit counts as the newest image, so it is the last to go.
      this.playbackThumbnails.delete(themedKey);
      this.playbackThumbnails.set(themedKey, hit);
      return hit;
    }
    const ratio = this.rateRatio(soundId, buffer);
    const framesPerSecond = buffer.sampleRate * playbackRate;
    const reader = repeatedRangeReader(
      buffer.getChannelData(0),
      startFrame * ratio,
      frameCount * ratio,
      phaseSeconds * framesPerSecond,
      seconds * framesPerSecond,
    );
    if (reader.frames === 0) return null;
    const image = this.deps.paint(thumbnailColumns(reader.frameAt, reader.frames), this.scheme);
    if (!image) return null;
    this.playbackThumbnails.set(themedKey, image);
    while (this.playbackThumbnails.size > PLAYBACK_THUMBNAIL_LIMIT) {
      const oldest = this.playbackThumbnails.keys().next().value as string;
      this.playbackThumbnails.delete(oldest);
    }
    return image;
  }
}

/**
 * Keeps a cache true to the devices: every sound a device write replaced or removed, from any
 * tool, is evicted, so pads and previews never play the old audio. Answers the function that
 * stops following.
 */
export function followSoundWrites(cache: PadSampleCache): () => void {
  return onDeviceWrite((write) => {
    if (write.kind === 'sound') for (const id of write.ids) cache.evictPadSample(id);
  });
}
