// The "Optimise Sample(s)" dialog: the choices (mono, rate ceiling), what will be rewritten,
// skipped or left alone, and the confirm button.
import { Alert, Button, Group, Modal, Select, Stack, Switch, Text } from '@mantine/core';
import { useMemo, useState } from 'react';
import { DEVICE_NATIVE_RATE, EXPORT_RATE_GROUP_TITLES, EXPORT_RATE_OPTIONS } from '../../audio';
import type { OptimisationOptions } from '../operations/optimise';
import { groupOptimiseSlots } from '../model/optimiseSelection';
import type { SlotMap } from '../model/slotModel';

// the last choices, kept while the app runs
let lastChoice: OptimisationOptions = { targetSampleRate: DEVICE_NATIVE_RATE, convertToMono: true };

export interface OptimiseModalProps {
  slots: number[] | null;
  slotMap: SlotMap;
  onClose: () => void;
  /** All slots the dialog opened with (ascending), the choices, and how many need rewriting. */
  onConfirm: (slots: number[], options: OptimisationOptions, reducible: number) => void;
}

const rateData = (['device', 'standard'] as const).map((group) => ({
  group: EXPORT_RATE_GROUP_TITLES[group],
  items: EXPORT_RATE_OPTIONS.filter((o) => o.group === group).map((o) => ({
    value: String(o.rate),
    label: o.label,
  })),
}));

export function OptimiseModal({ slots, slotMap, onClose, onConfirm }: OptimiseModalProps) {
  const [choice, setChoice] = useState<OptimisationOptions>(lastChoice);
  const groups = useMemo(
    () => groupOptimiseSlots(slots ?? [], slotMap, choice),
    [slots, slotMap, choice],
  );
  const option = EXPORT_RATE_OPTIONS.find((o) => o.rate === choice.targetSampleRate);
  const n = groups.reducible.length;
  const k = groups.alreadyOptimal.length;
  const m = groups.looped.length;
  const description =
    choice.targetSampleRate >= DEVICE_NATIVE_RATE
      ? 'A ceiling, not a target. Samples already at or below this rate keep their current rate (nothing is upsampled).'
      : `${option?.savingsHint ?? ''} Samples already below this rate keep their current rate; only higher rates are downsampled.`;
  return (
    <Modal
      opened={slots !== null}
      onClose={onClose}
      title={(slots?.length ?? 0) === 1 ? 'Optimise Sample' : 'Optimise Samples'}
    >
      <Stack gap="sm">
        <Text size="sm">
          I will rewrite {n} {n === 1 ? 'sample' : 'samples'} in place with the smallest format that
          still plays back the way you want on the device. Each one is downloaded, re-encoded and
          re-uploaded to the same slot.
        </Text>
        <Text size="sm">
          This cannot be undone except by re-uploading the original from a backup. Run a Backup
          first if you want a safety net.
        </Text>
        <Switch
          label="Sum stereo to mono"
          description="Halves the size of stereo samples. Turn off to keep stereo content."
          checked={choice.convertToMono}
          onChange={(e) => setChoice({ ...choice, convertToMono: e.currentTarget.checked })}
        />
        <Select
          label="Maximum Sample Rate"
          description={description}
          data={rateData}
          value={String(choice.targetSampleRate)}
          allowDeselect={false}
          onChange={(v) => v && setChoice({ ...choice, targetSampleRate: Number(v) })}
        />
        {option?.warnsQuality && (
          <Alert color="yellow" variant="light">
            {option.qualityNote}
          </Alert>
        )}
        {k > 0 && (
          <Text size="sm">
            {k} {k === 1 ? 'sample is' : 'samples are'} already at or below these settings. I will
            skip {k === 1 ? 'it' : 'them'} so nothing is rewritten unnecessarily.
          </Text>
        )}
        {m > 0 && (
          <Alert color="yellow" variant="light">
            {m} multisample / looped {m === 1 ? 'sample' : 'samples'} will be skipped. Optimising
            would shift the loop or region offsets out of place.
          </Alert>
        )}
        {n > 0 && (
          <Text size="sm" c="dimmed">
            {groups.reducible.map((s) => `Slot ${s}`).join(', ')}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button
            onClick={() => {
              lastChoice = choice;
              onConfirm(
                [...(slots ?? [])].sort((a, b) => a - b),
                choice,
                n,
              );
            }}
          >
            {n <= 1 ? 'Optimise' : `Optimise ${n}`}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
