// What leaves the results list: the finished notes in row order, the ZIP of their WAV files
// and its name, and the editor actions that load them as a multisample.
import { midiNoteToName, type MidiNoteMapping } from '../../audio';
import {
  safeFileBaseName,
  zipBytes,
  type EditorIntakeStep,
  type LoadFilePayload,
  errorText,
} from '../../core';
import type { RecordedSample } from '../state/types';

export const sortedRows = (samples: Map<number, RecordedSample>) =>
  [...samples.values()].sort((a, b) => a.midiNote - b.midiNote);

/** Ready for the editor: complete, with both its buffer and its file. */
export const isFinished = (s: RecordedSample) =>
  s.status === 'complete' && !!s.audioBuffer && !!s.wavData;

/** Ready for the ZIP: complete with its file (a recovered note has no buffer until decoded). */
export const isExportable = (s: RecordedSample) => s.status === 'complete' && !!s.wavData;

const bytesOf = (data: Uint8Array | ArrayBuffer) =>
  data instanceof Uint8Array ? data : new Uint8Array(data);

export function zipFileName(now: Date): string {
  const stamp = now.toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '_');
  return `AutoSampler_${stamp}.zip`;
}

/** A recorded note's file name: its note name (names a mapping gives are made safe). */
const noteFileName = (midiNote: number, mapping: MidiNoteMapping) =>
  `${safeFileBaseName(midiNoteToName(midiNote, mapping), `note_${midiNote}`)}.wav`;

/** The ZIP entries, "<note name>.wav" at the root, in row order. */
export function zipEntries(
  samples: Map<number, RecordedSample>,
  mapping: MidiNoteMapping,
): Record<string, Uint8Array> {
  const entries: Record<string, Uint8Array> = {};
  for (const s of sortedRows(samples).filter(isExportable))
    entries[noteFileName(s.midiNote, mapping)] = bytesOf(s.wavData!);
  return entries;
}

export async function buildResultsZip(entries: Record<string, Uint8Array>): Promise<Uint8Array> {
  return zipBytes(
    Object.entries(entries).map(([name, data]) => ({ name, data })),
    { level: 6 },
  );
}

export interface EditorLoadOutcome {
  loaded: number;
  finished: number;
  failures: string[];
}

/**
 * Replaces the editor's multisample with the finished notes: multisample mode, everything
 * cleared, then one file per note named by its note and rooted on it.
 */
export function loadIntoEditor(
  samples: Map<number, RecordedSample>,
  mapping: MidiNoteMapping,
  dispatch: (step: EditorIntakeStep) => void,
): EditorLoadOutcome {
  const finished = sortedRows(samples).filter(isFinished);
  const failures: string[] = [];
  if (finished.length === 0) return { loaded: 0, finished: 0, failures };
  dispatch({ type: 'SET_MODE', payload: 'multisample' });
  dispatch({ type: 'CLEAR_ALL_FILES' });
  let loaded = 0;
  for (const sample of finished) {
    const name = midiNoteToName(sample.midiNote, mapping);
    try {
      const buffer = sample.audioBuffer!;
      const bytes = bytesOf(sample.wavData!);
      const file = new File([bytes as BlobPart], noteFileName(sample.midiNote, mapping), {
        type: 'audio/wav',
      });
      const payload: LoadFilePayload = {
        file,
        audioBuffer: buffer,
        metadata: {
          format: 'wav',
          sampleRate: buffer.sampleRate,
          bitDepth: 16,
          channels: buffer.numberOfChannels,
          duration: buffer.duration,
          audioBuffer: buffer,
          fileSize: bytes.byteLength,
          midiNote: sample.midiNote,
          loopStart: -1,
          loopEnd: -1,
          hasLoopData: false,
          rootNote: sample.midiNote,
          isFloat: false,
        },
      };
      dispatch({ type: 'LOAD_FILE', payload });
      loaded++;
    } catch (error) {
      failures.push(`${name}: ${errorText(error, 'Unknown error')}`);
    }
  }
  return { loaded, finished: finished.length, failures };
}
