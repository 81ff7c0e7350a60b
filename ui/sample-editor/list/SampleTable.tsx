// The sample list as a table: one row per sample, keys to move through and reorder them,
// rows that drag onto each other or onto the keyboard.
import { Group, Table, Text, Tooltip } from '@mantine/core';
import { type KeyboardEvent, memo } from 'react';
import { useEditorDispatch, useEditorSelector } from '../state/MultisampleProvider';
import type { MultisampleFile } from '../state/types';
import { WaveformDisplay } from '../../waveform';
import { DuplicateRootBadge } from './DuplicateRootBadge';
import { AssignButton, RangeCell, RootNoteSelect, RowActions } from './RowControls';
import {
  duplicateRootRows,
  formatChannels,
  formatRate,
  formatSeconds,
  sampleRateSummary,
} from './rowCells';
import { droppedRow, isRowDrag, nextRow, startRowDrag } from './rowDrag';
import type { RowHandlers } from './rowHandlers';

export function SampleTable({ rows, showWaveform }: { rows: RowHandlers; showWaveform: boolean }) {
  const { files, selected, multisample, dispatch } = useEditorSelector((v) => ({
    files: v.state.multisampleFiles,
    selected: v.state.selectedMultisampleIndex,
    multisample: v.state.mode === 'multisample',
    dispatch: v.dispatch,
  }));
  const duplicates = multisample ? duplicateRootRows(files) : new Set<number>();

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    if ((event.target as HTMLElement).closest('input, [role="combobox"], button')) return;
    event.preventDefault();
    const direction = event.key === 'ArrowUp' ? -1 : 1;
    if (event.altKey) {
      if (selected === null) return;
      const to = selected + direction;
      if (to < 0 || to >= files.length) return;
      dispatch({ type: 'REORDER_SAMPLES', payload: { fromIndex: selected, toIndex: to } });
      dispatch({ type: 'SELECT_FILE', payload: to });
      return;
    }
    const next = nextRow(selected, files.length, direction);
    if (next < 0) return;
    rows.select(next);
    document.getElementById(`sample-row-${next}`)?.scrollIntoView({ block: 'nearest' });
  };

  return (
    <Table.ScrollContainer minWidth={640}>
      <Table
        highlightOnHover
        tabIndex={0}
        onKeyDown={onKeyDown}
        aria-label="Loaded samples"
        data-testid="sample-table"
      >
        <Table.Thead>
          <Table.Tr>
            <Table.Th>#</Table.Th>
            <Table.Th>Assign</Table.Th>
            {showWaveform && <Table.Th>Waveform</Table.Th>}
            <Table.Th>Name</Table.Th>
            <Table.Th>Root Note</Table.Th>
            {multisample && <Table.Th>Range</Table.Th>}
            <Table.Th>Duration</Table.Th>
            <Table.Th>Rate</Table.Th>
            <Table.Th>Ch</Table.Th>
            <Table.Th>Actions</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {files.map((file, index) => (
            <SampleRow
              key={`${file.name}-${index}`}
              index={index}
              file={file}
              selected={index === selected}
              duplicate={duplicates.has(index)}
              multisample={multisample}
              showWaveform={showWaveform}
              rows={rows}
            />
          ))}
        </Table.Tbody>
      </Table>
    </Table.ScrollContainer>
  );
}

/** Memoised: a row renders again only when its own sample or its marks change. */
const SampleRow = memo(function SampleRow({
  index,
  file,
  selected,
  duplicate,
  multisample,
  showWaveform,
  rows,
}: {
  index: number;
  file: MultisampleFile;
  selected: boolean;
  duplicate: boolean;
  multisample: boolean;
  showWaveform: boolean;
  rows: RowHandlers;
}) {
  const dispatch = useEditorDispatch();
  return (
    <Table.Tr
      id={`sample-row-${index}`}
      data-testid="sample-row"
      aria-selected={selected}
      draggable
      onDragStart={(e) => startRowDrag(e, index, file.name)}
      onDragOver={(e) => isRowDrag(e) && e.preventDefault()}
      onDrop={(e) => {
        const from = droppedRow(e, rows.count());
        if (from === null) return;
        e.preventDefault();
        e.stopPropagation();
        if (from !== index)
          dispatch({ type: 'REORDER_SAMPLES', payload: { fromIndex: from, toIndex: index } });
      }}
      onClick={() => rows.select(index)}
      onMouseEnter={() => dispatch({ type: 'SET_HOVERED_FILE', payload: index })}
      onMouseLeave={() => dispatch({ type: 'SET_HOVERED_FILE', payload: null })}
      style={{
        cursor: 'pointer',
        outline: selected ? '2px solid var(--mantine-color-cyan-6)' : undefined,
        outlineOffset: -2,
      }}
    >
      <Table.Td>{index + 1}</Table.Td>
      <Table.Td>
        <AssignButton index={index} file={file} />
      </Table.Td>
      {showWaveform && (
        <Table.Td>
          <div
            role="button"
            tabIndex={-1}
            aria-label={`Open ${file.name} in the waveform editor`}
            onClick={(e) => {
              e.stopPropagation();
              rows.edit(index);
            }}
          >
            <WaveformDisplay
              ref={(h) => rows.waveformRef(index, h)}
              audioBuffer={file.audioBuffer}
              width={180}
              height={40}
              showTimeRuler={false}
              still
              inPoint={file.inPoint}
              outPoint={file.outPoint}
              loopStart={file.loopEnd > file.loopStart ? file.loopStart : undefined}
              loopEnd={file.loopEnd > file.loopStart ? file.loopEnd : undefined}
              cursor="pointer"
            />
          </div>
        </Table.Td>
      )}
      <Table.Td>
        <Group gap={6} wrap="nowrap">
          <Text size="sm" truncate maw={200} title={file.name}>
            {file.name}
          </Text>
          {duplicate && (
            <Tooltip label="Duplicate root note">
              <DuplicateRootBadge />
            </Tooltip>
          )}
        </Group>
      </Table.Td>
      <Table.Td>
        <RootNoteSelect index={index} file={file} />
      </Table.Td>
      {multisample && (
        <Table.Td>
          <RangeCell index={index} file={file} />
        </Table.Td>
      )}
      <Table.Td>{formatSeconds(file.duration)}</Table.Td>
      <Table.Td title={sampleRateSummary(file)}>{formatRate(file.originalSampleRate)}</Table.Td>
      <Table.Td>{formatChannels(file.originalChannels)}</Table.Td>
      <Table.Td>
        <RowActions index={index} file={file} rows={rows} />
      </Table.Td>
    </Table.Tr>
  );
});
