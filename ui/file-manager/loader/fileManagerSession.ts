// The one file-manager controller of the run: it outlives the page, so the list loads once
// per connection and a second visit finds its rows at once. It holds the device through the
// connection's write gate and follows the jobs other tools run on it.
import type { RefObject } from 'react';
import { PreviewPlayer, audioContextManager } from '../../audio';
import { getRecycleBinRetentionDays } from '../../core';
import { notifications } from '@mantine/notifications';
import { noDeviceError, onDeviceWrite, type DeviceConnectionApi } from '../../device';
import { SlotWork } from '../operations/SlotWork';
import { FileManagerController, type ComputerPreview } from './FileManagerController';

let device: RefObject<DeviceConnectionApi> | null = null;
let controller: FileManagerController | null = null;
let work: SlotWork | null = null;
let followed: DeviceConnectionApi['writeGate'] | null = null;

export function setFileManagerDevice(api: RefObject<DeviceConnectionApi>): void {
  device = api;
  // the rows follow what other tools' jobs wrote (a restore, a set load, a pack push)
  const gate = api.current?.writeGate ?? null;
  if (gate && gate !== followed) {
    followed = gate;
    gate.onJobEnd((end) => fileManagerController().jobEnded(end));
  }
}

function currentApi(): DeviceConnectionApi {
  if (!device?.current) throw noDeviceError();
  return device.current;
}

function computerPreview(): ComputerPreview {
  const player = new PreviewPlayer(audioContextManager);
  return {
    async play(wav, onEnded) {
      const buffer = await audioContextManager.decodeAudioData(wav);
      await player.play(buffer, { onEnded });
      return buffer.duration;
    },
    stop: () => player.stop(),
  };
}

export function fileManagerController(): FileManagerController {
  if (!controller) {
    const created = new FileManagerController({
      ops: currentApi,
      runDeviceJob: (name, job, options) => currentApi().runDeviceJob(name, job, options),
      deviceRefusal: () => device?.current?.writeGate.refusal() ?? null,
      isConnected: () => !!device?.current?.state.isConnected,
      preview: computerPreview(),
      retentionDays: getRecycleBinRetentionDays,
    });
    onDeviceWrite((write) => {
      if (write.kind === 'project') created.projectsWritten(write.serial);
    });
    controller = created;
  }
  return controller;
}

export function fileManagerSlotWork(): SlotWork {
  work ??= new SlotWork(fileManagerController(), {
    notify: (n) =>
      notifications.show({
        ...(n.id ? { id: n.id } : {}),
        color: n.color,
        title: n.title,
        message: n.message,
        loading: n.loading ?? false,
        withCloseButton: n.closable ?? true,
        autoClose: n.autoClose ?? 5000,
        style: { whiteSpace: 'pre-line' },
      }),
    dismiss: (id) => notifications.hide(id),
  });
  return work;
}
