// Plugs the stem splitter into the app: its page, the status the shell uses to show or
// withdraw it, and the shell's router for the store's notifications.
import { createElement } from 'react';
import { registerIntegration, registerPage } from '../core';
import { isStemsEngineMissing, isStemSplitterUnavailable } from './availability';
import { StemsStoreContext } from './storeContext';
import { useStemsModelStatus } from './useStems';
import { StemSplitterView } from './StemSplitterScreen';
import type { StemsStore } from './StemsStore';

/** `store` is the run's one stems store, which the app creates. */
export function registerStems(store: StemsStore): void {
  registerPage('/stem-splitter', () =>
    createElement(StemsStoreContext.Provider, { value: store }, createElement(StemSplitterView)),
  );
  registerIntegration('useStemsStatus', () => useStemsModelStatus(store));
  registerIntegration('isStemsEngineMissing', (status) => isStemsEngineMissing(status));
  registerIntegration('isStemSplitterUnavailable', (status, failed) =>
    isStemSplitterUnavailable(status, failed),
  );
  registerIntegration('setStemsNavigator', store.setNavigator);
  // The sample editor takes the stem handed to it when it opens; it cannot import this tool.
  registerIntegration('takePendingEditorFile', store.takePendingEditorFile);
}
