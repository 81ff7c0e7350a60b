// The global settings cards: sample mode, sound parameters with the processing switches, and
// the output format. Every control writes the global settings at once.
import {
  Card,
  Group,
  NumberInput,
  SegmentedControl,
  Select,
  SimpleGrid,
  Stack,
  Switch,
  Text,
  TextInput,
  Title,
} from '@mantine/core';
import { buildRateSelectGroups, FADE_CURVE_LABELS, type FadeCurve } from '../../audio';
import { DEVICE_MODEL_SPECS, modelsNamed, type DeviceModelSpec } from '../../device';
import { HelpHover, Knob, formatPan, formatSemitones, parsePan, parseSemitones } from '../../core';
import { useBatchProcessor } from '../state/BatchProcessorProvider';
import type { BatchBitDepth, BatchSampleMode, BatchSettings } from '../state/types';
import { RELEASE_FOR_MODE, SAMPLE_MODE_DESCRIPTIONS } from './viewText';

/** The models that stretch a loop to the project's tempo ("the EP-40 time-stretches"). */
const stretches = (spec: DeviceModelSpec) => spec.supportsBpmSyncedLoopPlayMode;
const BPM_SYNC_HELP = `When enabled, the ${modelsNamed(stretches)} ${
  DEVICE_MODEL_SPECS.filter(stretches).length === 1 ? 'time-stretches' : 'time-stretch'
} the loop to match the target BPM.  Other EP devices ignore this setting.`;

const FADE_CURVE_OPTIONS = (Object.keys(FADE_CURVE_LABELS) as FadeCurve[]).map((value) => ({
  value,
  label: FADE_CURVE_LABELS[value],
}));

