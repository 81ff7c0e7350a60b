// Every device sample as a WAV file in one ZIP, for other audio software.
import {
  createSamplesExport,
  formatFileSize,
  generateSamplesExportFilename,
} from '../archive/backupArchive';
import type { BackupSampleInput } from '../archive/backupTypes';
import {
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from './backupConnection';
import { listDeviceSamples } from './deviceBackups';
import { readDeviceSample } from './readDeviceSample';

export async function exportAllSamples(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<{ blob: Blob; filename: string; sampleCount: number }> {
  const report = onProgress ?? (() => undefined);
  report({ phase: 'preparing', message: 'Scanning device samples...' });
  const files = await listDeviceSamples(device, connection, control, 'ExportSamples');
  const totalBytes = files.reduce((sum, f) => sum + f.entry.size, 0);
  report({
    phase: 'downloading',
    message: `Preparing ${files.length} samples...`,
    currentItem: 0,
    totalItems: files.length,
    bytesProcessed: 0,
    totalBytes,
  });
  const samples: BackupSampleInput[] = [];
  let bytes = 0;
  for (const [index, { slot, entry }] of files.entries()) {
    samples.push(
      await readDeviceSample(
        connection,
        device.serial,
        slot,
        entry,
        control,
        (message) =>
          report({
            phase: 'downloading',
            message,
            currentItem: index + 1,
            totalItems: files.length,
            bytesProcessed: bytes,
            totalBytes,
          }),
        true,
      ),
    );
    bytes += entry.size;
  }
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
