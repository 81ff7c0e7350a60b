// Bounds on what one patch file may ask the readers to do, and counters of the work they
// did, so tests and fuzzing hold work per input byte to a bound by counting, not timing.

/** Most region records one patch may hold; the largest real instruments stay far below. */
export const MAX_SOURCE_REGIONS = 1024;

/** Largest ".sfz" text a conversion reads. */
export const MAX_SFZ_TEXT_BYTES = 8 * 1024 * 1024;

export interface ReaderWork {
  /** Characters of JSON text handed to the JSON parser. */
  jsonCharsParsed: number;
  /** WAV files decoded into planar audio, and the samples they produced. */
  wavDecodes: number;
  samplesDecoded: number;
  /** Region records a reader turned into patch regions or skipped. */
  regionsRead: number;
}

export const readerWork: ReaderWork = {
  jsonCharsParsed: 0,
  wavDecodes: 0,
  samplesDecoded: 0,
  regionsRead: 0,
};

export function resetReaderWork(): void {
  readerWork.jsonCharsParsed = 0;
  readerWork.wavDecodes = 0;
  readerWork.samplesDecoded = 0;
  readerWork.regionsRead = 0;
}
