// Every device sample as a WAV file in one ZIP, for other audio software.
import {
  createSamplesExport,
  formatFileSize,
  generateSamplesExportFilename,
} from '../../project-codec';
import {
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from './backupConnection';
import { listDeviceSamples } from './deviceBackups';
import { readSamplesWithProgress } from './readDeviceSample';

export async function exportAllSamples(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<{ blob: Blob; filename: string; sampleCount: number }> {
  const report = onProgress ?? (() => undefined);
  report({ phase: 'preparing', message: 'Scanning device samples...' });
  const files = await listDeviceSamples(device, connection, control, 'ExportSamples');
  const samples = await readSamplesWithProgress(connection, device.serial, files, control, report, {
    prefix: '',
    alwaysSayDownloading: true,
  });
  report({ phase: 'archiving', message: 'Creating sample export...' });
  stopIfCancelled(control);
  const blob = await createSamplesExport({
    samples,
    onProgress: (percent) =>
      report({
        phase: 'archiving',
        message: 'Creating sample export...',
        currentItem: Math.round(percent),
        totalItems: 100,
      }),
  });
  report({
    phase: 'complete',
    message: `Export complete: ${samples.length} samples (${formatFileSize(blob.size)})`,
  });
  return {
    blob,
    filename: generateSamplesExportFilename(device.model, device.serial),
    sampleCount: samples.length,
  };
}
