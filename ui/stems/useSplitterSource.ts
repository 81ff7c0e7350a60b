// The song the splitter is set up with: its path (a file the service prepared, or bytes
// staged into the cache folder first), name and length when known, the part of it to split,
// and the staged copy the screen owns and removes once another song replaces it. A newer
// request for a source wins over an older one still running.
import { notifications } from '@mantine/notifications';
import { useRef, useState } from 'react';
import { filesNotAddedTitle } from '../core';
import { hostFs, openDialog } from '../host';
import { stemsBaseName } from './naming';
import { forgetSourcePreview } from './previewCache';
import {
  droppedSong,
  prepareStemsSource,
  probeSourceDuration,
  stageStemsSource,
  STEMS_AUDIO_EXTENSIONS,
} from './source';
import type { StemsStore } from './StemsStore';
import type { StemsRegion, StemsResult } from './types';
import type { StemsBinding } from './useStems';
import { useSourceStaging } from './useSourceStaging';

/** A song set up to split: its path, its name and its length when known. */
export interface TakenSource {
  path: string;
  name: string;
  duration: number | null;
}

function couldNotUse(message: string) {
  notifications.show({ title: 'Could Not Use That File', message, color: 'red' });
}

export function useSplitterSource(stems: StemsStore, store: StemsBinding) {
  const draft = store.draft;
  const [source, setSource] = useState<{ path: string; name: string } | null>(() =>
    draft.sourcePath
      ? { path: draft.sourcePath, name: draft.sourceName ?? stemsBaseName(draft.sourcePath) }
      : null,
  );
  const [sourceDuration, setSourceDuration] = useState<number | null>(draft.sourceDuration);
  const [region, setRegion] = useState<StemsRegion | null>(draft.region);
  const [staging, setStaging] = useState(false);
  const stagedPath = useRef<string | null>(
    draft.sourcePath?.includes('stems-inputs') ? draft.sourcePath : null,
  );
  const sourceRequest = useRef(0);

  const applySource = (path: string, name: string, duration: number | null, staged: boolean) => {
    const owned = stagedPath.current;
    if (owned && owned !== path) void hostFs.remove(owned).catch(() => undefined);
    stagedPath.current = staged ? path : null;
    const same = path === source?.path;
    if (!same) setRegion(null);
    setSource({ path, name });
    // The same file chosen again keeps the length found for it (by the probe, the preview or
    // its frames counted) when this answer names none.
    setSourceDuration((known) => duration ?? (same ? known : null));
    if (stems.getState().error) void store.resetResult();
  };

  // A path the user chose (or that a split named), prepared by the service; a newer request wins.
  // Answers the source taken, or null when none was (a newer request, or a refusal).
  const takePath = async (picked: string): Promise<TakenSource | null> => {
    const mine = ++sourceRequest.current;
    setStaging(true);
    try {
      const prepared = await prepareStemsSource(picked);
      if (mine !== sourceRequest.current) {
        if (prepared.staged) void hostFs.remove(prepared.path).catch(() => undefined);
        return null;
      }
      const taken = {
        path: prepared.path,
        name: stemsBaseName(prepared.name),
        duration: prepared.durationSeconds,
      };
      applySource(taken.path, taken.name, taken.duration, prepared.staged);
      return taken;
    } catch {
      if (mine !== sourceRequest.current) return null;
      if (picked.startsWith('content://')) {
        couldNotUse("I couldn't read that file. Try choosing it again, or pick a different one.");
        return null;
      }
      const taken = { path: picked, name: stemsBaseName(picked), duration: null };
      applySource(taken.path, taken.name, null, false);
      return taken;
    } finally {
      if (mine === sourceRequest.current) setStaging(false);
    }
  };

  const chooseFile = async (defaultPath?: string): Promise<TakenSource | null> => {
    const picked = await openDialog({
      title: 'Choose an Audio File',
      ...(defaultPath ? { defaultPath } : {}),
      filters: [{ name: 'Audio', extensions: [...STEMS_AUDIO_EXTENSIONS] }],
    });
    if (typeof picked !== 'string') return null;
    return takePath(picked);
  };

  // "Split This Song Again" after a restart: the screen holds no source of its own, so the
  // split's own file is taken again; one the program may no longer read (a pick of the last
  // run) is offered in the file dialog, and one that is gone is said so. Answers the song
  // taken, or null.
  const takeSplitSourceAgain = async (result: StemsResult): Promise<TakenSource | null> => {
    const path = result.sourcePath;
    const againText = `Choose the file of “${result.sourceName}” to split it again.`;
    if (!path || path.includes('stems-inputs')) {
      notifications.show({
        title: 'Choose the Song Again',
        message: `Tamblewick split a copy of this song, which it has removed since. ${againText}`,
        color: 'blue',
      });
      return null;
    }
    let present: boolean;
    try {
      present = await hostFs.exists(path);
    } catch {
      return chooseFile(path);
    }
    if (!present) {
      notifications.show({
        title: 'Choose the Song Again',
        message: `The song is no longer at ${path}. ${againText}`,
        color: 'orange',
      });
      return null;
    }
    return takePath(path);
  };

  // Bytes from somewhere other than a path (a dropped file, a library sample) are staged
  // into the cache folder first; a newer source request wins.
  const stageBytes = useSourceStaging({
    requestCounter: sourceRequest,
    stage: stageStemsSource,
    probe: probeSourceDuration,
    onSelected: (path, name, duration) => applySource(path, name, duration, true),
    onStaleStagedFile: (path) => void hostFs.remove(path).catch(() => undefined),
    onStagingChange: setStaging,
    onError: () => couldNotUse('The file could not be prepared for separation.'),
  });

  const stageDropped = async (files: File[]) => {
    const { song: file, leftOut } = droppedSong(files);
    if (leftOut.length > 0) {
      notifications.show({
        title: filesNotAddedTitle(leftOut.length),
        message: leftOut.map((l) => `${l.filename}: ${l.reason}`).join('\n'),
        color: 'orange',
        style: { whiteSpace: 'pre-line' },
      });
    }
    if (!file) return;
    await stageBytes(file.name, async () => new Uint8Array(await file.arrayBuffer()));
  };

  /** No song any more: its staged copy and preview go, and the kept draft with them. */
  const dropSource = () => {
    if (stagedPath.current) void hostFs.remove(stagedPath.current).catch(() => undefined);
    stagedPath.current = null;
    forgetSourcePreview();
    setSource(null);
    setSourceDuration(null);
    setRegion(null);
    stems.clearDraft();
  };

  return {
    source,
    sourceDuration,
    setSourceDuration,
    region,
    setRegion,
    staging,
    chooseFile,
    takeSplitSourceAgain,
    stageBytes,
    stageDropped,
    dropSource,
  };
}
