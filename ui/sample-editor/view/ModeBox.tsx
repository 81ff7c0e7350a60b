// "Editor Mode": the mode choice, its line and the editor-defaults menu.
import { memo } from 'react';
import { Button, Group, Menu, Paper, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { isPhone } from '../../core';
import { resetEditorDefaults, saveCurrentAsEditorDefaults } from '../state/editorDefaults';
import { useEditorReader, useEditorSelector } from '../state/MultisampleProvider';
import type { EditorMode } from '../state/types';
import { EditorModeSelector } from './EditorModeSelector';
import { MODE_GUIDES } from './modeGuides';

/** Memoised: it renders again when the mode or its props change. */
export const ModeBox = memo(function ModeBox({
  onModeChange,
  disabled,
}: {
  onModeChange(mode: EditorMode): void;
  disabled: boolean;
}) {
  const mode = useEditorSelector((v) => v.state.mode);
  const read = useEditorReader();
  const saveDefaults = async () => {
    try {
      await saveCurrentAsEditorDefaults(read().state);
      notifications.show({
        title: 'Defaults Saved',
        message: 'Current settings will be used for new sessions.',
        color: 'green',
      });
    } catch {
      notifications.show({ title: 'Error', message: 'Failed to save defaults.', color: 'red' });
    }
  };
  const resetDefaults = async () => {
    try {
      await resetEditorDefaults();
      notifications.show({
        title: 'Defaults Reset',
        message: 'Factory defaults will be used for new sessions.',
        color: 'green',
      });
    } catch {
      notifications.show({ title: 'Error', message: 'Failed to reset defaults.', color: 'red' });
    }
  };
  return (
    <Paper withBorder p="sm" radius="md" data-tour="sample-editor.mode">
      <Stack gap="xs">
        <Group justify="space-between">
          <Text fw={600} size="sm">
            Editor Mode
          </Text>
          <Menu position="bottom-end">
            <Menu.Target>
              <Button size="compact-xs" variant="subtle">
                Editor Defaults
              </Button>
            </Menu.Target>
            <Menu.Dropdown>
              <Menu.Item onClick={() => void saveDefaults()}>Save Current as Default</Menu.Item>
              <Menu.Item onClick={() => void resetDefaults()}>Reset to Factory Defaults</Menu.Item>
            </Menu.Dropdown>
          </Menu>
        </Group>
        <EditorModeSelector mode={mode} onChange={onModeChange} disabled={disabled} />
        {!isPhone && (
          <Text size="sm" c="dimmed">
            {MODE_GUIDES[mode].line}
          </Text>
        )}
      </Stack>
    </Paper>
  );
});
