// Changing the editor mode from the screen: the kit layout comes back when it was the last
// multi-sample layout, the change is reported, and the new mode's guide shows for a while.
import { useCallback, useEffect, useRef } from 'react';
import { appAnalytics, useContextualHelp, useLatest } from '../../core';
import { useEditorReader, useEditorSelector } from '../state/MultisampleProvider';
import type { EditorMode } from '../state/types';
import { MODE_GUIDES, guideText } from './modeGuides';

const GUIDE_MS = 10_000;
// The last multi-sample layout used in this run; the screen may unmount in between.
let lastListLayout: 'multisample' | 'kit' = 'multisample';

/** The mode a choice leads to: "Multisample" from a single-sample mode reopens the last layout. */
export function resolveModeChoice(
  current: EditorMode,
  chosen: EditorMode,
  lastList: 'multisample' | 'kit',
) {
  const fromSingle = current === 'single' || current === 'loop' || current === 'pitched';
  return chosen === 'multisample' && fromSingle ? lastList : chosen;
}

export function useModeChange() {
  const { mode, dispatch } = useEditorSelector((v) => ({
    mode: v.state.mode,
    dispatch: v.dispatch,
  }));
  const read = useEditorReader();
  const help = useLatest(useContextualHelp());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (mode === 'multisample' || mode === 'kit') lastListLayout = mode;
  }, [mode]);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  // The same function for the screen's life, so the memoised views that take it keep still.
  return useCallback(
    (chosen: EditorMode) => {
      const { state, activeFiles } = read();
      const from = state.mode;
      const to = resolveModeChoice(from, chosen, lastListLayout);
      if (to === from) return;
      dispatch({ type: 'SET_MODE', payload: to, carrySample: true });
      void appAnalytics.trackEditorModeChanged({
        fromMode: from,
        toMode: to,
        hasSamples: activeFiles.length > 0,
      });
      help.current.showHelp(MODE_GUIDES[to].title, guideText(to));
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => help.current.clearHelp(), GUIDE_MS);
    },
    [dispatch, read, help],
  );
}
