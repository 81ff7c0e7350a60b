// The stems of one result, read in pieces from where they are (the job's file, else the
// library entry): their thumbnails' peaks, streamed tracks to play, and a stem whole for a
// hand-off. What the results view holds is their peaks and formats, never their audio.
import { formatOf, stemReaderFor, type StemReader } from './stemFiles';
import type { StreamedTrack } from './streamedPlayback';
import type { StemsResult } from './types';
import type { PeakColumn, StemFormat } from './wav';

export const STEM_PEAK_COLUMNS = 800;
export const STEM_PEAK_TIMEOUT_MS = 30_000;

/** The work, or a failure with `text` once `ms` have gone by. */
export function withTimeout<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
  return Promise.race([
    work,
    new Promise<T>((_, reject) => setTimeout(() => reject(new Error(text)), ms)),
  ]);
}

export class ResultStems {
  private readonly playable = new Map<
    string,
    Promise<{ reader: StemReader; format: StemFormat }>
  >();

  constructor(readonly result: StemsResult) {}

  private keep(key: string, found: Promise<{ reader: StemReader; format: StemFormat }>) {
    // A failure is not kept: the next action asks again.
    found.catch(() => this.forget(key));
    this.playable.set(key, found);
  }

  /** The thumbnail's columns; the format found on the way is kept for playing. */
  async peaks(key: string, columns: number): Promise<PeakColumn[]> {
    const reader = await stemReaderFor(this.result, key);
    const overview = await reader.overview(columns);
    this.keep(
      key,
      Promise.resolve().then(() => ({ reader, format: formatOf(overview) })),
    );
    return overview.peaks;
  }

  async track(key: string, output: AudioNode): Promise<StreamedTrack> {
    let found = this.playable.get(key);
    if (!found) {
      found = stemReaderFor(this.result, key).then(async (reader) => ({
        reader,
        format: formatOf(await reader.overview(0)),
      }));
      this.keep(key, found);
    }
    return { ...(await found), output };
  }

  /** Found again next time (the file went, or could not be read). */
  forget(key: string): void {
    this.playable.delete(key);
  }

  /** The stem's file whole, for a hand-off that needs all of it, from where it is now. */
  async bytes(key: string): Promise<Uint8Array> {
    return (await stemReaderFor(this.result, key)).whole();
  }
}
