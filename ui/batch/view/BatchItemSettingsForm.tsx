// The item editor's "Settings" tab: a working copy of one file's own processing settings.
import { NumberInput, Select, SimpleGrid, Stack, Switch, Text, TextInput } from '@mantine/core';
import { buildRateSelectGroups } from '../../audio';
import type { BatchBitDepth, BatchSettings } from '../state/types';
import { FadeControls, OutputNameFields } from './BatchSettingsCards';

const numberOr = (value: string | number, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

interface Props {
  settings: BatchSettings;
  onChange(partial: Partial<BatchSettings>): void;
}

export function BatchItemSettingsForm({ settings: s, onChange: set }: Props) {
  const toggle = (label: string, key: keyof BatchSettings) => (
    <Switch
      label={label}
      checked={Boolean(s[key])}
      onChange={(e) => set({ [key]: e.currentTarget.checked } as Partial<BatchSettings>)}
    />
  );
  return (
    <Stack gap="sm">
      <Text size="sm" c="dimmed">
        Custom settings for this file. Changes will not affect other files.
      </Text>
      <SimpleGrid cols={{ base: 1, sm: 2 }}>
        <Select
          label="Sample Mode"
          value={s.sampleMode}
          data={[
            { value: 'oneshot', label: 'One-Shot' },
            { value: 'loop', label: 'Loop' },
            { value: 'key', label: 'Key / Legato' },
          ]}
          onChange={(v) => set({ sampleMode: (v ?? 'oneshot') as BatchSettings['sampleMode'] })}
        />
        {s.sampleMode === 'key' && (
          <Select
            label="Root Note"
            value={String(s.rootNote)}
            data={[
              { value: 'auto', label: 'Auto-Detect' },
              { value: '36', label: 'C2' },
              { value: '48', label: 'C3' },
              { value: '60', label: 'C4' },
              { value: '72', label: 'C5' },
            ]}
            onChange={(v) => set({ rootNote: v === 'auto' ? 'auto' : Number(v ?? 60) })}
          />
        )}
        <NumberInput
          label="Attack"
          min={0}
          max={255}
          value={s.envelopeAttack}
          onChange={(v) => set({ envelopeAttack: numberOr(v, 0) })}
        />
        <NumberInput
          label="Release"
          min={0}
          max={255}
          value={s.envelopeRelease}
          onChange={(v) => set({ envelopeRelease: numberOr(v, 255) })}
        />
      </SimpleGrid>
      {s.sampleMode === 'key' && toggle('Legato', 'legato')}
      {s.sampleMode === 'loop' && (
        <>
          <Select
            label="Loop Mode"
            value={s.loopMode}
            data={[
              { value: 'full', label: 'Loop Entire File' },
              { value: 'from_file', label: 'From File (smpl)' },
            ]}
            onChange={(v) => set({ loopMode: v === 'from_file' ? 'from_file' : 'full' })}
          />
          {toggle('BPM Sync', 'bpmSync')}
        </>
      )}
      <TextInput
        label="Preset Name"
        placeholder="Batch Processed"
        value={s.presetName}
        onChange={(e) => set({ presetName: e.currentTarget.value })}
      />
      <SimpleGrid cols={{ base: 1, sm: 3 }}>
        <Select
          label="Sample Rate"
          value={String(s.sampleRate)}
          data={buildRateSelectGroups(s.sampleRate)}
          onChange={(v) => set({ sampleRate: Number(v ?? 22050) })}
        />
        <Select
          label="Bit Depth"
          value={String(s.bitDepth)}
          data={[8, 10, 12, 16, 24].map((n) => ({ value: String(n), label: `${n}-bit` }))}
          onChange={(v) => set({ bitDepth: Number(v ?? 16) as BatchBitDepth })}
        />
        <Select
          label="Channels"
          value={s.channels}
          data={[
            { value: 'mono', label: 'Mono' },
            { value: 'stereo', label: 'Stereo' },
          ]}
          onChange={(v) => set({ channels: v === 'stereo' ? 'stereo' : 'mono' })}
        />
      </SimpleGrid>
      {s.channels === 'mono' && (
        <Select
          label="Mono Conversion"
          value={s.monoMode}
          data={[
            { value: 'sum', label: 'Sum (L+R)' },
            { value: 'left', label: 'Left Only' },
            { value: 'right', label: 'Right Only' },
          ]}
          onChange={(v) => set({ monoMode: (v ?? 'sum') as BatchSettings['monoMode'] })}
        />
      )}
      <OutputNameFields settings={s} set={set} labels={['Prefix', 'Suffix']} />
      {toggle('Remove DC Offset', 'removeDcOffset')}
      {toggle('Trim Silence', 'trimSilence')}
      {s.trimSilence && (
        <NumberInput
          label="Silence Threshold (dB)"
          min={-96}
          max={-6}
          step={6}
          value={s.silenceThreshold}
          onChange={(v) => set({ silenceThreshold: numberOr(v, -60) })}
        />
      )}
      {toggle('Normalise Audio', 'normalize')}
      {s.normalize && (
        <SimpleGrid cols={2}>
          <Select
            label="Mode"
            value={s.normalizeMode}
            data={[
              { value: 'peak', label: 'Peak' },
              { value: 'rms', label: 'RMS (Loudness)' },
            ]}
            onChange={(v) => set({ normalizeMode: v === 'rms' ? 'rms' : 'peak' })}
          />
          <NumberInput
            label="Target Level (dB)"
            min={-24}
            max={0}
            step={1}
            value={s.normalizeLevel}
            onChange={(v) => set({ normalizeLevel: numberOr(v, -6) })}
          />
        </SimpleGrid>
      )}
      <NumberInput
        label="Pitch Shift (semitones)"
        min={-24}
        max={24}
        step={1}
        value={s.pitchShift}
        onChange={(v) => set({ pitchShift: numberOr(v, 0) })}
      />
      {toggle('Reverse Audio', 'reverseAudio')}
      <FadeControls settings={s} set={set} />
    </Stack>
  );
}
