import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { WaveformCanvas } from './WaveformCanvas';

describe('the marker dialog canvas unit', () => {
  it('zooms about the centre, keeps the view start inside the sound and starts whole on reopen', () => {
    const { result, rerender } = renderHook(
      (isOpen: boolean) => WaveformCanvas({ isOpen, audioBuffer: null }),
      { initialProps: true },
    );
    act(() => result.current.handleZoomIn());
    act(() => result.current.handleZoomIn());
    expect([result.current.zoomLevel, result.current.zoomStart]).toEqual([4, 0.375]);
    act(() => result.current.setZoomStart(0.9));
    expect(result.current.zoomStart).toBe(0.75);
    act(() => result.current.setZoomStart(-1));
    expect(result.current.zoomStart).toBe(0);
    rerender(false);
    rerender(true);
    expect([result.current.zoomLevel, result.current.zoomStart]).toEqual([1, 0]);
  });
});
