// The samples of the shown pack: select mode, the whole-pack tick box, and one row per
// sample with its play button, details and source.
import { ActionIcon, Button, Checkbox, Group, Stack, Text } from '@mantine/core';
import { LineIcon, SelectModeToggle, useContextualHelp } from '../../../core';
import type { PackSample } from '../../../library';
import { PACK_ICONS } from './packIcons';
import { PACK_BUSY_TEXT, sampleDetailLine } from './packPageText';

export interface PackSampleRowsProps {
  samples: PackSample[];
  selectMode: boolean;
  onSelectMode(on: boolean): void;
  selection: Set<string>;
  onSelection(ids: Set<string>): void;
  focusedId: string | null;
  playingId: string | null;
  onActivate(sample: PackSample): void;
  onPlayToggle(sample: PackSample): void;
  onRemove(): void;
  busy: boolean;
}

const SELECT_HELP =
  'Turn on select mode to tick multiple samples in this pack, then remove them in bulk.';
const DONE_HELP = 'Done leaves select mode and clears the selection.';

export function PackSampleRows(props: PackSampleRowsProps) {
  const { samples, selection, selectMode } = props;
  const { showHelp, clearHelp } = useContextualHelp();
  const help = () => showHelp('Select Samples', selectMode ? DONE_HELP : SELECT_HELP);
  const all = samples.length > 0 && samples.every((s) => selection.has(s.id));
  const some = !all && samples.some((s) => selection.has(s.id));
  const toggle = (id: string) => {
    const next = new Set(selection);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    props.onSelection(next);
  };
  const showTicks = selectMode || selection.size > 0;
  return (
    <Stack gap="xs">
      <Group gap="sm" mih={30}>
        <SelectModeToggle
          active={selectMode}
          onToggle={() => {
            if (selectMode) props.onSelection(new Set());
            props.onSelectMode(!selectMode);
          }}
          onMouseEnter={help}
          onMouseLeave={clearHelp}
          onFocus={help}
          onBlur={clearHelp}
        />
        {selectMode && (
          <Checkbox
            label="All samples"
            checked={all}
            indeterminate={some}
            onChange={() => props.onSelection(all ? new Set() : new Set(samples.map((s) => s.id)))}
          />
        )}
        {selection.size > 0 && (
          <>
            <Text size="sm">{selection.size} selected</Text>
            <Button
              size="compact-sm"
              color="red.8"
              onClick={props.onRemove}
              disabled={props.busy}
              title={props.busy ? PACK_BUSY_TEXT : undefined}
            >
              Remove from pack
            </Button>
          </>
        )}
      </Group>
      <Stack gap={4} role="list" aria-label="Samples in this pack">
        {samples.map((sample) => {
          const selected = selection.has(sample.id);
          const focused = sample.id === props.focusedId;
          const playing = sample.id === props.playingId;
          return (
            <Group
              key={sample.id}
              data-sample-pack-entry-id={sample.id}
              wrap="nowrap"
              gap="sm"
              p={6}
              tabIndex={0}
              role="listitem"
              onClick={() => (selectMode ? toggle(sample.id) : props.onActivate(sample))}
              onKeyDown={(e) => {
                if (e.target !== e.currentTarget) return;
                if (e.key === 'Enter' || e.key === ' ') {
                  e.preventDefault();
                  if (selectMode) toggle(sample.id);
                  else props.onActivate(sample);
                }
              }}
              style={{
                cursor: 'pointer',
                borderRadius: 6,
                border: `1px solid ${focused ? 'var(--mantine-primary-color-filled)' : 'transparent'}`,
                background: selected ? 'var(--mantine-primary-color-light)' : undefined,
              }}
            >
              {showTicks && (
                <Checkbox
                  aria-label={`Select ${sample.name}`}
                  checked={selected}
                  onClick={(e) => e.stopPropagation()}
                  onChange={() => toggle(sample.id)}
                />
              )}
              <ActionIcon
                variant="default"
                aria-label={`${playing ? 'Stop' : 'Play'} ${sample.name}`}
                onClick={(e) => {
                  e.stopPropagation();
                  props.onPlayToggle(sample);
                }}
              >
                <LineIcon d={playing ? PACK_ICONS.stop : PACK_ICONS.play} size={14} />
              </ActionIcon>
              <Stack gap={0} style={{ minWidth: 0 }}>
                <Text size="sm" fw={600} truncate>
                  {sample.name}
                </Text>
                <Text size="xs">{sampleDetailLine(sample)}</Text>
                {sample.sourceLabel && (
                  <Text size="xs" c="dimmed" truncate>
                    Source: {sample.sourceLabel}
                  </Text>
                )}
              </Stack>
            </Group>
          );
        })}
      </Stack>
    </Stack>
  );
}
