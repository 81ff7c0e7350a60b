// Picking the device (or channel) that is already chosen, as a user does after the page has
// restored the stored choice, must keep it rather than clear it.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContextualHelpProvider } from '../../core';
import { InputSetupSection, type InputSetupProps } from './InputSetupSection';

afterEach(() => cleanup());

function renderSection() {
  const props: InputSetupProps = {
    isRecording: false,
    loading: false,
    enumerationError: null,
    midiInitError: null,
    hiddenCount: 0,
    inputOptions: [
      { value: 'mic', label: 'Desk Mic' },
      { value: 'loop', label: 'Loopback' },
    ],
    inputId: 'mic',
    onInputChange: vi.fn(),
    onRetry: vi.fn(),
    onRefresh: vi.fn(),
    previewError: null,
    showLoopbackNotice: false,
    gainDb: 0,
    onGainMove: vi.fn(),
    onGainEnd: vi.fn(),
    previewActive: false,
    level: 0,
    monitorEnabled: false,
    onMonitorChange: vi.fn(),
    midiInitialised: true,
    outputOptions: [{ value: 'synth', label: 'Synth' }],
    outputId: 'synth',
    onOutputChange: vi.fn(),
    channel: 5,
    onChannelChange: vi.fn(),
    testNoteName: 'C4',
    onTestNote: vi.fn(),
  };
  render(
    <MantineProvider>
      <ContextualHelpProvider>
        <InputSetupSection {...props} />
      </ContextualHelpProvider>
    </MantineProvider>,
  );
  return props;
}

describe('InputSetupSection choices', () => {
  const cases: [string, string, (p: InputSetupProps) => ReturnType<typeof vi.fn>, unknown][] = [
    ['Audio Input Device', 'Desk Mic', (p) => p.onInputChange as never, 'mic'],
    ['MIDI Output Device', 'Synth', (p) => p.onOutputChange as never, 'synth'],
    ['MIDI Channel', 'Channel 5', (p) => p.onChannelChange as never, 5],
  ];
  it.each(cases)('picking the chosen %s again keeps it', async (label, text, handler, kept) => {
    const props = renderSection();
    const field = screen
      .getAllByLabelText(label)
      .find((e) => e instanceof HTMLInputElement) as HTMLInputElement;
    expect(field.value).toBe(text);
    await act(async () => {
      fireEvent.click(field);
    });
    const option = (await screen.findAllByRole('option', { hidden: true })).find(
      (o) => o.textContent === text,
    );
    await act(async () => {
      fireEvent.click(option!);
    });
    for (const [value] of handler(props).mock.calls) expect(value).toBe(kept);
    expect(field.value).toBe(text);
  });
});
