// The duration budget: effective against maximum, the estimated size and what is left.
import { memo } from 'react';
import { Group, Paper, Progress, Stack, Text } from '@mantine/core';
import { HelpHover } from '../../core';
import { useEditorSelector } from '../state/MultisampleProvider';
import { durationBarColour, durationLine, estimatedSizeKb } from './screenRules';

/** Memoised: it renders again when the figures or the output settings change. */
export const DurationBox = memo(function DurationBox() {
  const { out, effectiveDuration, maxDuration, totalDuration, durationRemaining } =
    useEditorSelector((v) => ({
      out: v.state.outputSettings,
      effectiveDuration: v.effectiveDuration,
      maxDuration: v.maxDuration,
      totalDuration: v.totalDuration,
      durationRemaining: v.durationRemaining,
    }));
  const size = estimatedSizeKb(effectiveDuration, out.sampleRate, out.channels, out.bitDepth);
  const percent = maxDuration > 0 ? Math.min(100, (effectiveDuration / maxDuration) * 100) : 0;
  return (
    <HelpHover
      title="Sample duration"
      text={`EP-40 Riddim has a maximum sample duration of ${maxDuration} seconds.`}
    >
      <Paper withBorder p="sm" radius="md" data-testid="duration-box">
        <Stack gap={6}>
          <Group justify="space-between" wrap="wrap">
            <Text size="sm" fw={600}>
              {durationLine(
                effectiveDuration,
                maxDuration,
                totalDuration,
                out.pitchShiftOctaves > 0,
              )}
            </Text>
            {size !== null && <Text size="sm">Est. size: {size} KB</Text>}
            <Text size="sm" c="dimmed">
              {durationRemaining.toFixed(2)}s remaining
            </Text>
          </Group>
          <Progress
            value={percent}
            color={durationBarColour(effectiveDuration, maxDuration)}
            aria-label="Duration used"
          />
        </Stack>
      </Paper>
    </HelpHover>
  );
});
