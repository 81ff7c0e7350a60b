// Controls shared by the list's table rows and cards: assignment, root note, range, actions.
import { ActionIcon, Button, Group, Menu, Select, Text, Tooltip } from '@mantine/core';
import { useMemo } from 'react';
import { useEditorSelector } from '../state/MultisampleProvider';
import { midiNoteToName } from '../state/notes';
import type { MultisampleFile } from '../state/types';
import { MoreActionsIcon } from './MoreActionsIcon';
import { effectiveRoot, rangeChoices, rootNoteOptions } from './rowCells';
import type { RowHandlers } from './rowHandlers';

// A row's note lists are mounted when opened, not kept hidden in the page: a root note list
// is 85 options, and every row mounting its lists made adding samples a long task.
const OPEN_LISTS_ONLY = { keepMounted: false } as const;

export function AssignButton({ index, file }: { index: number; file: MultisampleFile }) {
  const { dispatch, canAssignMore } = useEditorSelector((v) => ({
    dispatch: v.dispatch,
    canAssignMore: v.canAssignMore,
  }));
  const assigned = file.assigned !== false;
  const label = assigned ? 'Unassign from patch' : 'Assign to patch';
  return (
    <Tooltip label={label}>
      <ActionIcon
        variant={assigned ? 'filled' : 'default'}
        color="cyan"
        aria-label={`${label}: ${file.name}`}
        aria-pressed={assigned}
        disabled={!assigned && !canAssignMore}
        onClick={(e) => {
          e.stopPropagation();
          dispatch({ type: assigned ? 'UNASSIGN_SAMPLE' : 'ASSIGN_SAMPLE', payload: index });
        }}
      >
        {assigned ? '✓' : ''}
      </ActionIcon>
    </Tooltip>
  );
}

export function RootNoteSelect({ index, file }: { index: number; file: MultisampleFile }) {
  // A root the list cannot pick (none yet in a kit, or outside the list) is still shown.
  const { mapping, dispatch, root } = useEditorSelector((v) => ({
    mapping: v.state.midiNoteMapping,
    dispatch: v.dispatch,
    root: effectiveRoot(v.state.multisampleFiles, file, v.state.mode === 'kit', v.kitPadNotes),
  }));
  const options = useMemo(() => rootNoteOptions(mapping), [mapping]);
  const shownRoot = root === null ? '–' : `${midiNoteToName(root, mapping)} (${root})`;
  return (
    <Select
      size="xs"
      w={120}
      searchable
      aria-label={`Root note of ${file.name}`}
      placeholder={shownRoot}
      data={options}
      value={file.rootNote >= 24 && file.rootNote <= 108 ? String(file.rootNote) : null}
      allowDeselect={false}
      comboboxProps={OPEN_LISTS_ONLY}
      onClick={(e) => e.stopPropagation()}
      onChange={(value) => {
        if (value === null) return;
        const note = Number(value);
        dispatch({
          type: 'UPDATE_FILE',
          payload: { index, updates: { rootNote: note, note: midiNoteToName(note, mapping) } },
        });
      }}
    />
  );
}

export function RangeCell({ index, file }: { index: number; file: MultisampleFile }) {
  const { mapping, dispatch, zoneRanges } = useEditorSelector((v) => ({
    mapping: v.state.midiNoteMapping,
    dispatch: v.dispatch,
    zoneRanges: v.zoneRanges,
  }));
  const choices = file.assigned === false ? null : rangeChoices(zoneRanges, index);
  if (!choices) return <Text size="sm">–</Text>;
  const name = (n: number) => midiNoteToName(n, mapping);
  const keyData = (keys: number[]) => keys.map((k) => ({ value: String(k), label: name(k) }));
  const { zone, lowKeys, highKeys, previousFileIndex } = choices;
  return (
    <Group gap={4} wrap="nowrap" onClick={(e) => e.stopPropagation()}>
      {lowKeys && previousFileIndex !== null ? (
        <Select
          size="xs"
          w={76}
          aria-label={`Low key of ${file.name}`}
          data={keyData(lowKeys)}
          value={String(zone.lokey)}
          allowDeselect={false}
          comboboxProps={OPEN_LISTS_ONLY}
          onChange={(v) =>
            v !== null &&
            dispatch({
              type: 'SET_ZONE_BOUNDARY',
              payload: { fileIndex: previousFileIndex, hikey: Number(v) - 1 },
            })
          }
        />
      ) : (
        <Text size="sm">{name(zone.lokey)}</Text>
      )}
      <Text size="sm">–</Text>
      {highKeys ? (
        <Select
          size="xs"
          w={76}
          aria-label={`High key of ${file.name}`}
          data={keyData(highKeys)}
          value={String(zone.hikey)}
          allowDeselect={false}
          comboboxProps={OPEN_LISTS_ONLY}
          onChange={(v) =>
            v !== null &&
            dispatch({ type: 'SET_ZONE_BOUNDARY', payload: { fileIndex: index, hikey: Number(v) } })
          }
        />
      ) : (
        <Text size="sm">{name(zone.hikey)}</Text>
      )}
    </Group>
  );
}

export function RowActions({
  index,
  file,
  rows,
}: {
  index: number;
  file: MultisampleFile;
  rows: RowHandlers;
}) {
  const playing = rows.isPlaying(index, false);
  const loopPlaying = rows.isPlaying(index, true);
  const onPlay = () => rows.play(index, false);
  const onLoop = () => rows.play(index, true);
  const onEdit = () => rows.edit(index);
  const onRemove = () => rows.remove(index);
  return (
    <Group gap={4} wrap="nowrap" onClick={(e) => e.stopPropagation()}>
      <Button size="compact-xs" variant="default" onClick={onPlay} disabled={!file.audioBuffer}>
        {playing ? 'Stop' : 'Play'}
      </Button>
      <Button
        size="compact-xs"
        variant="default"
        onClick={onEdit}
        disabled={!file.audioBuffer}
        aria-label={`Edit sample ${file.name}`}
      >
        Edit sample
      </Button>
      <Menu position="bottom-end">
        <Menu.Target>
          <ActionIcon variant="default" aria-label={`More actions for ${file.name}`}>
            <MoreActionsIcon />
          </ActionIcon>
        </Menu.Target>
        <Menu.Dropdown>
          <Menu.Item onClick={onLoop} disabled={!file.audioBuffer}>
            {loopPlaying ? 'Stop loop' : 'Play loop'}
          </Menu.Item>
          <Menu.Item color="red" onClick={onRemove}>
            Remove
          </Menu.Item>
        </Menu.Dropdown>
      </Menu>
    </Group>
  );
}
