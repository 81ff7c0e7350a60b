// The bounce dialog's choices: what to export (group stems or pad tracks, which groups, the
// mix) for the archive, and the format and effect for any bounce.
import { Checkbox, Group, SegmentedControl, Switch, Text } from '@mantine/core';
import { GROUP_LETTERS, type GroupLetter } from '../../../project-codec';
import type { KeptChoices, RateChoice } from './stemExportPlan';

const EFFECT_NOTE =
  'Effects are software approximations rendered by Tamblewick, not hardware FX from the EP device. Results may differ from device playback.';

/** Group stems or pad tracks, the groups and the mix: the archive's contents. */
export function StemContentsChoices({
  kept,
  onKeep,
  groups,
  onGroups,
  mix,
  onMix,
  hasEvents,
  disabled,
}: {
  kept: KeptChoices;
  onKeep(patch: Partial<KeptChoices>): void;
  groups: readonly GroupLetter[];
  onGroups(update: (groups: GroupLetter[]) => GroupLetter[]): void;
  mix: boolean;
  onMix(on: boolean): void;
  hasEvents(group: GroupLetter): boolean;
  disabled: boolean;
}) {
  const padMode = kept.exportMode === 'pad';
  return (
    <>
      <div>
        <Text fw={600} size="sm" id="stem-export-mode">
          Export as
        </Text>
        <SegmentedControl
          aria-labelledby="stem-export-mode"
          value={kept.exportMode}
          onChange={(value) => onKeep({ exportMode: value === 'pad' ? 'pad' : 'group' })}
          disabled={disabled}
          data={[
            { value: 'group', label: 'Group stems' },
            { value: 'pad', label: 'Pad tracks' },
          ]}
        />
        <Text size="xs" c="dimmed">
          {padMode
            ? 'One WAV per pad that has events, named by group, pad and sample.'
            : 'One bounce per group, plus an optional full mix.'}
        </Text>
      </div>
      <Text fw={600} size="sm">
        {padMode ? 'Pads from groups' : 'Stems'}
      </Text>
      <Group>
        {GROUP_LETTERS.map((group) => (
          <Checkbox
            key={group}
            label={`Group ${group.toUpperCase()}`}
            checked={groups.includes(group)}
            disabled={disabled || !hasEvents(group)}
            onChange={(event) => {
              const on = event.currentTarget.checked;
              onGroups((list) => (on ? [...list, group] : list.filter((g) => g !== group)));
            }}
          />
        ))}
      </Group>
      {!padMode && (
        <Checkbox
          label="Include full mix bounce"
          checked={mix}
          disabled={disabled}
          onChange={(event) => onMix(event.currentTarget.checked)}
        />
      )}
    </>
  );
}

/** Bit depth, sample rate and the master effect, for the archive and one pad alike. */
export function StemFormatChoices({
  kept,
  onKeep,
  perPad,
  disabled,
}: {
  kept: KeptChoices;
  onKeep(patch: Partial<KeptChoices>): void;
  /** Each file is one pad's (pad tracks, or one pad): the source rate is each sample's own. */
  perPad: boolean;
  disabled: boolean;
}) {
  return (
    <>
      <Group grow align="flex-start">
        <div>
          <Text fw={600} size="sm" id="stem-export-bits">
            Bit Depth
          </Text>
          <SegmentedControl
            aria-labelledby="stem-export-bits"
            value={kept.bitDepth}
            disabled={disabled}
            onChange={(value) => onKeep({ bitDepth: value === '24' ? '24' : '16' })}
            data={[
              { value: '16', label: '16-bit' },
              { value: '24', label: '24-bit' },
            ]}
          />
        </div>
        <div>
          <Text fw={600} size="sm" id="stem-export-rate">
            Sample Rate
          </Text>
          <SegmentedControl
            aria-labelledby="stem-export-rate"
            value={kept.rate}
            disabled={disabled}
            onChange={(value) => onKeep({ rate: value as RateChoice })}
            data={[
              { value: 'source', label: 'Source' },
              { value: '44100', label: '44.1 kHz' },
              { value: '48000', label: '48 kHz' },
            ]}
          />
        </div>
      </Group>
      {kept.rate === 'source' && (
        <Text size="xs" c="dimmed">
          {perPad
            ? 'Each pad keeps its sample’s native rate (e.g. 22 kHz). No upsampling.'
            : 'Group and mix bounces have no single source rate, so they use 44.1 kHz. Switch to Pad tracks to keep native rates.'}
        </Text>
      )}
      <Switch
        label="Include Master Effect (wet)"
        description="Enable to apply FX processing to stems"
        checked={kept.wet}
        disabled={disabled}
        onChange={(event) => onKeep({ wet: event.currentTarget.checked })}
      />
      {kept.wet && (
        <Text size="xs" c="dimmed">
          {EFFECT_NOTE}
        </Text>
      )}
    </>
  );
}
