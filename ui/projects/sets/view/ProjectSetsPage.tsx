// The "/project-sets" route: the library's records for names and models, the connected
// device, and the set named by the "set" search parameter selected once it is loaded.
import { Alert, Group, Loader } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useSearchParams } from 'react-router';
import {
  fullDeviceBackup as fullBackupOffer,
  isNativeHost,
  projectSetsRoute,
  sessionLog,
  WarningAlert,
} from '../../../core';
import { resolveDeviceModel, useDeviceConnection } from '../../../device';
import { projectConnectionOf } from '../../../project-codec';
import { listProjects, type LibraryProjectMetadata } from '../../../library';
import { ProjectSetsView } from './ProjectSetsView';
import { useProjectSets, type SetsDevice } from './useProjectSets';

const noBackup = () => null;

export function ProjectSetsPage() {
  const [params] = useSearchParams();
  const wanted = projectSetsRoute.param(params, 'set');
  const api = useDeviceConnection();
  const [projects, setProjects] = useState<LibraryProjectMetadata[] | null>(null);
  const [libraryError, setLibraryError] = useState(false);
  /** Library records left out of the list because they are damaged, each named. */
  const [damaged, setDamaged] = useState<string[]>([]);
  const useBackup = fullBackupOffer.offered() ?? noBackup;
  const fullDeviceBackup = useBackup();
  const state = api.state;
  const connected = state.isConnected && !!state.currentDevice && !state.isMockMode;
  const model = resolveDeviceModel(state.currentDevice?.product ?? '') ?? null;

  const { listFiles, downloadFile, getFileMetadata, writeSound, writeProject } = api;
  const connection = useMemo(
    () =>
      projectConnectionOf({ listFiles, downloadFile, getFileMetadata, writeSound, writeProject }),
    [listFiles, downloadFile, getFileMetadata, writeSound, writeProject],
  );
  const device: SetsDevice | null = connected
    ? {
        connection,
        serial: state.currentDevice?.serial ?? null,
        model,
        runDeviceJob: api.runDeviceJob,
      }
    : null;

  const reloadLibrary = useCallback(async () => {
    try {
      const left: string[] = [];
      setProjects(
        (await listProjects(undefined, true, {
          onDamaged: (damage) => left.push(damage.message),
        })) as LibraryProjectMetadata[],
      );
      setDamaged(left);
    } catch (error) {
      sessionLog('error', `[useProjectSets] Library list failed: ${String(error)}`);
      // without the list every member would read "(missing)": say what failed instead
      setProjects((current) => current ?? []);
      setLibraryError(true);
    }
  }, []);
  useEffect(() => {
    // the first read of the library's records; its state change lands after the await
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void reloadLibrary();
  }, [reloadLibrary]);

  const sets = useProjectSets({
    device,
    reloadLibrary,
    fullDeviceBackup: fullDeviceBackup ?? undefined,
    isDesktop: isNativeHost(),
  });

  const pickedFromLink = useRef(false);
  const { loaded, sets: list, select } = sets;
  useEffect(() => {
    if (pickedFromLink.current || !loaded || !wanted) return;
    if (list.some((s) => s.id === wanted)) {
      pickedFromLink.current = true;
      select(wanted);
    }
  }, [loaded, list, wanted, select]);

  const byId = useMemo(() => new Map((projects ?? []).map((p) => [p.id, p])), [projects]);
  if (!projects) {
    return (
      <Group justify="center" p="xl">
        <Loader aria-label="Loading the project library" />
      </Group>
    );
  }
  const notices = (libraryError || damaged.length > 0) && (
    <>
      {libraryError && (
        <Alert color="red" title="Error">
          Failed to load projects. Please try again.
        </Alert>
      )}
      {damaged.length > 0 && (
        <WarningAlert title="Damaged Library Records">
          {damaged.slice(0, 5).join(' ')}
          {damaged.length > 5 ? ` And ${damaged.length - 5} more.` : ''}
        </WarningAlert>
      )}
    </>
  );
  return (
    <ProjectSetsView
      state={sets}
      projects={byId}
      connected={connected}
      connectedModel={model}
      isDesktop={isNativeHost()}
      notices={notices}
    />
  );
}
