// The list's header line: counts, the duration budget, the output badges, Distribute and
// the Auto-Preview switch.
import { Badge, Group, Switch, Text } from '@mantine/core';
import { useEditorSelector } from '../state/MultisampleProvider';
import { MULTISAMPLE_MAX_ASSIGNED } from '../state/initialState';
import { DistributePopover } from './DistributePopover';

export function SampleListHeader({
  autoPreview,
  onAutoPreviewChange,
}: {
  autoPreview: boolean;
  onAutoPreviewChange(on: boolean): void;
}) {
  const {
    loaded,
    deviceOrigin,
    pitchShiftOctaves,
    normalize,
    assignedCount,
    effectiveDuration,
    maxDuration,
    isOverDurationLimit,
  } = useEditorSelector((v) => ({
    loaded: v.state.multisampleFiles.length,
    deviceOrigin: v.state.deviceOrigin,
    pitchShiftOctaves: v.state.outputSettings.pitchShiftOctaves,
    normalize: v.state.outputSettings.normalize,
    assignedCount: v.assignedCount,
    effectiveDuration: v.effectiveDuration,
    maxDuration: v.maxDuration,
    isOverDurationLimit: v.isOverDurationLimit,
  }));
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
        {deviceOrigin && <Badge variant="light">Slot {deviceOrigin.slot}</Badge>}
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
