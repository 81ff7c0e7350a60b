// The "/project-library" route: joins the list, the actions and the connected device, and
// offers opening a project in the viewer.
import { useCallback, useMemo } from 'react';
import { useNavigate } from 'react-router';
import { projectViewerRoute, useLatest } from '../../core';
import {
  ANSWER_AWAITED,
  DEMO_DEVICE_NO_PROJECTS,
  DEVICE_NOT_CONNECTED,
  resolveDeviceModel,
  useDeviceConnection,
} from '../../device';
import { holdProjectDevice, projectConnectionOf } from '../../project-codec';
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
  const actions = useProjectLibraryActions(list, (to) => void navigate(to));
  const state = api.state;
  // The demo device holds no projects: nothing to pull from it, and the page says so.
  const connected = state.isConnected && !!state.currentDevice && !state.isMockMode;
  const serial = state.currentDevice?.serial ?? null;
  const model = resolveDeviceModel(state.currentDevice?.product ?? '') ?? null;

  const { listFiles, downloadFile, getFileMetadata, writeSound, writeProject } = api;
  const connection = useMemo(
    () =>
      projectConnectionOf({ listFiles, downloadFile, getFileMetadata, writeSound, writeProject }),
    [listFiles, downloadFile, getFileMetadata, writeSound, writeProject],
  );
  const device: LibraryDevice | null = connected ? { connection, serial, model } : null;

  const onPush = useCallback<PushAction>(
    async (projectId, slot, onProgress, confirmSounds) => {
      const current = apiRef.current.state;
      if (current.isMockMode)
        throw new Error('Pushing to device is unavailable in mock device mode');
      if (!current.isConnected || !current.currentDevice) throw new Error(DEVICE_NOT_CONNECTED);
      const device = current.currentDevice;
      // the push holds the device: nothing else writes between its checks and its last byte
      const result = await holdProjectDevice(
        apiRef.current.runDeviceJob,
        'the project push',
        (held, job) =>
          pushProjectToDevice(
            projectId,
            slot,
            held,
            (percent) => {
              onProgress(percent);
              job.report({
                message: 'Writing the project to the device...',
                done: percent,
                total: 100,
              });
            },
            {
              targetModel: resolveDeviceModel(device.product ?? '') ?? null,
              deviceSerial: device.serial ?? null,
              confirmSounds: (check) => {
                job.report(ANSWER_AWAITED);
                return confirmSounds(check);
              },
            },
          ),
      );
      return { warning: pushWarningNotice(result) };
    },
    [apiRef],
  );

  return (
    <ProjectLibraryView
      list={list}
      actions={actions}
      device={device}
      deviceNote={state.isMockMode ? DEMO_DEVICE_NO_PROJECTS : null}
      conversionDevice={connected ? api : null}
      onPush={onPush}
      onView={
        projectViewerRoute.offered()
          ? (id) => void navigate(projectViewerRoute.to({ libraryProjectId: id })!)
          : undefined
      }
    />
  );
}
