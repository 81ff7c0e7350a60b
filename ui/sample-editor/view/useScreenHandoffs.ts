// What other parts of the app hand to the screen when it opens: files shared to the app on
// phones, a stem from the splitter, and the guided tour's demo layouts.
import { useEffect, useRef } from 'react';
import { useLatest, useTourAction } from '../../core';
import { useStemHandoff } from '../loading/useStemHandoff';
import { useMultisample } from '../state/MultisampleProvider';
import type { GlobalParams, MultisampleState } from '../state/types';

export const FILE_OPEN_URLS_KEY = 'tw-file-open-urls';

/** Takes the shared file locations once; a bad list counts as none. */
export function takeFileOpenUrls(storage: Pick<Storage, 'getItem' | 'removeItem'>): string[] {
  let raw: string | null = null;
  try {
    raw = storage.getItem(FILE_OPEN_URLS_KEY);
    storage.removeItem(FILE_OPEN_URLS_KEY);
  } catch {
    return [];
  }
  if (!raw) return [];
  try {
    const list: unknown = JSON.parse(raw);
    return Array.isArray(list) ? list.filter((u): u is string => typeof u === 'string') : [];
  } catch {
    return [];
  }
}

export function sharedFileName(url: string): string {
  const last = url.split(/[?#]/)[0].split('/').pop() ?? '';
  try {
    return decodeURIComponent(last) || 'shared-audio.wav';
  } catch {
    return last || 'shared-audio.wav';
  }
}

async function fetchShared(url: string): Promise<File> {
  const response = await fetch(url);
  const blob = await response.blob();
  return new File([blob], sharedFileName(url), { type: blob.type || 'audio/wav' });
}

type DemoSnapshot = Pick<GlobalParams, 'attack' | 'release' | 'playMode' | 'legato'> & {
  mode: MultisampleState['mode'];
};

export function useScreenHandoffs(handleFileUpload: (files: File[]) => Promise<boolean>) {
  const { state, dispatch, activeFiles } = useMultisample();
  useStemHandoff(handleFileUpload);

  const took = useRef(false);
  useEffect(() => {
    if (took.current) return;
    took.current = true;
    const urls = takeFileOpenUrls(sessionStorage);
    if (urls.length === 0) return;
    void Promise.all(urls.map(fetchShared))
      .then((files) => handleFileUpload(files))
      .catch(() => undefined);
  }, [handleFileUpload]);

  const before = useRef<DemoSnapshot | null>(null);
  const latest = useLatest({ state, empty: activeFiles.length === 0 });
  const demo = (mode: 'multisample' | 'kit') => {
    const { state: now, empty } = latest.current;
    if (!empty) return;
    if (!before.current) {
      const { attack, release, playMode, legato } = now.globalParams;
      before.current = { mode: now.mode, attack, release, playMode, legato };
    }
    dispatch({ type: 'SET_MODE', payload: mode });
  };
  useTourAction('sample-editor.demo-multisample', () => demo('multisample'));
  useTourAction('sample-editor.demo-kit', () => demo('kit'));
  useTourAction('sample-editor.end-mode-demo', () => {
    const saved = before.current;
    if (!saved) return;
    before.current = null;
    dispatch({ type: 'SET_MODE', payload: saved.mode });
    dispatch({ type: 'SET_ATTACK', payload: saved.attack });
    dispatch({ type: 'SET_RELEASE', payload: saved.release });
    dispatch({ type: 'SET_PLAY_MODE', payload: saved.playMode });
    dispatch({ type: 'SET_LEGATO', payload: saved.legato });
  });
}
