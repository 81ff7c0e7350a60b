// The marker dialog's phone layout: frame steppers within their bounds, loop steppers only
// with the loop on, and "Apply" handing back the markers in seconds.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bufferFromChannels } from '../../audio';
import { stepperTime } from './PhoneMarkerSections';
import { WaveformEditorModal } from './WaveformEditorModal';

const layout = vi.hoisted(() => ({ phone: true }));
vi.mock('./usePhoneLayout', () => ({ usePhoneLayout: () => layout.phone }));

afterEach(cleanup);

function open(onSave = vi.fn()) {
  render(
    <MantineProvider>
      <WaveformEditorModal
        isOpen
        onClose={() => undefined}
        audioBuffer={bufferFromChannels([new Float32Array(1000)], 1000)}
        fileName="kick.wav"
        initialInPoint={0}
        initialOutPoint={1}
        initialLoopStart={-1}
        initialLoopEnd={-1}
        onSave={onSave}
      />
    </MantineProvider>,
  );
  return onSave;
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('the marker dialog on a phone', () => {
  it('steps markers one frame within their bounds and applies them in seconds', async () => {
    layout.phone = true;
    const onSave = open();
    expect(button('Sample Start: one frame back').disabled).toBe(true);
    expect(button('Sample End: one frame forward').disabled).toBe(true);
    expect(screen.queryByText('Loop Start')).toBeNull();
    await act(async () => button('Sample Start: one frame forward').click());
    await act(async () => button('Sample Start: one frame forward').click());
    await act(async () => button('Sample End: one frame back').click());
    expect(screen.getByText('2 · 0.00200 s')).toBeTruthy();
    expect(screen.getByText('999 · 0.99900 s')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByLabelText('Enable Loop')));
    expect(screen.getByText('Loop Start')).toBeTruthy();
    expect(button('Preview').textContent).toBe('Preview');
    expect(button('Preview Loop').textContent).toBe('Preview Loop');
    await act(async () => button('Apply').click());
    const [start, end, loopStart, loopEnd] = onSave.mock.calls[0];
    expect([start, end]).toEqual([0.002, 0.999]);
    expect(loopStart).toBeGreaterThanOrEqual(start);
    expect(loopEnd).toBeLessThanOrEqual(end);
    expect(loopEnd).toBeGreaterThan(loopStart);
  });

  it('keeps the desktop layout off phones', () => {
    layout.phone = false;
    open();
    expect(screen.queryByText('Trim')).toBeNull();
    expect(button('Play Selection (P)')).toBeTruthy();
    expect(button('Save')).toBeTruthy();
  });

  it.each([
    [22050, 44100, '0.50000 s'],
    [96000, 192000, '0.500000 s'],
  ])('shows frame %i at %i Hz as %s', (frame, rate, text) => {
    expect(stepperTime(frame, rate)).toBe(text);
  });
});
