// The "/project-viewer" page: one project from a device slot or from the library, loaded
// with its samples, remembered for the run, and saved to the library on request.
import { Alert, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import {
  appAnalytics,
  errorText,
  projectLibraryRoute,
  projectViewerRoute,
  SaveProjectToLibraryDialog,
  saveProjectDialog,
  sessionLog,
  useLatest,
  useNarrowLayout,
} from '../../core';
import { resolveDeviceModel, useDeviceConnection, type DeviceModelId } from '../../device';
import { pullProjectFromDevice } from '../../library';
import { READ_ONLY_WRITES, type ProjectDeviceConnection } from '../../project-codec';
import { ProjectView } from './ProjectView';
import { useViewerLoads } from './useViewerLoads';
import { viewerMemory } from './viewerMemory';
import { NoticeList, ViewerHeader, ViewerLoading, ViewerNoDevice } from './ViewerPageParts';
import { deviceLoadPlan, viewerShown } from './viewerShown';

const TAG = '[ProjectViewerView]';

export function ProjectViewerView() {
  const canSave = saveProjectDialog.offered() !== null;
  const [params] = useSearchParams();
  const libraryId = projectViewerRoute.param(params, 'libraryProjectId');
  const navigate = useNavigate();
  const narrow = useNarrowLayout();
  const api = useDeviceConnection();
  const apiRef = useLatest(api);
  // The demo device holds no projects: the page treats it as no device and says so.
  const demo = api.state.isMockMode;
  const libraryPage = projectLibraryRoute.to();
  const connected = api.state.isConnected && !demo;
  const serial = connected ? (api.state.currentDevice?.serial ?? null) : null;
  const product = api.state.currentDevice?.product || 'EP device';
  const [slot, setSlot] = useState(() => viewerMemory.device()?.slot ?? '01');
  const [saveOpen, setSaveOpen] = useState(false);
  const [saving, setSaving] = useState(false);

  const connection = useMemo<ProjectDeviceConnection>(
    () => ({
      listFiles: (node) => apiRef.current.listFiles(node),
      downloadFile: (node, onProgress) => apiRef.current.downloadFile(node, onProgress),
      getFileMetadata: (node) => apiRef.current.getFileMetadata(node),
      // pulls and views never write to the device
      ...READ_ONLY_WRITES,
    }),
    [apiRef],
  );
  const deviceNow = useCallback(() => {
    const now = apiRef.current.state;
    return {
      connected: now.isConnected && !now.isMockMode,
      serial: now.currentDevice?.serial ?? null,
    };
  }, [apiRef]);
  const loads = useViewerLoads(connection, deviceNow);
  const { loadFromDevice, loadFromLibrary, dropPending } = loads;

  // Library mode loads once per id; connecting a device later does not reload it.
  useEffect(() => {
    if (!libraryId || viewerMemory.library()?.id === libraryId) return;
    // the load shows its overlay at once; it is the page's sync with the stored library
    void loadFromLibrary(libraryId);
  }, [libraryId, loadFromLibrary]);

  // Device mode: show the remembered slot or load it when a device is (or becomes) connected.
  useEffect(() => {
    if (libraryId) return;
    const plan = deviceLoadPlan(libraryId, connected, slot, serial, viewerMemory.device());
    if (plan.forget) viewerMemory.forgetDevice();
    // whatever was still loading belongs to a source that is no longer shown
    if (!plan.load) dropPending();
    else void loadFromDevice(slot);
  }, [libraryId, connected, serial, slot, loadFromDevice, dropPending]);

  const shown = viewerShown({
    libraryId,
    connected,
    slot,
    serial,
    product,
    project: loads.project,
    error: loads.error,
    loading: loads.loading,
    libraryName: loads.libraryName,
    libraryNotices: loads.libraryNotices,
    remembered: { device: viewerMemory.device(), library: viewerMemory.library() },
  });
  const current = shown.project;

  const save = async (name: string, tags: string[]) => {
    if (!apiRef.current.state.isConnected || apiRef.current.state.isMockMode || !current) {
      loads.setError('Cannot save: device not connected or no project loaded');
      return;
    }
    setSaving(true);
    try {
      const model = resolveDeviceModel(product) as DeviceModelId | null;
      await pullProjectFromDevice(slot, { name, tags }, connection, serial, model);
      setSaveOpen(false);
      void appAnalytics.trackProjectSavedToLibrary();
      notifications.show({
        color: 'green',
        title: 'Saved to library',
        message: `"${name}" is now in your project library.`,
      });
    } catch (failure) {
      sessionLog('error', `${TAG} Failed to save project: ${String(failure)}`);
      loads.setError(errorText(failure, 'Failed to save project to library'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Stack gap="md" p="md" pos="relative">
      <ViewerHeader
        fromLibrary={!!libraryId}
        connected={connected}
        narrow={narrow}
        slot={slot}
        loading={loads.loading}
        loaded={!!loads.project}
        onSlot={(value) => {
          loads.clear();
          setSlot(value);
        }}
        onLoad={() => void loadFromDevice(slot)}
      />
      {libraryId ? (
        shown.libraryName && (
          <Text size="sm">
            Viewing "{shown.libraryName}" from your local library (no device required)
          </Text>
        )
      ) : connected ? (
        <Text size="sm">View {product} projects from your connected device</Text>
      ) : (
        <ViewerNoDevice
          demo={demo}
          onOpenLibrary={libraryPage ? () => void navigate(libraryPage) : null}
        />
      )}
      {shown.error && (
        <Alert color="red" title="Error" data-testid="viewer-error">
          {shown.error}
        </Alert>
      )}
      {libraryId && current && shown.libraryNotices.length > 0 && (
        <NoticeList
          title="About This Copy"
          texts={shown.libraryNotices}
          testId="viewer-library-notices"
        />
      )}
      {!libraryId && connected && loads.project && loads.unreadSounds.length > 0 && (
        <NoticeList
          title="Some sounds could not be read"
          texts={loads.unreadSounds}
          testId="viewer-unread"
        />
      )}
      <div style={{ position: 'relative' }}>
        <ViewerLoading visible={shown.loading} message={loads.message} progress={loads.progress} />
        {current ? (
          <ProjectView
            key={`${libraryId ?? slot}`}
            project={current}
            onSave={!libraryId && canSave ? () => setSaveOpen(true) : null}
            modelName={shown.modelName}
          />
        ) : (
          // Nothing is loaded: no made-up project, tempo or groups, and nothing to export.
          shown.sourceShown && (
            <Text size="sm" c="dimmed" mih={120} data-testid="viewer-empty">
              {shown.emptyText}
            </Text>
          )
        )}
      </div>
      {canSave && (
        <SaveProjectToLibraryDialog
          opened={saveOpen}
          saving={saving}
          defaultName={current?.name || `Project ${slot}`}
          onClose={() => setSaveOpen(false)}
          onSave={(name, tags) => void save(name, tags)}
        />
      )}
    </Stack>
  );
}
