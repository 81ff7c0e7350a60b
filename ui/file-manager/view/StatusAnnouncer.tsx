// Tells assistive technology what the page is busy with, in one polite live region.
import { VisuallyHidden } from '@mantine/core';
import { waitingText } from '../../device';

export function pageStatusText(status: {
  syncing: boolean;
  loadingMetadata: boolean;
  upload: { current: number; total: number; waitingFor?: string } | null;
  openingInEditor: boolean;
  download: { current: number; total: number } | null;
}): string {
  if (status.syncing) return 'Caching device files';
  if (status.upload?.waitingFor) return waitingText(status.upload.waitingFor);
  if (status.upload) return `Uploading file ${status.upload.current} of ${status.upload.total}`;
  if (status.openingInEditor) return 'Downloading sample for editing';
  if (status.download)
    return `Downloading file ${status.download.current} of ${status.download.total}`;
  if (status.loadingMetadata) return 'Loading metadata';
  return '';
}

export function StatusAnnouncer({ text }: { text: string }) {
  return (
    <VisuallyHidden role="status" aria-live="polite">
      {text}
    </VisuallyHidden>
  );
}
