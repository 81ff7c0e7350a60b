// Which reason a row's disabled controls give, and when they act.
import { describe, expect, it } from 'vitest';
import { rowActionBlock, rowActionLabel, type RowActionState } from './rowActionBlock';

const idle: RowActionState = {
  operating: false,
  syncing: false,
  loadingMetadata: false,
  location: 'device',
  hasMetadata: true,
};

describe('rowActionBlock', () => {
  it.each<[string, Partial<RowActionState>, string | null]>([
    ['idle', {}, null],
    [
      'an operation outranks a sync and a metadata read',
      { operating: true, syncing: true, loadingMetadata: true },
      'Operation in progress...',
    ],
    [
      'a sync outranks a metadata read',
      { syncing: true, loadingMetadata: true },
      'Caching device files...',
    ],
    [
      'device playback waits for any metadata read',
      { loadingMetadata: true },
      'Loading metadata...',
    ],
    [
      'computer playback of a described row does not wait',
      { loadingMetadata: true, location: 'computer' },
      null,
    ],
    [
      'computer playback of an undescribed row waits',
      { loadingMetadata: true, location: 'computer', hasMetadata: false },
      'Loading metadata...',
    ],
    [
      'a missing description alone blocks nothing',
      { hasMetadata: false, location: 'computer' },
      null,
    ],
  ])('%s', (_name, change, reason) => {
    expect(rowActionBlock({ ...idle, ...change })).toBe(reason);
  });

  it('names a blocked control by its unavailable form only while blocked', () => {
    expect(rowActionLabel('Play kick', 'Play sample', null)).toBe('Play kick');
    expect(rowActionLabel('Play kick', 'Play sample', 'Caching device files...')).toBe(
      'Play sample (unavailable)',
    );
  });
});
