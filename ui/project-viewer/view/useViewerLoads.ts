// The viewer's loads: a device slot (with its sounds, progress and the sounds that never
// read back) or a library project (with what its check said); a newer load makes any
// earlier one stale, so only the newest lands.
import { useCallback, useRef, useState } from 'react';
import { errorText, sessionLog } from '../../core';
import { DEVICE_NOT_CONNECTED } from '../../device';
import type { ProjectDeviceConnection, ProjectModel } from '../../project-codec';
import {
  StaleLoad,
  libraryLoadNotices,
  loadDeviceProject,
  loadLibraryProject,
} from './projectLoading';
import { viewerMemory } from './viewerMemory';

const TAG = '[ProjectViewerView]';

export interface DeviceNow {
  /** A real device, not the demo. */
  connected: boolean;
  serial: string | null;
}

export interface ViewerLoads {
  project: ProjectModel | null;
  loading: boolean;
  message: string | null;
  progress: { current: number; total: number } | null;
  error: string | null;
  unreadSounds: string[];
  libraryName: string;
  libraryNotices: string[];
  setError(error: string | null): void;
  /** Leaves the project shown (a slot was changed). */
  clear(): void;
  loadFromDevice(slot: string): Promise<void>;
  loadFromLibrary(id: string): Promise<void>;
  /** Makes whatever is still loading stale: its source is no longer shown. */
  dropPending(): void;
}

export function useViewerLoads(
  connection: ProjectDeviceConnection,
  deviceNow: () => DeviceNow,
): ViewerLoads {
  const [project, setProject] = useState<ProjectModel | null>(null);
  const [libraryName, setLibraryName] = useState('');
  const [loading, setLoading] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [progress, setProgress] = useState<{ current: number; total: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [unreadSounds, setUnreadSounds] = useState<string[]>([]);
  const [libraryNotices, setLibraryNotices] = useState<string[]>([]);
  const generation = useRef(0);
  const begin = () => {
    const mine = ++generation.current;
    return () => generation.current === mine;
  };

  const loadFromDevice = useCallback(
    async (which: string) => {
      const isCurrent = begin();
      const now = deviceNow();
      if (!now.connected) {
        setError(`${DEVICE_NOT_CONNECTED}. Please connect your EP device.`);
        return;
      }
      setProject(null);
      setError(null);
      setUnreadSounds([]);
      setLoading(true);
      setProgress(null);
      try {
        const loaded = await loadDeviceProject(
          which,
          connection,
          now.serial,
          {
            message: (text) => isCurrent() && setMessage(text),
            progress: (current, total) => isCurrent() && setProgress({ current, total }),
          },
          isCurrent,
        );
        if (!isCurrent()) return;
        viewerMemory.rememberDevice(which, loaded.project, now.serial);
        setProject(loaded.project);
        setUnreadSounds(loaded.unreadSounds);
      } catch (failure) {
        if (failure instanceof StaleLoad || !isCurrent()) return;
        sessionLog('error', `${TAG} Failed to load project: ${String(failure)}`);
        setError(errorText(failure, 'Failed to load project from device'));
      } finally {
        if (isCurrent()) {
          setLoading(false);
          setMessage(null);
          setProgress(null);
        }
      }
    },
    [connection, deviceNow],
  );

  const loadFromLibrary = useCallback(
    async (id: string) => {
      const isCurrent = begin();
      setProject(null);
      setError(null);
      setLibraryNotices([]);
      setLoading(true);
      try {
        const device = deviceNow().connected ? connection : null;
        const loadedRecord = await loadLibraryProject(id, device, isCurrent);
        if (!isCurrent()) return;
        const { project: loaded, name } = loadedRecord;
        const notices = libraryLoadNotices(loadedRecord);
        viewerMemory.rememberLibrary(id, loaded, name, notices);
        setProject(loaded);
        setLibraryName(name);
        setLibraryNotices(notices);
      } catch (failure) {
        if (failure instanceof StaleLoad || !isCurrent()) return;
        sessionLog('error', `${TAG} Failed to load project from library: ${String(failure)}`);
        setError(errorText(failure, 'Failed to load project from library'));
      } finally {
        if (isCurrent()) setLoading(false);
      }
    },
    [connection, deviceNow],
  );

  const clear = useCallback(() => {
    setProject(null);
    setError(null);
  }, []);
  const dropPending = useCallback(() => void generation.current++, []);

  return {
    project,
    loading,
    message,
    progress,
    error,
    unreadSounds,
    libraryName,
    libraryNotices,
    setError,
    clear,
    loadFromDevice,
    loadFromLibrary,
    dropPending,
  };
}
