// "Save Sample": what will be written, and the three ways out of the editor.
import { Alert, Button, Group, Paper, Stack, Text, Tooltip } from '@mantine/core';
import { useNarrowLayout } from '../../core';
import { useMultisample } from '../state/MultisampleProvider';
import { isListMode } from '../state/initialState';
import { saveSummary } from './screenRules';
import type { useUploadGate } from './useUploadGate';

export function SaveBox({
  gate,
  busy,
  onSave,
  onUpload,
  onUploadToSlot,
}: {
  gate: ReturnType<typeof useUploadGate>;
  busy: boolean;
  onSave(): void;
  onUpload?: () => void;
  onUploadToSlot?: () => void;
}) {
  const { state, currentPlaymode, activeFiles, assignedCount, isOverDurationLimit } =
    useMultisample();
  const narrow = useNarrowLayout();
  const count = isListMode(state.mode) ? assignedCount : activeFiles.length;
  const hasSamples = activeFiles.length > 0;
  const slot = state.deviceOrigin?.slot ?? null;
  return (
    <Paper withBorder p="sm" radius="md" data-tour="sample-editor.save">
      <Stack gap="xs">
        <Text fw={600} size="sm">
          Save Sample
        </Text>
        <Text size="sm" c="dimmed">
          {saveSummary({ mode: state.mode, playMode: currentPlaymode, count, originSlot: slot })}
        </Text>
        <Group gap="xs">
          <Button onClick={onSave} disabled={busy || !hasSamples || isOverDurationLimit}>
            {narrow ? 'Save' : 'Save Sample'}
          </Button>
          {onUpload && (
            <Tooltip label={gate.help} multiline w={280}>
              <Button variant="light" onClick={onUpload} disabled={busy || !gate.enabled}>
                {narrow ? 'Upload' : 'Upload to Device'}
              </Button>
            </Tooltip>
          )}
          {onUploadToSlot && slot !== null && (
            <Button variant="light" onClick={onUploadToSlot} disabled={busy || !gate.enabled}>
              {narrow ? `Slot ${slot}` : `Upload to Slot ${slot}`}
            </Button>
          )}
        </Group>
        {gate.incompatibility && (
          <Alert
            color="orange"
            variant="light"
            p={8}
            styles={{ message: { color: 'var(--mantine-color-text)' } }}
          >
            {gate.incompatibility}
          </Alert>
        )}
      </Stack>
    </Paper>
  );
}
