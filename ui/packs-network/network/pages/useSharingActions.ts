// React hooks over the import and publish work of the sharing pages.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { convertForImport } from '../../convert/importConversion';
import { networkFetch } from '../networkFetch';
import { getNetworkClient, networkSession } from '../networkInstance';
import type { NetworkItem } from '../networkTypes';
import { type NetworkImportState, createNetworkImport } from './networkImport';
import { type PatchPublishState, publishPatch, singlePublish } from './patchPublish';
import type { PublishForm } from './sharingModel';
import { type EditorBridge, serviceAddress, trackSharing } from './sharingServices';

export function useNetworkImport(editor: EditorBridge | null) {
  const navigate = useNavigate();
  const [state, setState] = useState<NetworkImportState>({ kind: 'idle' });
  const controller = useMemo(
    () =>
      createNetworkImport({
        fetch: (url, init) => networkFetch(url, init),
        downloadUrl: (id) => getNetworkClient().downloadUrl(id),
        convert: (bytes) => convertForImport(bytes),
        handOff: (file) => (editor ? editor.handOff(file) : Promise.resolve(false)),
        navigate: (path) => void navigate(path),
        track: trackSharing,
        onState: setState,
      }),
    [editor, navigate],
  );
  useEffect(() => () => controller.reset(), [controller]);
  const importItem = useCallback((item: NetworkItem) => controller.importItem(item), [controller]);
  return {
    importItem,
    confirmImport: controller.confirmImport,
    reset: controller.reset,
    state,
  };
}

export function usePatchPublish(editor: EditorBridge | null) {
  const [state, setState] = useState<PatchPublishState>({ kind: 'idle' });
  // One publish at a time: a second press while one is on its way (two clicks before the
  // button shows it is busy) joins the first instead of sending the patch again.
  const publish = useMemo(
    () =>
      singlePublish((form: PublishForm) =>
        publishPatch(form, {
          authState: networkSession.getAuthState,
          ensureFreshToken: networkSession.ensureFreshToken,
          client: getNetworkClient,
          render: () => (editor ? editor.render() : Promise.resolve(null)),
          track: trackSharing,
          onState: setState,
          address: serviceAddress,
        }),
      ),
    [editor],
  );
  const reset = useCallback(() => setState({ kind: 'idle' }), []);
  return { publish, state, reset };
}
