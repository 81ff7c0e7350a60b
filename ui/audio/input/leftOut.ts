// Files a tool leaves out, each named with its reason, and the sorting of picked or dropped
// files into those the audio input reads and those it does not.
import { AudioInputError, NOT_AUDIO_REASON } from './facts';
import { isAudioFile } from './formats';

export interface LeftOutFile {
  filename: string;
  reason: string;
}

/** The reason a failure gives: an audio-input refusal's own, else the failure's text. */
export function leftOutReason(error: unknown): string {
  if (error instanceof AudioInputError) return error.reason;
  const text = error instanceof Error && error.message ? error.message : String(error);
  return text || 'It could not be read.';
}

export function leftOutFile(filename: string, error: unknown): LeftOutFile {
  return { filename, reason: leftOutReason(error) };
}

/** Picked or dropped files split into those the reader takes and the rest, with their reason. */
export function sortAudioFiles<F extends Pick<File, 'name' | 'type'>>(
  files: readonly F[],
): { accepted: F[]; leftOut: LeftOutFile[] } {
  const accepted: F[] = [];
  const leftOut: LeftOutFile[] = [];
  for (const file of files) {
    if (isAudioFile(file)) accepted.push(file);
    else leftOut.push({ filename: file.name, reason: NOT_AUDIO_REASON });
  }
  return { accepted, leftOut };
}
