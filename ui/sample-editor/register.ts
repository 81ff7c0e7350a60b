// Plugs the sample editor into the app: its document provider at the root of the UI and its
// "/sample-editor" page.
import { registerPage, registerProvider } from '../core';
import { EditorBridgeProvider } from './bridge/EditorBridgeProvider';
import { SampleEditorView } from './view/SampleEditorView';

export function registerSampleEditor(): void {
  registerProvider('MultisampleProvider', EditorBridgeProvider);
  registerPage('/sample-editor', SampleEditorView);
}
