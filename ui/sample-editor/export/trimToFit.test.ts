import { describe, expect, it } from 'vitest';
import { SAMPLE_DURATION_LIMIT, SAMPLE_DURATION_LIMIT_DOUBLE_SPEED } from '../state/initialState';
import { computeMultisampleLimits } from '../state/useMultisampleLimits';
import { multisampleReducer } from '../state/reducer';
import { listOf, loadAction, stateWith } from '../state/testFixtures';
import { trimToFitAction } from './trimToFit';

describe('trim to fit', () => {
  it('moves the single sample end back by the excess and then fits', () => {
    const state = stateWith(
      'single',
      loadAction('long.wav', { root: 60, seconds: SAMPLE_DURATION_LIMIT + 3 }),
    );
    const action = trimToFitAction(state)!;
    const after = multisampleReducer(state, action);
    expect(after.singleFile!.outPoint).toBeCloseTo(SAMPLE_DURATION_LIMIT, 6);
    expect(computeMultisampleLimits(after).isOverDurationLimit).toBe(false);
    expect(trimToFitAction(after)).toBeNull();
  });

  it('shortens by twice the excess with 2x Speed: 1.5 s over takes 3 s off', () => {
    const seconds = 2 * (SAMPLE_DURATION_LIMIT_DOUBLE_SPEED + 1.5);
    const base = stateWith('single', loadAction('long.wav', { root: 60, seconds }));
    const fast = multisampleReducer(base, { type: 'SET_PITCH_SHIFT_OCTAVES', payload: 1 });
    const action = trimToFitAction(fast) as { payload: { updates: { outPoint: number } } };
    expect(action.payload.updates.outPoint).toBeCloseTo(seconds - 3, 6);
  });

  it('trims the last assigned multisample sample, never before its start, and not kits', () => {
    const state = listOf('multisample', [48, 60], SAMPLE_DURATION_LIMIT);
    const action = trimToFitAction(state)!;
    expect(action.type).toBe('UPDATE_FILE');
    const { index, updates } = (
      action as { payload: { index: number; updates: { outPoint: number } } }
    ).payload;
    expect(index).toBe(1);
    expect(updates.outPoint).toBeGreaterThanOrEqual(0);
    expect(trimToFitAction(listOf('kit', [60, 61], SAMPLE_DURATION_LIMIT))).toBeNull();
  });
});
