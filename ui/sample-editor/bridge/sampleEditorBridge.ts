// The editor as other tools reach it without rendering it: load files into the document,
// render the sample as it would be saved, read its name.
import type { SampleEditorLoader } from '../../core';
import type { GeneratedSample } from '../export/pendingUpload';

interface LiveEditor {
  handleFileUpload(files: readonly File[]): Promise<boolean>;
  generateTNGEData(): Promise<GeneratedSample | null>;
  presetName: string;
}

let live: LiveEditor | null = null;

export function setLiveEditor(editor: LiveEditor | null): void {
  live = editor;
}

export const sampleEditorBridge: SampleEditorLoader = {
  /** Loads a file as if it had been dropped on the editor; false when nothing was loaded. */
  handOff: (file: File): Promise<boolean> =>
    live ? live.handleFileUpload([file]) : Promise.resolve(false),
  /** The sample as "Save Sample" would write it, or null when there is nothing to render. */
  render: async (): Promise<GeneratedSample | null> => (live ? live.generateTNGEData() : null),
  presetName: (): string => live?.presetName ?? '',
};
