// The "/project-library" route: joins the list, the actions and the connected device, and
// offers opening a project in the viewer.
import { notifications } from '@mantine/notifications';
import { useCallback, useMemo } from 'react';
import { useNavigate } from 'react-router';
import { useLatest } from '../../core';
import { DEMO_DEVICE_NO_PROJECTS, resolveDeviceModel, useDeviceConnection } from '../../device';
import type { ProjectDeviceConnection } from '../device/projectDeviceConnection';
import { pushProjectToDevice, pushWarningNotice } from '../device/pushProject';
import { ProjectLibraryView } from './ProjectLibraryView';
import type { PushAction } from './PushProjectModal';
import { useProjectLibrary } from './useProjectLibrary';
import { useProjectLibraryActions, type LibraryDevice } from './useProjectLibraryActions';

export function ProjectLibraryPage() {
  const navigate = useNavigate();
  const api = useDeviceConnection();
  const apiRef = useLatest(api);
  const list = useProjectLibrary();
  const actions = useProjectLibraryActions(list, navigate);
  const state = api.state;
  // The demo device holds no projects: nothing to pull from it, and the page says so.
  const connected = state.isConnected && !!state.currentDevice && !state.isMockMode;
  const serial = state.currentDevice?.serial ?? null;
  const model = resolveDeviceModel(state.currentDevice?.product ?? '') ?? null;

  const connection = useMemo<ProjectDeviceConnection>(
    () => ({
      listFiles: (node) => apiRef.current.listFiles(node),
      downloadFile: (node, onProgress) => apiRef.current.downloadFile(node, onProgress),
      getFileMetadata: (node) => apiRef.current.getFileMetadata(node),
      uploadRawFile: (...args) => apiRef.current.uploadRawFile(...args),
    }),
    [apiRef],
  );
  const device: LibraryDevice | null = connected ? { connection, serial, model } : null;

  const onPush = useCallback<PushAction>(
    async (projectId, slot, onProgress) => {
      const current = apiRef.current.state;
      if (current.isMockMode)
        throw new Error('Pushing to device is unavailable in mock device mode');
      if (!current.isConnected || !current.currentDevice) throw new Error('Device not connected');
      const result = await pushProjectToDevice(projectId, slot, connection, onProgress, {
        targetModel: resolveDeviceModel(current.currentDevice.product ?? '') ?? null,
        deviceSerial: current.currentDevice.serial ?? null,
      });
      const notice = pushWarningNotice(result);
      if (notice) {
        notifications.show({
          color: 'yellow',
          title: notice.title,
          message: notice.message,
          closeButtonProps: { 'aria-label': 'Close notification' },
        });
      }
    },
    [apiRef, connection],
  );

  return (
    <ProjectLibraryView
      list={list}
      actions={actions}
      device={device}
      deviceNote={state.isMockMode ? DEMO_DEVICE_NO_PROJECTS : null}
      conversionDevice={connected ? api : null}
      onPush={onPush}
      onView={(id) => navigate(`/project-viewer?libraryProjectId=${encodeURIComponent(id)}`)}
    />
  );
}
