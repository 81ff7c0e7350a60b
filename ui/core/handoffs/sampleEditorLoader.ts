// The sample editor as a tool reaches it without rendering it: a file loaded into the open
// document, the sample rendered as "Save Sample" writes it, the preset's name. Offered by the
// sample editor; taken by the sharing pages, which import into the editor and publish from it.
// Without it those pages offer no import or publish button.
import { defineHandoff } from './handoff';

/** The open sample as it would be saved: its WAV bytes and name. */
export interface RenderedEditorSample {
  wavData: Uint8Array;
  sampleName: string;
}

export interface SampleEditorLoader {
  /** Loads a file as if it had been dropped on the editor; false when nothing was loaded. */
  handOff(file: File): Promise<boolean>;
  /** The sample as "Save Sample" would write it, or null when there is nothing to render. */
  render(): Promise<RenderedEditorSample | null>;
  presetName(): string;
}

export const sampleEditorLoader = defineHandoff<SampleEditorLoader>('sample editor loader');
