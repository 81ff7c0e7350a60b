// The file manager page's header: its title with the status of what runs (caching, reading
// details, an upload, a download, opening in the editor) and the selection's count, the demo
// device's notice, and the same status said to screen readers; and the page without a device.
import { Alert, Group, Stack, Title } from '@mantine/core';
import { CONNECT_TO_GET_STARTED, NO_DEVICE_TITLE } from '../../device';
import { FILE_MANAGER_HELP } from './fileManagerHelp';
import { Hover } from './PageOptions';
import { PageStatusBar } from './PageStatusBar';
import type { FileManagerPageModel } from './pageModel';
import { pageStatusText, StatusAnnouncer } from './StatusAnnouncer';

/** The page while no device is connected. */
export function FileManagerNoDevice() {
  return (
    <Stack p="md">
      <Title order={1} size="h2">
        File Manager
      </Title>
      <Hover entry={FILE_MANAGER_HELP.noDevice}>
        <Alert color="blue" title={NO_DEVICE_TITLE}>
          {CONNECT_TO_GET_STARTED}
        </Alert>
      </Hover>
    </Stack>
  );
}

/** The title and status line, the demo device's notice and the spoken status. */
export function FileManagerHeader({ model }: { model: FileManagerPageModel }) {
  const { fm, ws, slotMap, demo, selected, setSelected, setSelectMode, actions, uploads } = model;
  return (
    <>
      <Group justify="space-between" wrap="wrap">
        <Title order={1} size="h2">
          File Manager
        </Title>
        <PageStatusBar
          syncing={fm.isSyncing}
          loadingMetadata={fm.isLoadingMetadata}
          upload={ws.upload ? { ...ws.upload, cancellable: !!ws.upload.cancellable } : null}
          onCancelUpload={uploads.cancelUploadQueue}
          download={fm.download}
          openingInEditor={actions.editorOpening !== null}
          openingPercent={actions.editorPercent}
          optimising={ws.optimising}
          selectedCount={selected.size}
          canSelectAll={slotMap.size > 0 && !demo}
          onSelectAll={() => {
            setSelected(new Set(slotMap.keys()));
            setSelectMode(true);
          }}
          onClear={() => setSelected(new Set())}
        />
      </Group>
      {demo && (
        <Alert color="violet" title="Demo device" data-testid="file-manager-demo">
          These are the sounds of a simulated device for tours and demonstrations. Nothing here is
          read from or written to real hardware, so playing, downloading and changing slots are off.
          Connect your device over USB to manage its sounds.
        </Alert>
      )}
      <StatusAnnouncer
        text={pageStatusText({
          syncing: fm.isSyncing,
          loadingMetadata: fm.isLoadingMetadata,
          upload: ws.upload,
          openingInEditor: actions.editorOpening !== null,
          download: fm.download,
        })}
      />
    </>
  );
}
