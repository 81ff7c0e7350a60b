// Opens a stem that the stem splitter handed over: once per editor screen, into an emptied
// single-sample document.
import { modals } from '@mantine/modals';
import { createElement, useEffect, useRef } from 'react';
import { editorFileFromStems } from '../../core';
import { useMultisample } from '../state/MultisampleProvider';

export const STEM_LOAD_FAILED_TITLE = 'Could Not Load Stem';
export const STEM_LOAD_FAILED_TEXT =
  'The stem could not be opened. Go back to Stem Splitter and use the Open in the Sample Editor button on that stem to try again.';

export function useStemHandoff(handleFileUpload: (files: File[]) => Promise<boolean>) {
  const { state, dispatch } = useMultisample();
  const pending = useRef<File | null>(null);
  const taken = useRef(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  useEffect(() => {
    if (taken.current) return;
    taken.current = true;
    const file = editorFileFromStems.offered()?.() ?? null;
    if (!file) return;
    pending.current = file;
    // Clearing always yields a new document, so the effect below runs after these.
    dispatch({ type: 'CLEAR_ALL_FILES' });
    dispatch({ type: 'SET_MODE', payload: 'single' });
  }, [dispatch]);

  useEffect(() => {
    const file = pending.current;
    if (!file || state.mode !== 'single') return;
    pending.current = null;
    // The switch may have brought back the single mode's earlier sample; clear it again.
    dispatch({ type: 'CLEAR_ALL_FILES' });
    void handleFileUpload([file]).then((loaded) => {
      if (!loaded && shown.current)
        modals.open({
          title: STEM_LOAD_FAILED_TITLE,
          children: createElement('p', null, STEM_LOAD_FAILED_TEXT),
        });
    });
  }, [state, dispatch, handleFileUpload]);
}
