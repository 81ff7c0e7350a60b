// Plugs the stem splitter into the app: its page, the status the shell uses to show or
// withdraw it, the shell's router for the store's notifications, and its two offers: its
// status and the stem it leaves for the sample editor.
import { createElement } from 'react';
import {
  editorFileFromStems,
  registerIntegration,
  stemSplitterRoute,
  stemSplitterStatus,
} from '../core';
import { isStemsEngineMissing, isStemSplitterUnavailable } from './availability';
import { StemsStoreContext } from './storeContext';
import { useStemsModelStatus } from './useStems';
import { StemSplitterView } from './StemSplitterScreen';
import type { StemsStore } from './StemsStore';

/** `store` is the run's one stems store, which the app creates. */
export function registerStems(store: StemsStore): void {
  stemSplitterRoute.offer(() =>
    createElement(StemsStoreContext.Provider, { value: store }, createElement(StemSplitterView)),
  );
  stemSplitterStatus.offer(() => useStemsModelStatus(store));
  registerIntegration('isStemsEngineMissing', (status) => isStemsEngineMissing(status));
  registerIntegration('isStemSplitterUnavailable', (status, failed) =>
    isStemSplitterUnavailable(status, failed),
  );
  registerIntegration('setStemsNavigator', store.setNavigator);
  editorFileFromStems.offer(store.takePendingEditorFile);
}
