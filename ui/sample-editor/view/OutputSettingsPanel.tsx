// "Output Settings": the name and the form of the file the editor writes.
import { Paper, Select, Stack, Switch, Text, TextInput } from '@mantine/core';
import { BIT_DEPTH_OPTIONS, buildRateSelectGroups, type PlayMode } from '../../audio';
import { memo } from 'react';
import { useEditorSelector } from '../state/MultisampleProvider';
import { SAMPLE_DURATION_LIMIT_DOUBLE_SPEED } from '../state/initialState';
import type { BitDepthSetting } from '../state/types';
import { LiveKnob } from './LiveKnob';

const PLAY_MODES = [
  { value: 'oneshot', label: 'One Shot' },
  { value: 'key', label: 'Key' },
  { value: 'legato', label: 'Legato' },
];
const BIT_DEPTHS = BIT_DEPTH_OPTIONS.map(({ value, label }) => ({ value: String(value), label }));

/** The name alone: a keystroke renders this field and nothing else on the screen. */
function SampleNameField() {
  const { presetName, dispatch } = useEditorSelector((v) => ({
    presetName: v.state.presetName,
    dispatch: v.dispatch,
  }));
  return (
    <TextInput
      label="Sample Name"
      value={presetName}
      onChange={(e) => dispatch({ type: 'SET_PRESET_NAME', payload: e.currentTarget.value })}
    />
  );
}

export const OutputSettingsPanel = memo(function OutputSettingsPanel({
  dataTour,
}: {
  dataTour?: string;
}) {
  const { out, dispatch, currentPlaymode } = useEditorSelector((v) => ({
    out: v.state.outputSettings,
    dispatch: v.dispatch,
    currentPlaymode: v.currentPlaymode,
  }));
  return (
    <Paper withBorder p="sm" radius="md" data-tour={dataTour}>
      <Stack gap="xs">
        <Text fw={600} size="sm">
          Output Settings
        </Text>
        <SampleNameField />
        <Select
          label="Play Mode"
          data={PLAY_MODES}
          value={currentPlaymode === 'loop' ? null : currentPlaymode}
          placeholder={currentPlaymode === 'loop' ? 'Loop' : undefined}
          allowDeselect={false}
          onChange={(v) => v && dispatch({ type: 'SET_PLAY_MODE', payload: v as PlayMode })}
        />
        <Select
          label="Sample Rate"
          data={buildRateSelectGroups(out.sampleRate)}
          value={String(out.sampleRate)}
          clearable
          onChange={(v) => dispatch({ type: 'SET_SAMPLE_RATE', payload: v ? Number(v) : 22050 })}
        />
        <Select
          label="Bit Depth"
          data={BIT_DEPTHS}
          value={String(out.bitDepth)}
          clearable
          onChange={(v) =>
            dispatch({ type: 'SET_BIT_DEPTH', payload: (v ? Number(v) : 16) as BitDepthSetting })
          }
        />
        {out.bitDepth < 16 && (
          <Text size="xs" c="dimmed">
            Audio is quantised to {out.bitDepth}-bit for that classic character. The file is stored
            as 16-bit WAV (device requirement) but the lo-fi sound is baked in.
          </Text>
        )}
        <Select
          label="Channels"
          data={[
            { value: '1', label: 'Mono' },
            { value: '2', label: 'Stereo' },
          ]}
          value={String(out.channels)}
          allowDeselect={false}
          onChange={(v) => v && dispatch({ type: 'SET_CHANNELS', payload: Number(v) })}
        />
        <Switch
          label={`2x Speed (${SAMPLE_DURATION_LIMIT_DOUBLE_SPEED}s max)`}
          checked={out.pitchShiftOctaves > 0}
          onChange={(e) =>
            dispatch({ type: 'SET_PITCH_SHIFT_OCTAVES', payload: e.currentTarget.checked ? 1 : 0 })
          }
        />
        <Switch
          label="Normalise"
          checked={out.normalize}
          onChange={(e) => dispatch({ type: 'SET_NORMALIZE', payload: e.currentTarget.checked })}
        />
        {out.normalize && (
          <LiveKnob
            label="Level"
            value={out.normalizeLevel}
            min={-12}
            max={0}
            step={0.5}
            defaultValue={-6}
            size="sm"
            format={(v) => `${v.toFixed(1)} dB`}
            onCommit={(v) => dispatch({ type: 'SET_NORMALIZE_LEVEL', payload: v })}
          />
        )}
      </Stack>
    </Paper>
  );
});
