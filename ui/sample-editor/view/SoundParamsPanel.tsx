// The sound-parameter knobs: previews follow a turning knob at once, the document changes
// when the knob is released.
import { memo } from 'react';
import { Group, Paper, Text } from '@mantine/core';
import { setPreviewPan, setPreviewTranspose, setPreviewVolume } from '../../audio';
import { useEditorSelector } from '../state/MultisampleProvider';
import type { MultisampleAction } from '../state/types';
import { LiveKnob } from './LiveKnob';
import { amplitudeToShown, amplitudeToStored, formatPan } from './screenRules';

/** Memoised: it renders again when the sound parameters or its props change. */
export const SoundParamsPanel = memo(function SoundParamsPanel({
  showPitch,
  compact = false,
  dataTour,
}: {
  showPitch: boolean;
  compact?: boolean;
  dataTour?: string;
}) {
  const { p, dispatch } = useEditorSelector((v) => ({
    p: v.state.globalParams,
    dispatch: v.dispatch,
  }));
  const size = compact ? 'sm' : 'md';
  const send = (type: Extract<MultisampleAction, { payload: number }>['type']) => (v: number) =>
    dispatch({ type, payload: v } as MultisampleAction);
  return (
    <Paper withBorder p="sm" radius="md" data-tour={dataTour}>
      <Text fw={600} size="sm" mb="xs">
        Sound
      </Text>
      <Group gap="md" wrap="wrap">
        {showPitch && (
          <LiveKnob
            label="Pitch"
            help="Transposes the sample in semitones."
            value={p.pitch}
            min={-36}
            max={36}
            defaultValue={0}
            bipolar
            size={size}
            onLive={setPreviewTranspose}
            onCommit={send('SET_PITCH')}
          />
        )}
        <LiveKnob
          label="Attack"
          help="How long the sound takes to reach full level (0–255)."
          value={p.attack}
          min={0}
          max={255}
          defaultValue={0}
          size={size}
          onCommit={send('SET_ATTACK')}
        />
        <LiveKnob
          label="Release"
          help="How long the sound fades after the key is let go (0–255)."
          value={p.release}
          min={0}
          max={255}
          defaultValue={0}
          size={size}
          onCommit={send('SET_RELEASE')}
        />
        <LiveKnob
          label="Amplitude"
          help="The sample's playback level on the device (0–100)."
          value={amplitudeToShown(p.amplitude)}
          min={0}
          max={100}
          defaultValue={100}
          size={size}
          onLive={setPreviewVolume}
          onCommit={(v) => dispatch({ type: 'SET_AMPLITUDE', payload: amplitudeToStored(v) })}
        />
        <LiveKnob
          label="Pan"
          help="Stereo position from L100 over C to R100."
          value={p.pan}
          min={-100}
          max={100}
          defaultValue={0}
          bipolar
          format={formatPan}
          size={size}
          onLive={setPreviewPan}
          onCommit={send('SET_PAN')}
        />
      </Group>
    </Paper>
  );
});
