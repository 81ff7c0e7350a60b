// The notice every tool shows for the files it left out of an addition: each name with its
// reason, what to do about them, and a way to dismiss it.
import { Button, Group, List, Stack, Text } from '@mantine/core';
import { WarningAlert } from './WarningAlert';

/** One file left out, with the sentence that says why. */
export interface NotAddedFile {
  filename: string;
  reason: string;
}

export function filesNotAddedTitle(count: number): string {
  return count === 1 ? '1 file could not be added' : `${count} files could not be added`;
}

export function FilesNotAddedNotice(props: {
  files: readonly NotAddedFile[];
  onDismiss(): void;
  /** What the user can do; the default suits files that would not decode. */
  advice?: string;
}) {
  const { files } = props;
  if (files.length === 0) return null;
  return (
    <WarningAlert title={filesNotAddedTitle(files.length)}>
      <Stack gap="xs">
        <List size="sm" spacing={2}>
          {files.map((f, i) => (
            <List.Item key={`${i}-${f.filename}`}>
              <Text span fw={600} size="sm">
                {f.filename}
              </Text>
              : {f.reason}
            </List.Item>
          ))}
        </List>
        <Text size="sm">
          {props.advice ??
            'Check that these files play in another program, or save them again as WAV or AIFF, then add them again.'}
        </Text>
        <Group>
          <Button size="xs" variant="default" onClick={props.onDismiss}>
            Dismiss
          </Button>
        </Group>
      </Stack>
    </WarningAlert>
  );
}
