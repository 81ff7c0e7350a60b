// The settings only one mode has: BPM sync for loops, root note and legato for Key mode.
import { Group, NumberInput, Paper, Select, Switch, Tooltip } from '@mantine/core';
import { useMemo } from 'react';
import { useMultisample } from '../state/MultisampleProvider';
import { rootNoteOptions } from '../list/rowCells';
import { parseBpm } from './screenRules';

export function LoopSettings() {
  const { state, dispatch } = useMultisample();
  return (
    <Paper withBorder p="sm" radius="md">
      <Group gap="md" align="flex-end">
        <Tooltip label="When enabled, the device will time-stretch to match project tempo">
          <Switch
            label="BPM Sync"
            checked={state.bpmSyncEnabled}
            onChange={(e) =>
              dispatch({ type: 'SET_BPM_SYNC_ENABLED', payload: e.currentTarget.checked })
            }
          />
        </Tooltip>
        {state.bpmSyncEnabled && (
          <NumberInput
            label="BPM"
            w={120}
            min={60}
            max={200}
            key={state.globalParams.bpm ?? 120}
            defaultValue={state.globalParams.bpm ?? 120}
            onBlur={(e) => dispatch({ type: 'SET_BPM', payload: parseBpm(e.currentTarget.value) })}
          />
        )}
      </Group>
    </Paper>
  );
}

export function PitchedSettings() {
  const { state, dispatch } = useMultisample();
  const mapping = state.midiNoteMapping;
  const options = useMemo(() => rootNoteOptions(mapping, 0, 127), [mapping]);
  return (
    <Paper withBorder p="sm" radius="md">
      <Group gap="md" align="flex-end">
        <Select
          label="Root Note"
          searchable
          w={180}
          data={options}
          value={String(state.globalParams.rootNote)}
          onChange={(v) =>
            dispatch({ type: 'SET_ROOT_NOTE', payload: v === null ? 60 : Number(v) })
          }
        />
        <Switch
          label="Legato"
          description="Monophonic with glide"
          checked={state.globalParams.legato}
          onChange={(e) => {
            const on = e.currentTarget.checked;
            dispatch({ type: 'SET_LEGATO', payload: on });
            dispatch({ type: 'SET_PLAY_MODE', payload: on ? 'legato' : 'key' });
          }}
        />
      </Group>
    </Paper>
  );
}