const numberOr = (value: string | number, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

export function BatchSampleModeCard({ disabled }: { disabled?: boolean }) {
  const { state, updateGlobalSettings } = useBatchProcessor();
  const mode = state.globalSettings.sampleMode;
  return (
    <Card withBorder data-tour="batch-processor.mode">
      <HelpHover title="Sample Mode" text={SAMPLE_MODE_DESCRIPTIONS[mode]}>
        <Stack gap="xs">
          <Title order={2} size="h4">
            Sample Mode
          </Title>
          <SegmentedControl
            aria-label="Sample Mode"
            disabled={disabled}
            value={mode}
            onChange={(value) => {
              const next = value as BatchSampleMode;
              updateGlobalSettings({ sampleMode: next, envelopeRelease: RELEASE_FOR_MODE[next] });
            }}
            data={[
              { value: 'oneshot', label: 'One-Shot' },
              { value: 'loop', label: 'Loop' },
              { value: 'key', label: 'Key' },
            ]}
          />
          <Text size="sm" c="dimmed">
            {SAMPLE_MODE_DESCRIPTIONS[mode]}
          </Text>
        </Stack>
      </HelpHover>
    </Card>
  );
}

interface SwitchRowProps {
  label: string;
  checked: boolean;
  onChange(checked: boolean): void;
  help?: string;
}

function SwitchRow({ label, checked, onChange, help }: SwitchRowProps) {
  const control = (
    <Switch label={label} checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
  );
  return help ? (
    <HelpHover title={label} text={help}>
      {control}
    </HelpHover>
  ) : (
    control
  );
}

export function BatchSoundParameters() {
  const { state, updateGlobalSettings: set } = useBatchProcessor();
  const s = state.globalSettings;
  const knob = (
    label: string,
    key: keyof BatchSettings,
    min: number,
    max: number,
    extra: Partial<Parameters<typeof Knob>[0]> = {},
  ) => (
    <Knob
      key={label}
      label={label}
      value={s[key] as number}
      min={min}
      max={max}
      onChangeEnd={(v) => set({ [key]: v } as Partial<BatchSettings>)}
      {...extra}
    />
  );
  return (
    <Card withBorder data-tour="batch-processor.parameters">
      <Stack gap="sm">
        <Title order={2} size="h4">
          Sound Parameters
        </Title>
        <Group gap="md" wrap="wrap">
          {s.sampleMode === 'key' &&
            knob('Pitch', 'pitchOffset', -36, 36, {
              bipolar: true,
              format: formatSemitones,
              parse: parseSemitones,
            })}
          {knob('Attack', 'envelopeAttack', 0, 255, { defaultValue: 0 })}
          {knob('Release', 'envelopeRelease', 0, 255, { defaultValue: 255 })}
          {knob('Amplitude', 'amplitude', 0, 100, { defaultValue: 100 })}
          {knob('Pan', 'pan', -100, 100, { bipolar: true, format: formatPan, parse: parsePan })}
        </Group>
        {s.sampleMode === 'key' && (
          <Group align="end">
            <HelpHover
              title="Root Note"
              text="The original pitch of the sample.  Auto-Detect analyses each file."
            >
              <Select
                label="Root Note"
                value={String(s.rootNote)}
                allowDeselect={false}
                onChange={(v) => set({ rootNote: v === 'auto' || v === null ? 'auto' : Number(v) })}
                data={[
                  { value: 'auto', label: 'Auto-Detect' },
                  { value: '36', label: 'C2' },
                  { value: '48', label: 'C3' },
                  { value: '60', label: 'C4 (Middle C)' },
                  { value: '72', label: 'C5' },
                ]}
              />
            </HelpHover>
            <SwitchRow label="Legato" checked={s.legato} onChange={(legato) => set({ legato })} />
          </Group>
        )}
        {s.sampleMode === 'loop' && (
          <Stack gap="xs">
            <Select
              label="Loop Mode"
              value={s.loopMode}
              allowDeselect={false}
              onChange={(v) => set({ loopMode: v === 'from_file' ? 'from_file' : 'full' })}
              data={[
                { value: 'full', label: 'Loop Entire File' },
                { value: 'from_file', label: 'From File (smpl chunk)' },
              ]}
            />
            <SwitchRow
              label="BPM Sync"
              checked={s.bpmSync}
              onChange={(bpmSync) => set({ bpmSync })}
              help={BPM_SYNC_HELP}
            />
            {s.bpmSync && (
              <NumberInput
                label="Target BPM"
                min={20}
                max={300}
                step={1}
                value={s.targetBpm}
                onChange={(v) => set({ targetBpm: numberOr(v, 120) })}
              />
            )}
          </Stack>
        )}
        <Card withBorder p="sm">
          <Stack gap="xs">
            <Text fw={600} size="sm">
              Processing
            </Text>
            <SwitchRow
              label="Remove DC Offset"
              checked={s.removeDcOffset}
              onChange={(removeDcOffset) => set({ removeDcOffset })}
            />
            <SwitchRow
              label="Trim Silence"
              checked={s.trimSilence}
              onChange={(trimSilence) => set({ trimSilence })}
            />
            {s.trimSilence && (
              <NumberInput
                label="Silence Threshold"
                suffix=" dB"
                min={-96}
                max={-6}
                step={6}
                value={s.silenceThreshold}
                onChange={(v) => set({ silenceThreshold: numberOr(v, -60) })}
              />
            )}
            <NumberInput
              label="Pitch Shift"
              suffix=" st"
              min={-24}
              max={24}
              step={1}
              value={s.pitchShift}
              onChange={(v) => set({ pitchShift: numberOr(v, 0) })}
            />
            <SwitchRow
              label="Reverse Audio"
              checked={s.reverseAudio}
              onChange={(reverseAudio) => set({ reverseAudio })}
            />
            <FadeControls settings={s} set={set} />
          </Stack>
        </Card>
      </Stack>
    </Card>
  );
}

export function FadeControls({
  settings: s,
  set,
}: {
  settings: BatchSettings;
  set(partial: Partial<BatchSettings>): void;
}) {
  const fade = (kind: 'In' | 'Out', fallbackMs: number) => {
    const on = kind === 'In' ? s.fadeIn : s.fadeOut;
    const duration = kind === 'In' ? s.fadeInDuration : s.fadeOutDuration;
    const curve = kind === 'In' ? s.fadeInCurve : s.fadeOutCurve;
    return (
      <Stack gap={4} key={kind}>
        <SwitchRow
          label={`Fade ${kind}`}
          checked={on}
          onChange={(v) => set(kind === 'In' ? { fadeIn: v } : { fadeOut: v })}
        />
        {on && (
          <SimpleGrid cols={2}>
            <NumberInput
              label="Duration (ms)"
              aria-label={`Fade ${kind} duration (ms)`}
              min={1}
              max={5000}
              value={Math.round(duration * 1000)}
              onChange={(v) => {
                const seconds = numberOr(v, fallbackMs) / 1000;
                set(kind === 'In' ? { fadeInDuration: seconds } : { fadeOutDuration: seconds });
              }}
            />
            <Select
              label="Curve"
              aria-label={`Fade ${kind} curve`}
              value={curve}
              data={FADE_CURVE_OPTIONS}
              onChange={(v) => {
                const c = (v ?? 'linear') as FadeCurve;
                set(kind === 'In' ? { fadeInCurve: c } : { fadeOutCurve: c });
              }}
            />
          </SimpleGrid>
        )}
      </Stack>
    );
  };
  return (
    <>
      {fade('In', 5)}
      {fade('Out', 10)}
    </>
  );
}

export function BatchOutputSettings() {
  const { state, updateGlobalSettings: set } = useBatchProcessor();
  const s = state.globalSettings;
  return (
    <Card withBorder>
      <Stack gap="sm">
        <Title order={2} size="h4">
          Output Settings
        </Title>
        <HelpHover
          title="Sample Rate"
          text="Audio quality in samples per second.  Device rates match what the EP hardware records at (HI/MID/LO plus the EP-40 kit rate); standard rates are the ones other audio software uses.  Lower rates mean smaller files."
        >
          <Select
            label="Sample Rate"
            value={String(s.sampleRate)}
            allowDeselect={false}
            data={buildRateSelectGroups(s.sampleRate)}
            onChange={(v) => v && set({ sampleRate: Number(v) })}
          />
        </HelpHover>
        <Select
          label="Bit Depth"
          value={String(s.bitDepth)}
          allowDeselect={false}
          data={[8, 10, 12, 16, 24].map((n) => ({ value: String(n), label: `${n}-bit` }))}
          onChange={(v) => v && set({ bitDepth: Number(v) as BatchBitDepth })}
        />
        {s.bitDepth < 16 && (
          <Text size="xs" c="dimmed">
            Audio is quantised to {s.bitDepth}-bit for that classic character. The file is stored as
            16-bit WAV (device requirement) but the lo-fi sound is baked in.
          </Text>
        )}
        <SegmentedControl
          aria-label="Channels"
          value={s.channels}
          onChange={(v) => set({ channels: v === 'stereo' ? 'stereo' : 'mono' })}
          data={[
            { value: 'mono', label: 'Mono' },
            { value: 'stereo', label: 'Stereo' },
          ]}
        />
        {s.channels === 'mono' && (
          <HelpHover
            title="Mono Conversion"
            text={'How to convert stereo files to mono.  "Sum" averages both channels.'}
          >
            <Select
              label="Mono Conversion"
              value={s.monoMode}
              allowDeselect={false}
              data={[
                { value: 'sum', label: 'Sum (L+R Average)' },
                { value: 'left', label: 'Left Channel Only' },
                { value: 'right', label: 'Right Channel Only' },
              ]}
              onChange={(v) => set({ monoMode: (v ?? 'sum') as BatchSettings['monoMode'] })}
            />
          </HelpHover>
        )}
        <SwitchRow
          label="2x Speed (40s max)"
          checked={s.octaveUp}
          onChange={(octaveUp) => set({ octaveUp })}
          help="Doubles playback speed, allowing samples up to 40 seconds.  Pitch down one octave on your device to restore normal speed."
        />
        <SwitchRow
          label="Normalise"
          checked={s.normalize}
          onChange={(normalize) => set({ normalize })}
          help="Automatically adjust the volume to maximise loudness without clipping."
        />
        {s.normalize && (
          <Knob
            label="Level"
            value={s.normalizeLevel}
            min={-12}
            max={0}
            step={0.5}
            defaultValue={-6}
            format={(v) => `${v.toFixed(1)} dB`}
            onChangeEnd={(v) => set({ normalizeLevel: v })}
          />
        )}
        <OutputNameFields settings={s} set={set} labels={['Filename Prefix', 'Filename Suffix']} />
      </Stack>
    </Card>
  );
}

/** Prefix and suffix of the output names, on the card and in the item editor. */
export function OutputNameFields({
  settings: s,
  set,
  labels,
}: {
  settings: BatchSettings;
  set(partial: Partial<BatchSettings>): void;
  labels: [string, string];
}) {
  return (
    <SimpleGrid cols={2}>
      <TextInput
        label={labels[0]}
        placeholder="e.g. EP40_"
        value={s.outputPrefix}
        onChange={(e) => set({ outputPrefix: e.currentTarget.value })}
      />
      <TextInput
        label={labels[1]}
        placeholder="e.g. _proc"
        value={s.outputSuffix}
        onChange={(e) => set({ outputSuffix: e.currentTarget.value })}
      />
    </SimpleGrid>
  );
}
