// The header's status: caching and metadata badges, upload and download progress with the
// upload's cancel (or what the upload waits for), the optimise pass, and the selection's count with its two buttons.
import { Badge, Button, Group } from '@mantine/core';
import { waitingText } from '../../device';
import {
  FILE_MANAGER_HELP as HELP,
  downloadProgressHelp,
  selectionHelp,
  uploadProgressHelp,
  uploadWaitHelp,
} from './fileManagerHelp';
import { Hover } from './PageOptions';

export interface PageStatusBarProps {
  syncing: boolean;
  loadingMetadata: boolean;
  upload: { current: number; total: number; cancellable: boolean; waitingFor?: string } | null;
  onCancelUpload: () => void;
  download: { current: number; total: number } | null;
  openingInEditor: boolean;
  /** How far the sound being opened in the editor has downloaded, when known. */
  openingPercent: number | null;
  optimising: number | null;
  selectedCount: number;
  /** "Select all on device" is offered (occupied slots exist on a real device). */
  canSelectAll: boolean;
  onSelectAll: () => void;
  onClear: () => void;
}

export function PageStatusBar(props: PageStatusBarProps) {
  const { upload, download } = props;
  return (
    <Group gap="xs" wrap="wrap">
      {props.syncing && (
        <Hover entry={HELP.caching}>
          <Badge variant="light">Caching</Badge>
        </Hover>
      )}
      {props.loadingMetadata && !props.syncing && !upload && (
        <Hover entry={HELP.metadata}>
          <Badge variant="light" color="gray">
            Loading metadata...
          </Badge>
        </Hover>
      )}
      {upload && (
        <>
          {upload.waitingFor ? (
            <Hover entry={uploadWaitHelp(upload.waitingFor)}>
              <Badge variant="light" color="yellow">
                {waitingText(upload.waitingFor)}
              </Badge>
            </Hover>
          ) : (
            <Hover entry={uploadProgressHelp(upload.current, upload.total)}>
              <Badge variant="light" color="blue">
                Uploading {upload.current}/{upload.total}
              </Badge>
            </Hover>
          )}
          {upload.cancellable && (
            <Hover entry={HELP.cancelUpload}>
              <Button
                size="compact-xs"
                color="red"
                variant="light"
                aria-label="Cancel upload"
                onClick={props.onCancelUpload}
              >
                Cancel
              </Button>
            </Hover>
          )}
        </>
      )}
      {(props.openingInEditor || download) && (
        <Hover entry={downloadProgressHelp(props.openingInEditor ? null : download)}>
          <Badge variant="light">
            {props.openingInEditor || !download
              ? props.openingPercent !== null
                ? `Downloading sample ${props.openingPercent}%`
                : 'Downloading sample...'
              : `Downloading ${download.current}/${download.total}`}
          </Badge>
        </Hover>
      )}
      {props.optimising !== null && (
        <Badge variant="light" color="grape">
          Optimising slot {props.optimising}
        </Badge>
      )}
      {props.selectedCount > 0 && (
        <Hover entry={selectionHelp(props.selectedCount)}>
          <Badge variant="light" color="blue">
            {props.selectedCount} selected
          </Badge>
        </Hover>
      )}
      {props.canSelectAll && (
        <Hover entry={HELP.selectAllOnDevice}>
          <Button size="xs" variant="default" onClick={props.onSelectAll}>
            Select all on device
          </Button>
        </Hover>
      )}
      {props.selectedCount > 0 && (
        <Hover entry={HELP.clear}>
          <Button size="xs" variant="subtle" onClick={props.onClear}>
            Clear
          </Button>
        </Hover>
      )}
    </Group>
  );
}
