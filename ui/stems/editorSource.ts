// "Use Current Editor Sample": the sample editor's one loaded sample as a splitter source —
// the file it came from when there is one, else its audio as a 16-bit WAV.
import { useSampleEditorIntake } from '../core';
import { audioBufferToWav16 } from './wav';

export interface EditorSampleSource {
  name: string;
  bytes(): Promise<Uint8Array>;
}

interface EditorFile {
  file?: File | null;
  audioBuffer?: AudioBuffer | null;
  name: string;
}

/** Offered only while the editor holds exactly one sample with audio to give. */
export function editorSampleSource(activeFiles: readonly EditorFile[]): EditorSampleSource | null {
  if (activeFiles.length !== 1) return null;
  const [sample] = activeFiles;
  const file = sample.file;
  if (file) return { name: file.name, bytes: async () => new Uint8Array(await file.arrayBuffer()) };
  const buffer = sample.audioBuffer;
  if (buffer) return { name: `${sample.name}.wav`, bytes: async () => audioBufferToWav16(buffer) };
  return null;
}

export function useEditorSampleSource(): EditorSampleSource | null {
  return editorSampleSource(useSampleEditorIntake()?.activeFiles ?? []);
}
