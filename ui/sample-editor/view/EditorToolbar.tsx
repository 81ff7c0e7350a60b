// The header of the editor: title, adding or replacing files, the stem splitter, Clear All.
import {
  ActionIcon,
  Button,
  FileButton,
  Group,
  Menu,
  Stack,
  Text,
  Title,
  Tooltip,
} from '@mantine/core';
import { type RefObject, memo } from 'react';
import { isPhone, useNarrowLayout } from '../../core';
import { AUDIO_ACCEPT } from '../loading/audioFiles';
import { useEditorSelector } from '../state/MultisampleProvider';
import { isListMode, modeFileLimit } from '../state/initialState';
import { addSamplesBlockedReason } from './screenRules';

const BLOCKED_ID = 'sample-editor-add-samples-blocked';

/** Memoised: it renders again when its figures or its props change, not on every edit. */
export const EditorToolbar = memo(function EditorToolbar({
  loading,
  addInput,
  onAddFiles,
  onReplaceFile,
  showStems,
  onExtractStems,
  onClearAll,
}: {
  loading: boolean;
  addInput: RefObject<HTMLButtonElement | null>;
  onAddFiles(files: File[]): void;
  onReplaceFile(file: File): void;
  showStems: boolean;
  onExtractStems(): void;
  onClearAll(): void;
}) {
  const { mode, doubleSpeed, canAddSample, loadedCount, effectiveDuration, maxDuration } =
    useEditorSelector((v) => ({
      mode: v.state.mode,
      doubleSpeed: v.state.outputSettings.pitchShiftOctaves > 0,
      canAddSample: v.canAddSample,
      loadedCount: v.activeFiles.length,
      effectiveDuration: v.effectiveDuration,
      maxDuration: v.maxDuration,
    }));
  const narrow = useNarrowLayout();
  const list = isListMode(mode);
  const hasSamples = loadedCount > 0;
  // A switched-off "Add Samples" always says why and what to do next.
  const blocked =
    list && (loading || !canAddSample)
      ? addSamplesBlockedReason({
          loading,
          mode,
          loadedCount,
          fileLimit: modeFileLimit(mode),
          effectiveDuration,
          maxDuration,
          doubleSpeed,
        })
      : null;
  return (
    <Stack gap={4}>
      <Group justify="space-between" wrap="wrap" gap="xs">
        <Title order={1} size="h2">
          Sample Editor
        </Title>
        <Group gap="xs" wrap="wrap">
          {list && (
            <FileButton onChange={onAddFiles} accept={AUDIO_ACCEPT} multiple>
              {(props) => (
                <Button
                  {...props}
                  ref={addInput}
                  disabled={loading || !canAddSample}
                  aria-describedby={blocked ? BLOCKED_ID : undefined}
                  data-tour="sample-editor.add-samples"
                >
                  Add Samples
                </Button>
              )}
            </FileButton>
          )}
          {!list && hasSamples && (
            <FileButton onChange={(f) => f && onReplaceFile(f)} accept={AUDIO_ACCEPT}>
              {(props) => (
                <Button {...props} variant="default" disabled={loading}>
                  Replace File
                </Button>
              )}
            </FileButton>
          )}
          {showStems &&
            (narrow ? (
              <Tooltip label="Extract Stems">
                <ActionIcon
                  size="lg"
                  variant="default"
                  aria-label="Extract Stems"
                  onClick={onExtractStems}
                  data-tour="sample-editor.extract-stems"
                >
                  ⑂
                </ActionIcon>
              </Tooltip>
            ) : (
              <Button
                variant="default"
                onClick={onExtractStems}
                data-tour="sample-editor.extract-stems"
              >
                Extract Stems
              </Button>
            ))}
          {isPhone ? (
            <Menu>
              <Menu.Target>
                <Button variant="default">Editor actions</Button>
              </Menu.Target>
              <Menu.Dropdown>
                <Menu.Item color="red" disabled={!hasSamples} onClick={onClearAll}>
                  Clear All
                </Menu.Item>
              </Menu.Dropdown>
            </Menu>
          ) : (
            <Button color="red" variant="light" disabled={!hasSamples} onClick={onClearAll}>
              Clear All
            </Button>
          )}
        </Group>
      </Group>
      {blocked && (
        <Text id={BLOCKED_ID} size="sm" c="dimmed" data-testid="add-samples-blocked">
          {blocked}
        </Text>
      )}
    </Stack>
  );
});
