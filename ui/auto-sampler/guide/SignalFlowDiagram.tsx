// The four boxes of an auto-sampler session, left to right (stacked on narrow screens).
import { Box, Group, Stack, Text } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { Fragment } from 'react';
import { LineIcon } from '../../core';
import { ICONS } from '../results/icons';

export const SIGNAL_FLOW_STEPS = [
  { label: 'Auto-Sampler', detail: 'sends MIDI notes' },
  { label: 'Sound source', detail: 'HW synth, or a VST in a DAW (virtual MIDI: IAC / loopMIDI)' },
  {
    label: 'Audio input',
    detail: 'interface in, or a virtual loopback (VoiceMeeter / BlackHole / VB-Cable)',
    highlighted: true,
  },
  { label: 'Auto-Sampler records', detail: 'builds your EP-40 multisample' },
] as const;
const ARROWS = ['MIDI', 'plays', 'audio'];

export function SignalFlowDiagram() {
  const narrow = useMediaQuery('(max-width: 768px)', false, { getInitialValueInEffect: false });
  const Line = narrow ? Stack : Group;
  return (
    <Line
      gap="xs"
      align="stretch"
      wrap="nowrap"
      data-layout={narrow ? 'column' : 'row'}
      data-testid="signal-flow"
    >
      {SIGNAL_FLOW_STEPS.map((step, i) => (
        <Fragment key={step.label}>
          <Box
            p="xs"
            style={{
              flex: narrow ? undefined : 1,
              borderRadius: 'var(--mantine-radius-md)',
              border: `1px solid ${'highlighted' in step ? 'var(--mantine-primary-color-filled)' : 'var(--mantine-color-default-border)'}`,
              background: 'highlighted' in step ? 'var(--mantine-primary-color-light)' : undefined,
            }}
          >
            <Text size="sm" fw={700}>
              {step.label}
            </Text>
            <Text size="sm" c="dimmed">
              {step.detail}
            </Text>
          </Box>
          {i < ARROWS.length && (
            <Stack gap={0} align="center" justify="center" c="dimmed">
              <LineIcon d={narrow ? ICONS.arrowDown : ICONS.arrowRight} size={14} />
              <Text fz={9} c="dimmed">
                {ARROWS[i]}
              </Text>
            </Stack>
          )}
        </Fragment>
      ))}
    </Line>
  );
}
