import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { stateWith } from './testFixtures';
import { useUndoRedo } from './useUndoRedo';

const mount = () => renderHook(() => useUndoRedo(() => stateWith('multisample')));

function press(
  key: string,
  modifiers: { ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean },
) {
  const event = new KeyboardEvent('keydown', { key, cancelable: true, ...modifiers });
  act(() => {
    window.dispatchEvent(event);
  });
  return event;
}

afterEach(cleanup);

describe('useUndoRedo', () => {
  it('undoes and redoes from the window keys and keeps the browser from handling them', () => {
    const { result } = mount();
    act(() => result.current.dispatch({ type: 'SET_PRESET_NAME', payload: 'Pads' }));
    expect(result.current.history).toMatchObject({
      canUndo: true,
      undoDescription: 'Rename preset',
      historyLength: 1,
    });

    const undo = press('Z', { ctrlKey: true });
    expect(undo.defaultPrevented).toBe(true);
    expect(result.current.state.presetName).not.toBe('Pads');
    expect(result.current.history).toMatchObject({
      canUndo: false,
      canRedo: true,
      redoDescription: 'Current state',
    });

    press('y', { metaKey: true });
    expect(result.current.state.presetName).toBe('Pads');
    press('z', { metaKey: true });
    press('z', { ctrlKey: true, shiftKey: true });
    expect(result.current.state.presetName).toBe('Pads');
  });

  it('leaves other keys to the browser', () => {
    const { result } = mount();
    act(() => result.current.dispatch({ type: 'SET_PRESET_NAME', payload: 'Pads' }));
    const plain = press('z', {});
    expect(plain.defaultPrevented).toBe(false);
    expect(result.current.state.presetName).toBe('Pads');
  });

  it('stops listening once its owner is gone', () => {
    const { result, unmount } = mount();
    act(() => result.current.dispatch({ type: 'SET_PRESET_NAME', payload: 'Pads' }));
    unmount();
    expect(press('z', { ctrlKey: true }).defaultPrevented).toBe(false);
  });

  it('records work that dispatches across awaits as one step, and applies "apply" unrecorded', async () => {
    const { result } = mount();
    const before = result.current.state.presetName;
    await act(() =>
      result.current.runAsUndoStep('Import samples', async () => {
        result.current.dispatch({ type: 'SET_PRESET_NAME', payload: 'One' });
        await Promise.resolve();
        result.current.dispatch({ type: 'SET_BIT_DEPTH', payload: 8 });
      }),
    );
    expect(result.current.history).toMatchObject({
      historyLength: 1,
      undoDescription: 'Import samples',
    });

    act(() =>
      result.current.send({ kind: 'apply', action: { type: 'SET_PRESET_NAME', payload: 'Two' } }),
    );
    expect(result.current.history.historyLength).toBe(1);

    act(() => result.current.undo());
    expect(result.current.state.presetName).toBe(before);
    expect(result.current.state.outputSettings.bitDepth).not.toBe(8);
  });
});
