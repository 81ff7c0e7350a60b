// Changing the editor mode from the screen: the kit layout comes back when it was the last
// multi-sample layout, the change is reported, and the new mode's guide shows for a while.
import { useEffect, useRef } from 'react';
import { appAnalytics, useContextualHelp } from '../../core';
import { useMultisample } from '../state/MultisampleProvider';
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
  const { state, dispatch, activeFiles } = useMultisample();
  const { showHelp, clearHelp } = useContextualHelp();
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (state.mode === 'multisample' || state.mode === 'kit') lastListLayout = state.mode;
  }, [state.mode]);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  return (chosen: EditorMode) => {
    const from = state.mode;
    const to = resolveModeChoice(from, chosen, lastListLayout);
    if (to === from) return;
    dispatch({ type: 'SET_MODE', payload: to, carrySample: true });
    void appAnalytics.trackEditorModeChanged({
      fromMode: from,
      toMode: to,
      hasSamples: activeFiles.length > 0,
    });
    showHelp(MODE_GUIDES[to].title, guideText(to));
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(clearHelp, GUIDE_MS);
  };
}
