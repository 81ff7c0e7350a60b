// "Save to Library" on the project tabs of Device Backup: one device project, or every
// non-empty one, pulled into the project library.
import { Button } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { sessionLog } from '../../core';
import { resolveDeviceModel, useDeviceConnection } from '../../device';
import {
  pullAllProjectsFromDevice,
  pullProjectFromDevice,
  SaveProjectToLibraryModal,
} from '../../projects';
import { connectionOf } from '../provider/BackupProvider';

const close = { closeButtonProps: { 'aria-label': 'Close notification' } };
const messageOf = (error: unknown, fallback: string) =>
  (error instanceof Error && error.message) || fallback;

/** The summary of pulling every project, and whether it is a warning. */
export function savedAllText(saved: number, failed: number): { text: string; warn: boolean } {
  let text =
    saved > 0
      ? `${saved} ${saved === 1 ? 'project' : 'projects'} saved to library.`
      : 'No projects were saved.' + (failed === 0 ? ' No non-empty projects found on device.' : '');
  if (failed > 0) text += `  ${failed} ${failed === 1 ? 'slot' : 'slots'} could not be saved.`;
  return { text, warn: failed > 0 || saved === 0 };
}

export function SaveToLibrary({
  mode,
  projectId,
  disabled,
  onBusy,
}: {
  mode: 'project' | 'projects';
  projectId: string;
  disabled: boolean;
  onBusy: (busy: boolean) => void;
}) {
  const device = useDeviceConnection();
  const [saving, setSaving] = useState(false);
  const [open, setOpen] = useState(false);
  const current = device.state.currentDevice;
  const serial = current?.serial ?? null;
  const model = resolveDeviceModel(current?.product ?? '') ?? null;

  const run = async (work: () => Promise<void>) => {
    setSaving(true);
    onBusy(true);
    try {
      await work();
    } finally {
      setSaving(false);
      onBusy(false);
    }
  };

  const saveOne = (name: string, tags: string[]) =>
    run(async () => {
      setOpen(false);
      try {
        await pullProjectFromDevice(projectId, { name, tags }, connectionOf(device), serial, model);
        notifications.show({
          ...close,
          color: 'green',
          title: 'Saved to Library',
          message: `Project P${projectId} saved as "${name}"`,
        });
      } catch (error) {
        sessionLog('error', `[Backup] Save to library failed: ${messageOf(error, '')}`);
        notifications.show({
          ...close,
          color: 'red',
          title: 'Save Failed',
          message: messageOf(error, 'Failed to save project to library'),
        });
      }
    });

  const saveAll = () =>
    run(async () => {
      try {
        const result = await pullAllProjectsFromDevice(
          connectionOf(device),
          serial,
          () => undefined,
          model,
        );
        const { text, warn } = savedAllText(result.saved.length, result.failedSlots.length);
        notifications.show({
          ...close,
          color: warn ? 'yellow' : 'green',
          title: 'Saved to Library',
          message: text,
        });
      } catch (error) {
        notifications.show({
          ...close,
          color: 'red',
          title: 'Save Failed',
          message: messageOf(error, 'Failed to save projects to library'),
        });
      }
    });

  return (
    <>
      <Button
        variant="default"
        disabled={disabled}
        loading={saving}
        onClick={() => {
          if (mode === 'projects') return void saveAll();
          setOpen(true);
        }}
      >
        Save to Library
      </Button>
      <SaveProjectToLibraryModal
        opened={open}
        onClose={() => setOpen(false)}
        defaultName={`Project ${projectId}`}
        saving={saving}
        onSave={(name, tags) => void saveOne(name, tags)}
      />
    </>
  );
}
