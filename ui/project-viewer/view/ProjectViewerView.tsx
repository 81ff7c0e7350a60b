// The "/project-viewer" page: one project from a device slot or from the library, loaded
// with its samples, remembered for the run, and saved to the library on request.
import {
  Alert,
  Badge,
  Button,
  Group,
  LoadingOverlay,
  Progress,
  Select,
  Stack,
  Text,
  Title,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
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
  WarningAlert,
} from '../../core';
import {
  DEMO_DEVICE_NO_PROJECTS,
  DEMO_DEVICE_TITLE,
  resolveDeviceModel,
  useDeviceConnection,
  type DeviceModelId,
  connectOverUsb,
  DEVICE_NOT_CONNECTED,
  NO_DEVICE_TITLE,
} from '../../device';
import { pullProjectFromDevice } from '../../library';
import {
  READ_ONLY_WRITES,
  type ProjectDeviceConnection,
  type ProjectModel,
} from '../../project-codec';
import { ProjectView } from './ProjectView';
import {
  StaleLoad,
  libraryLoadNotices,
  loadDeviceProject,
  loadLibraryProject,
} from './projectLoading';
import { viewerMemory } from './viewerMemory';

const SLOTS = Array.from({ length: 9 }, (_, i) => String(i + 1).padStart(2, '0'));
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
  const [project, setProject] = useState<ProjectModel | null>(null);
  const [libraryName, setLibraryName] = useState('');
  const [loading, setLoading] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [progress, setProgress] = useState<{ current: number; total: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [unreadSounds, setUnreadSounds] = useState<string[]>([]);
  const [libraryNotices, setLibraryNotices] = useState<string[]>([]);
  const [saveOpen, setSaveOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const generation = useRef(0);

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

  const loadFromDevice = useCallback(
    async (which: string) => {
      const mine = ++generation.current;
      const isCurrent = () => generation.current === mine;
      const now = apiRef.current.state;
      if (!now.isConnected || now.isMockMode) {
        setError(`${DEVICE_NOT_CONNECTED}. Please connect your EP device.`);
        return;
      }
      setProject(null);
      setError(null);
      setUnreadSounds([]);
      setLoading(true);
      setProgress(null);
      const deviceSerial = apiRef.current.state.currentDevice?.serial ?? null;
      try {
        const loaded = await loadDeviceProject(
          which,
          connection,
          deviceSerial,
          {
            message: (text) => isCurrent() && setMessage(text),
            progress: (current, total) => isCurrent() && setProgress({ current, total }),
          },
          isCurrent,
        );
        if (!isCurrent()) return;
        viewerMemory.rememberDevice(which, loaded.project, deviceSerial);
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
    [apiRef, connection],
  );

  const loadFromLibrary = useCallback(
    async (id: string) => {
      const mine = ++generation.current;
      const isCurrent = () => generation.current === mine;
      setProject(null);
      setError(null);
      setLibraryNotices([]);
      setLoading(true);
      try {
        const now = apiRef.current.state;
        const device = now.isConnected && !now.isMockMode ? connection : null;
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
    [apiRef, connection],
  );

  // What a return to the page shows without loading: the remembered project of this source.
  const rememberedLibrary =
    libraryId && viewerMemory.library()?.id === libraryId ? viewerMemory.library() : null;
  const rememberedDevice = viewerMemory.device();
  const deviceMemoryFits =
    !libraryId &&
    connected &&
    rememberedDevice?.slot === slot &&
    rememberedDevice.serial === serial;

  // Library mode loads once per id; connecting a device later does not reload it.
  useEffect(() => {
    if (!libraryId || viewerMemory.library()?.id === libraryId) return;
    // the load shows its overlay at once; it is the page's sync with the stored library
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void loadFromLibrary(libraryId);
  }, [libraryId, loadFromLibrary]);

  // Device mode: show the remembered slot or load it when a device is (or becomes) connected.
  useEffect(() => {
    if (libraryId) return;
    const remembered = viewerMemory.device();
    if (remembered && remembered.serial !== serial) viewerMemory.forgetDevice();
    const kept = viewerMemory.device();
    if (!connected || (kept && kept.slot === slot && kept.serial === serial)) {
      // whatever was still loading belongs to a source that is no longer shown
      generation.current++;
      return;
    }
    void loadFromDevice(slot);
  }, [libraryId, connected, serial, slot, loadFromDevice]);

  const save = async (name: string, tags: string[]) => {
    if (!apiRef.current.state.isConnected || apiRef.current.state.isMockMode || !current) {
      setError('Cannot save: device not connected or no project loaded');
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
      setError(errorText(failure, 'Failed to save project to library'));
    } finally {
      setSaving(false);
    }
  };

  const sourceShown = !!libraryId || connected;
  const current = !sourceShown
    ? null
    : (project ??
      (rememberedLibrary?.project || null) ??
      (deviceMemoryFits ? (rememberedDevice?.project ?? null) : null));
  const shownError = sourceShown ? error : null;
  const shownLoading = sourceShown && loading;
  const shownName = rememberedLibrary && !project ? rememberedLibrary.name : libraryName;
  const shownNotices = rememberedLibrary && !project ? rememberedLibrary.notices : libraryNotices;
  const modelName = libraryId ? (connected ? product : 'EP Project') : product;
  return (
    <Stack gap="md" p="md" pos="relative">
      <Group justify="space-between" wrap="wrap">
        <Group gap="sm">
          <Title order={1} size="h2">
            Project Viewer
          </Title>
          {libraryId ? (
            <Badge>{narrow ? 'Library' : 'Viewing from Library'}</Badge>
          ) : (
            connected && <Badge>{narrow ? `P${slot}` : `Viewing from Device P${slot}`}</Badge>
          )}
        </Group>
        {!libraryId && connected && (
          <Group gap="sm" align="flex-end" data-tour="project-viewer.load">
            <Select
              label="Project Slot"
              data={SLOTS.map((s) => ({ value: s, label: `Project ${s}` }))}
              value={slot}
              allowDeselect={false}
              onChange={(value) => {
                if (!value || value === slot) return;
                setProject(null);
                setError(null);
                setSlot(value);
              }}
              w={160}
            />
            <Button
              onClick={() => void loadFromDevice(slot)}
              loading={loading}
              disabled={!connected}
            >
              {project ? 'Reload' : 'Load'}
            </Button>
          </Group>
        )}
      </Group>
      {libraryId ? (
        shownName && (
          <Text size="sm">Viewing "{shownName}" from your local library (no device required)</Text>
        )
      ) : connected ? (
        <Text size="sm">View {product} projects from your connected device</Text>
      ) : (
        <Alert
          title={demo ? DEMO_DEVICE_TITLE : NO_DEVICE_TITLE}
          color="blue"
          data-tour="project-viewer.load"
          data-testid="viewer-no-device"
        >
          <Stack gap="xs" align="flex-start">
            <Text size="sm">
              {demo
                ? DEMO_DEVICE_NO_PROJECTS
                : connectOverUsb(
                    'to get started, or load a project from your library to preview without a device.',
                  )}
            </Text>
            {libraryPage && (
              <Button variant="light" onClick={() => void navigate(libraryPage)}>
                Load from Library
              </Button>
            )}
          </Stack>
        </Alert>
      )}
      {shownError && (
        <Alert color="red" title="Error" data-testid="viewer-error">
          {shownError}
        </Alert>
      )}
      {libraryId && current && shownNotices.length > 0 && (
        <NoticeList title="About This Copy" texts={shownNotices} testId="viewer-library-notices" />
      )}
      {!libraryId && connected && project && unreadSounds.length > 0 && (
        <NoticeList
          title="Some sounds could not be read"
          texts={unreadSounds}
          testId="viewer-unread"
        />
      )}
      <div style={{ position: 'relative' }}>
        <LoadingOverlay
          visible={shownLoading}
          overlayProps={{ blur: 1 }}
          loaderProps={{
            children: (
              <Stack align="center" gap={6} data-testid="viewer-loading">
                <Text size="sm" fw={600}>
                  {message ?? 'Loading…'}
                  {progress && ` (${progress.current}/${progress.total})`}
                </Text>
                {progress && (
                  <Progress
                    value={(progress.current / progress.total) * 100}
                    w={240}
                    aria-label="Download progress"
                  />
                )}
              </Stack>
            ),
          }}
        />
        {current ? (
          <ProjectView
            key={`${libraryId ?? slot}`}
            project={current}
            onSave={!libraryId && canSave ? () => setSaveOpen(true) : null}
            modelName={modelName}
          />
        ) : (
          // Nothing is loaded: no made-up project, tempo or groups, and nothing to export.
          sourceShown && (
            <Text size="sm" c="dimmed" mih={120} data-testid="viewer-empty">
              {shownLoading
                ? ' '
                : libraryId
                  ? 'This library project could not be shown.'
                  : `No project is loaded from slot ${slot}. Choose a slot and press Load.`}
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

/** A warning with one line per text. */
function NoticeList({ title, texts, testId }: { title: string; texts: string[]; testId: string }) {
  return (
    <WarningAlert title={title}>
      <Stack gap={4} data-testid={testId}>
        {texts.map((text) => (
          <Text key={text} size="sm">
            {text}
          </Text>
        ))}
      </Stack>
    </WarningAlert>
  );
}
