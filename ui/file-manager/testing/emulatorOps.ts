// Test support: the file manager's device operations over an emulated device session.
import type { EmulatorSession } from '../../device/testing/emulatorSession';
import type { DeviceOps } from '../loader/FileManagerController';

export function opsOf(session: EmulatorSession): DeviceOps {
  const c = session.connection;
  return {
    async listFiles(nodeId = 0) {
      const all = [];
      for (let page = 0; ; page++) {
        const batch = await c.listFiles(nodeId, page);
        if (batch.length === 0) return all;
        all.push(...batch);
      }
    },
    getFileMetadata: (id) => c.getFileMetadata(id),
    downloadFile: (id) => c.downloadFile(id),
    deleteFile: (id) => c.deleteFile(id),
    uploadRawFile: (...args) => c.uploadRawFile(...args),
    uploadFile: (...args) => c.uploadFile(...args),
    setFileMetadata: (id, m) => c.setFileMetadata(id, m),
    playFile: (id) => c.startPlayback(id),
    stopPlayback: (id) => c.stopPlayback(id),
  } as DeviceOps;
}
