// The drop zone: files and folders dropped or picked, audio files only, into the queue.
import { Button, Group, Paper, Stack, Text } from '@mantine/core';
import { forwardRef, useImperativeHandle, useRef, useState, type DragEvent } from 'react';
import { HelpHover, isMobilePlatform } from '../../core';
import { AUDIO_ACCEPT } from '../../audio';
import { collectDroppedFiles, type DropFileEntry } from './dropWalk';

export interface BatchFileImportHandle {
  openFilePicker(): void;
  openFolderPicker(): void;
}

interface Props {
  onFiles(files: File[]): Promise<void>;
  hidden?: boolean;
}

export const BatchFileImport = forwardRef<BatchFileImportHandle, Props>(function BatchFileImport(
  { onFiles, hidden },
  ref,
) {
  const files = useRef<HTMLInputElement>(null);
  const folder = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  const [scanning, setScanning] = useState(false);
  useImperativeHandle(ref, () => ({
    openFilePicker: () => files.current?.click(),
    openFolderPicker: () => folder.current?.click(),
  }));

  const add = async (list: File[], scan: boolean) => {
    if (scan) setScanning(true);
    try {
      await onFiles(list);
    } finally {
      setScanning(false);
    }
  };
  const picked = (input: HTMLInputElement, scan: boolean) => {
    // every picked file goes on (a folder's hidden files aside): the batch names those it
    // cannot take
    const list = Array.from(input.files ?? []).filter((f) => !(scan && f.name.startsWith('.')));
    input.value = '';
    void add(list, scan);
  };
  const drop = async (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    const items = Array.from(event.dataTransfer.items ?? []);
    const entries = items.map(
      (item) => (item.webkitGetAsEntry?.() ?? null) as unknown as DropFileEntry | null,
    );
    const plain = Array.from(event.dataTransfer.files ?? []);
    setScanning(true);
    try {
      await onFiles(await collectDroppedFiles(entries, plain));
    } finally {
      setScanning(false);
    }
  };

  const inputs = (
    <>
      <input
        ref={files}
        type="file"
        multiple
        accept={AUDIO_ACCEPT}
        hidden
        aria-label="Choose audio files"
        onChange={(e) => picked(e.currentTarget, false)}
      />
      <input
        ref={folder}
        type="file"
        hidden
        aria-label="Choose a folder"
        {...({ webkitdirectory: '' } as object)}
        onChange={(e) => picked(e.currentTarget, true)}
      />
    </>
  );
  if (hidden) return inputs;

  const rest = isMobilePlatform ? 'Add audio files' : 'Drop audio files here';
  return (
    <HelpHover
      title="Add Files"
      text="Click to select audio files, or drag and drop files or folders. Automatically scans folders for audio files."
    >
      <Paper
        withBorder
        p="xl"
        data-tour="batch-processor.upload"
        // A region rather than a button: it holds the two picker buttons itself.
        role="region"
        tabIndex={0}
        aria-label="Drop zone for audio files"
        style={{
          borderStyle: 'dashed',
          borderWidth: 2,
          cursor: 'pointer',
          background: dragging ? 'var(--mantine-color-blue-light)' : undefined,
        }}
        onClick={() => files.current?.click()}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            files.current?.click();
          }
        }}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={(e) => void drop(e)}
      >
        {inputs}
        <Stack align="center" gap="xs">
          <Text fw={600}>
            {scanning
              ? 'Scanning for audio files...'
              : dragging
                ? 'Drop files or folders here'
                : rest}
          </Text>
          <Text size="sm" c="dimmed">
            {isMobilePlatform
              ? 'Tap a button below to browse'
              : 'or use the button below to browse'}
          </Text>
          <Group onClick={(e) => e.stopPropagation()}>
            <Button variant="light" onClick={() => files.current?.click()}>
              Choose Files
            </Button>
            {!isMobilePlatform && (
              <HelpHover
                title="Choose Folder"
                text="Browse for a folder to import all audio files from it"
              >
                <Button variant="default" onClick={() => folder.current?.click()}>
                  Choose Folder
                </Button>
              </HelpHover>
            )}
          </Group>
        </Stack>
      </Paper>
    </HelpHover>
  );
});
