// The mode choice: Oneshot, Key, Loop and Multisample (the kit layout shows as Multisample).
import { SegmentedControl, Stack } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { isEditorModeHidden, isPhone, useContextualHelp } from '../../core';
import type { EditorMode } from '../state/types';
import { MODE_GUIDES, guideText } from './modeGuides';

const CHOICES: { value: EditorMode; label: string }[] = [
  { value: 'single', label: 'Oneshot' },
  { value: 'pitched', label: 'Key' },
  { value: 'loop', label: 'Loop' },
  { value: 'multisample', label: 'Multisample' },
];

export function EditorModeSelector({
  mode,
  onChange,
  disabled,
}: {
  mode: EditorMode;
  onChange(mode: EditorMode): void;
  disabled?: boolean;
}) {
  const { showHelp, clearHelp } = useContextualHelp();
  const landscapePhone = useMediaQuery('(orientation: landscape) and (max-height: 430px)') ?? false;
  const choices = CHOICES.filter(
    (c) =>
      !isEditorModeHidden(c.value) || (c.value === 'multisample' && !isEditorModeHidden('kit')),
  );
  const value = mode === 'kit' ? 'multisample' : mode;
  const rows = isPhone && landscapePhone ? [choices.slice(0, 3), choices.slice(3)] : [choices];
  return (
    <Stack
      gap={4}
      onPointerEnter={() => showHelp(MODE_GUIDES[mode].title, guideText(mode))}
      onPointerLeave={clearHelp}
    >
      {rows.map((row, i) => (
        <SegmentedControl
          key={i}
          fullWidth
          aria-label="Editor mode"
          disabled={disabled}
          value={row.some((c) => c.value === value) ? value : ''}
          onChange={(v) => onChange(v as EditorMode)}
          data={row}
        />
      ))}
    </Stack>
  );
}
