// Plugs the sample editor into the app: its document provider at the root of the UI, its
// "/sample-editor" page and its intake, through which other tools open documents in it.
import { SAMPLE_EDITOR_ROUTE, registerPage, registerProvider, sampleEditorIntake } from '../core';
import { EditorBridgeProvider } from './bridge/EditorBridgeProvider';
import { useEditorIntake } from './bridge/useEditorIntake';
import { SampleEditorView } from './view/SampleEditorView';

export function registerSampleEditor(): void {
  registerProvider('MultisampleProvider', EditorBridgeProvider);
  registerPage(SAMPLE_EDITOR_ROUTE, SampleEditorView);
  sampleEditorIntake.offer(useEditorIntake);
}
