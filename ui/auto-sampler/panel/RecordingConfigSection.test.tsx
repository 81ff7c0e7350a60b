// The timing fields: clearing one to type a new value must leave it empty until the user
// leaves it, and only then fall back to the default.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { ContextualHelpProvider } from '../../core';
import { DEFAULT_AUTO_SAMPLER_CONFIG } from '../state/types';
import { RecordingConfigSection } from './RecordingConfigSection';

afterEach(() => cleanup());

function Harness({ onTiming }: { onTiming: (key: string, value: number) => void }) {
  const [config, setConfig] = useState({ ...DEFAULT_AUTO_SAMPLER_CONFIG, sustainTime: 3000 });
  return (
    <RecordingConfigSection
      config={config}
      isRecording={false}
      noteName={(n) => String(n)}
      sampleCount={4}
      intervalShown={config.interval}
      onIntervalMove={() => {}}
      onIntervalEnd={() => {}}
      onRange={() => {}}
      onVelocity={() => {}}
      onTiming={(key, value) => {
        onTiming(key, value);
        setConfig((c) => ({ ...c, [key]: value }));
      }}
    />
  );
}

describe('timing fields', () => {
  it('keep an emptied field empty while typing and take the fallback only when left empty', async () => {
    const seen: [string, number][] = [];
    render(
      <MantineProvider>
        <ContextualHelpProvider>
          <Harness onTiming={(k, v) => seen.push([k, v])} />
        </ContextualHelpProvider>
      </MantineProvider>,
    );
    const field = screen.getByLabelText('Sustain Time (ms)') as HTMLInputElement;
    expect(field.value).toBe('3000 ms');

    await act(async () => {
      fireEvent.focus(field);
      fireEvent.change(field, { target: { value: '' } });
    });
    expect(field.value).toBe('');
    await act(async () => {
      fireEvent.change(field, { target: { value: '1500' } });
    });
    expect(field.value).toBe('1500 ms');
    expect(seen).toEqual([['sustainTime', 1500]]);

    await act(async () => {
      fireEvent.change(field, { target: { value: '' } });
      fireEvent.blur(field);
    });
    expect(field.value).toBe('2000 ms');
    expect(seen.at(-1)).toEqual(['sustainTime', 2000]);
  });
});
