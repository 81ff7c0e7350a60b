// Plugs the sample editor into the app: its document provider at the root of the UI, its
// page, its intake, through which other tools open documents in it, and its loader, through
// which the sharing pages import into it and publish from it.
import {
  registerProvider,
  sampleEditorIntake,
  sampleEditorLoader,
  sampleEditorRoute,
} from '../core';
import { EditorBridgeProvider } from './bridge/EditorBridgeProvider';
import { sampleEditorBridge } from './bridge/sampleEditorBridge';
import { useEditorIntake } from './bridge/useEditorIntake';
import { SampleEditorView } from './view/SampleEditorView';

export function registerSampleEditor(): void {
  registerProvider('MultisampleProvider', EditorBridgeProvider);
  sampleEditorRoute.offer(SampleEditorView);
  sampleEditorIntake.offer(useEditorIntake);
  sampleEditorLoader.offer(sampleEditorBridge);
}
