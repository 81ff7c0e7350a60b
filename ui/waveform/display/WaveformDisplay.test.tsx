import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { createAudioBuffer } from '../../audio';
import { WaveformDisplay, type WaveformDisplayHandle } from './WaveformDisplay';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

function renderActivatable() {
  const onActivate = vi.fn();
  const onInPointChange = vi.fn();
  render(
    <MantineProvider>
      <WaveformDisplay
        audioBuffer={createAudioBuffer(44100, 1, 44100)}
        width={400}
        height={120}
        inPoint={0}
        outPoint={1}
        onInPointChange={onInPointChange}
        onActivate={onActivate}
        activateLabel="Open kick.wav in the waveform editor"
      />
    </MantineProvider>,
  );
  const waveform = screen.getByRole('button', { name: 'Open kick.wav in the waveform editor' });
  return { waveform, onActivate, onInPointChange };
}

// A press-and-release in one place is both a marker press and a click to the browser; only
// a press away from the markers may open the editor.
describe('an activatable waveform', () => {
  it('opens on a click away from the markers and on Enter, not on a press of a marker', () => {
    const { waveform, onActivate, onInPointChange } = renderActivatable();
    fireEvent.pointerDown(waveform, { clientX: 1, pointerId: 1, pointerType: 'mouse' });
    fireEvent.pointerMove(waveform, { clientX: 40, pointerId: 1, pointerType: 'mouse' });
    fireEvent.pointerUp(waveform, { clientX: 40, pointerId: 1, pointerType: 'mouse' });
    fireEvent.click(waveform, { clientX: 40 });
    expect(onInPointChange).toHaveBeenCalled();
    expect(onActivate).not.toHaveBeenCalled();

    fireEvent.pointerDown(waveform, { clientX: 200, pointerId: 2, pointerType: 'mouse' });
    fireEvent.pointerUp(waveform, { clientX: 200, pointerId: 2, pointerType: 'mouse' });
    fireEvent.click(waveform, { clientX: 200 });
    expect(onActivate).toHaveBeenCalledTimes(1);

    fireEvent.keyDown(waveform, { key: 'Enter' });
    expect(onActivate).toHaveBeenCalledTimes(2);
  });
});

// Each canvas on screen is a layer the browser composites at every frame: the playhead layer is
// shown only while it holds a playhead.
describe('the playhead layer', () => {
  it('is shown while a playhead is drawn and hidden once it is cleared', () => {
    const handle = createRef<WaveformDisplayHandle>();
    render(
      <MantineProvider>
        <WaveformDisplay
          ref={handle}
          audioBuffer={createAudioBuffer(44100, 1, 44100)}
          width={400}
        />
      </MantineProvider>,
    );
    const layer = screen.getByTestId('playhead-layer');
    expect(layer.style.display).toBe('none');
    act(() => handle.current!.updatePlayhead([{ position: 0.5, opacity: 1 }]));
    expect(layer.style.display).toBe('block');
    act(() => handle.current!.updatePlayhead([{ position: 0.5, opacity: 0 }]));
    expect(layer.style.display).toBe('none');
    act(() => handle.current!.updatePlayhead([{ position: 0.25, opacity: 0.5 }]));
    act(() => handle.current!.updatePlayhead(null));
    expect(layer.style.display).toBe('none');
  });
});

// A still view is a picture: no canvas of its own on screen, busy until its picture is shown.
describe('a still waveform', () => {
  it('shows its drawing as an image, busy until the image has loaded', () => {
    const context = new Proxy({}, { get: () => () => {}, set: () => true });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
      () => context as CanvasRenderingContext2D,
    );
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/png;base64,AA');
    const handle = createRef<WaveformDisplayHandle>();
    try {
      render(
        <MantineProvider>
          <WaveformDisplay
            ref={handle}
            still
            audioBuffer={createAudioBuffer(44100, 1, 44100)}
            width={180}
            height={40}
            showTimeRuler={false}
          />
        </MantineProvider>,
      );
      const picture = screen.getByRole('img', {
        name: 'Waveform visualization, 1.00 seconds duration',
      });
      expect(picture.tagName).toBe('IMG');
      expect(picture.getAttribute('src')).toBe('data:image/png;base64,AA');
      expect(picture.getAttribute('aria-busy')).toBe('true');
      fireEvent.load(picture);
      expect(picture.getAttribute('aria-busy')).toBeNull();
      // the playhead layer is the only canvas, and it is hidden until a playhead is drawn
      expect([...document.querySelectorAll('canvas')]).toEqual([
        screen.getByTestId('playhead-layer'),
      ]);
      act(() => handle.current!.updatePlayhead([{ position: 0.5, opacity: 1 }]));
      expect(screen.getByTestId('playhead-layer').style.display).toBe('block');
    } finally {
      vi.restoreAllMocks();
    }
  });
});
