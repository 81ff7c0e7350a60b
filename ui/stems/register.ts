// Plugs the stem splitter into the app: its page, the status the shell uses to show or
// withdraw it, and the shell's router for the store's notifications.
import { registerIntegration, registerPage } from '../core';
import { isStemsEngineMissing, isStemSplitterUnavailable } from './availability';
import { useStemsModelStatus } from './useStems';
import { StemSplitterView } from './StemSplitterScreen';
import { setStemsNavigator, takePendingEditorFile } from './StemsStore';

export function registerStems(): void {
  registerPage('/stem-splitter', StemSplitterView);
  registerIntegration('useStemsStatus', useStemsModelStatus);
  registerIntegration('isStemsEngineMissing', (status) => isStemsEngineMissing(status));
  registerIntegration('isStemSplitterUnavailable', (status, failed) =>
    isStemSplitterUnavailable(status, failed),
  );
  registerIntegration('setStemsNavigator', setStemsNavigator);
  // The sample editor takes the stem handed to it when it opens; it cannot import this tool.
  registerIntegration('takePendingEditorFile', takePendingEditorFile);
}
