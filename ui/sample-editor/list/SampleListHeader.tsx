// The list's header line: counts, the duration budget, the output badges, Distribute and
// the Auto-Preview switch.
import { Badge, Group, Switch, Text } from '@mantine/core';
import { useMultisample } from '../state/MultisampleProvider';
import { MULTISAMPLE_MAX_ASSIGNED } from '../state/initialState';
import { DistributePopover } from './DistributePopover';

export function SampleListHeader({
  autoPreview,
  onAutoPreviewChange,
}: {
  autoPreview: boolean;
  onAutoPreviewChange(on: boolean): void;
}) {
  const { state, assignedCount, effectiveDuration, maxDuration, isOverDurationLimit } =
    useMultisample();
  const loaded = state.multisampleFiles.length;
  const { pitchShiftOctaves, normalize } = state.outputSettings;
  return (
    <Group justify="space-between" gap="xs" wrap="wrap">
      <Group gap="xs" wrap="wrap">
        <Text fw={600} size="sm">
          Samples: {loaded}/{MULTISAMPLE_MAX_ASSIGNED}
        </Text>
        {assignedCount < loaded && (
          <Badge variant="light" color="blue">
            {assignedCount} assigned / {loaded} loaded
          </Badge>
        )}
        <Badge variant="light" color={isOverDurationLimit ? 'red' : 'gray'}>
          {effectiveDuration.toFixed(2)}s / {maxDuration.toFixed(2)}s
        </Badge>
        {state.deviceOrigin && <Badge variant="light">Slot {state.deviceOrigin.slot}</Badge>}
        {pitchShiftOctaves > 0 && (
          <Badge variant="light" color="grape">
            2x Speed
          </Badge>
        )}
        {normalize && (
          <Badge variant="light" color="teal">
            Normalise
          </Badge>
        )}
        {loaded >= 2 && <DistributePopover />}
        {isOverDurationLimit && (
          <Text size="sm" c="red" fw={600}>
            Duration limit exceeded!
          </Text>
        )}
      </Group>
      <Switch
        size="sm"
        label="Auto-Preview"
        checked={autoPreview}
        onChange={(e) => onAutoPreviewChange(e.currentTarget.checked)}
      />
    </Group>
  );
}
