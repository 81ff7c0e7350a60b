// "Chop Sample": by transients with a sensitivity, or into a number of equal slices.
import {
  Button,
  Group,
  Modal,
  NumberInput,
  SegmentedControl,
  Slider,
  Stack,
  Text,
} from '@mantine/core';
import { useState } from 'react';
import type { EditorMode } from '../state/types';
import { equalChopCounts, equalChopHint, maxChopCount } from './chopRules';

export function ChopDialog({
  opened,
  onClose,
  mode,
  duration,
  onAutoChop,
  onEqualChop,
}: {
  opened: boolean;
  onClose(): void;
  mode: EditorMode;
  duration: number;
  onAutoChop(sensitivity: number): void;
  onEqualChop(count: number): void;
}) {
  const [method, setMethod] = useState<'transients' | 'equal'>('transients');
  const [sensitivity, setSensitivity] = useState(0.5);
  const [count, setCount] = useState(8);
  const hint = equalChopHint(mode, duration, count);
  return (
    <Modal opened={opened} onClose={onClose} title="Chop Sample" centered>
      <Stack gap="md">
        <SegmentedControl
          aria-label="Chop method"
          value={method}
          onChange={(v) => setMethod(v as 'transients' | 'equal')}
          data={[
            { value: 'transients', label: 'Transients' },
            { value: 'equal', label: 'Equal Slices' },
          ]}
        />
        {method === 'transients' ? (
          <>
            <Stack gap={4}>
              <Text size="sm" id="chop-sensitivity-label">
                Sensitivity: {sensitivity.toFixed(2)}
              </Text>
              <Slider
                min={0.1}
                max={1}
                step={0.05}
                value={sensitivity}
                onChange={setSensitivity}
                thumbProps={{ 'aria-labelledby': 'chop-sensitivity-label' }}
              />
            </Stack>
            <Group justify="flex-end">
              <Button
                onClick={() => {
                  onClose();
                  onAutoChop(sensitivity);
                }}
              >
                Detect &amp; Chop
              </Button>
            </Group>
          </>
        ) : (
          <>
            <Group gap="xs">
              {equalChopCounts(mode).map((n) => (
                <Button
                  key={n}
                  variant={count === n ? 'filled' : 'default'}
                  onClick={() => setCount(n)}
                >
                  {n}
                </Button>
              ))}
              <NumberInput
                aria-label="Custom slice count"
                w={90}
                min={2}
                max={maxChopCount(mode)}
                value={count}
                onChange={(v) => {
                  const n = Math.round(Number(v));
                  if (Number.isFinite(n)) setCount(Math.max(2, Math.min(maxChopCount(mode), n)));
                }}
              />
            </Group>
            <Text size="sm" c={hint.error ? 'red' : 'dimmed'}>
              {hint.text}
            </Text>
            <Group justify="flex-end">
              <Button
                disabled={hint.error}
                onClick={() => {
                  onClose();
                  onEqualChop(count);
                }}
              >
                Chop into {count}
              </Button>
            </Group>
          </>
        )}
      </Stack>
    </Modal>
  );
}
