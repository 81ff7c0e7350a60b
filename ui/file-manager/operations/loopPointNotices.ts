// Saying that samples written into slots lost their loop points: the device computes its own
// and takes none from a write, so a WAV or handed-over sample that carried some arrives without.
import { readTngeMetadata } from '../../audio';
import {
  hasLoopPoints,
  loopPointsLostNote,
  loopPointsLostText,
  type SampleMetadata,
} from '../../device';
import type { Notice } from './workStatus';

const TITLE = 'Uploaded without loop points';

/** Whether a WAV file's own metadata carries loop points (which its upload loses). */
export async function wavCarriesLoopPoints(wav: Uint8Array): Promise<boolean> {
  return hasLoopPoints((await readTngeMetadata(wav)) as SampleMetadata | null);
}

/** The notice after one sample placed into a slot lost its loop points. */
export function placedWithoutLoopsNotice(name: string, slot: number): Notice {
  return {
    color: 'yellow',
    title: TITLE,
    message: `"${name}" uploaded to slot ${slot}.${loopPointsLostNote(1)}`,
    autoClose: 8000,
  };
}

/** The notice after uploaded files lost their loop points, naming each file and its slot. */
export function uploadedWithoutLoopsNotice(files: { name: string; slot: number }[]): Notice {
  const list = files.map((f) => `"${f.name}" in slot ${f.slot}`).join(', ');
  return {
    color: 'yellow',
    title: TITLE,
    message: `${loopPointsLostText(files.length)} (${list}).`,
    autoClose: 8000,
  };
}
