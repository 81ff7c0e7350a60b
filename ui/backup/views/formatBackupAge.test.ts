// Backup ages at the edges of each unit.
import { describe, expect, it } from 'vitest';
import { formatBackupAge } from './formatBackupAge';

const NOW = Date.UTC(2026, 11, 17);
const S = 1000;
const D = 86_400_000;

describe('formatBackupAge', () => {
  it.each([
    [-5 * S, 'just now'],
    [59 * S, 'just now'],
    [60 * S, '1 minute ago'],
    [59 * 60 * S, '59 minutes ago'],
    [3600 * S, '1 hour ago'],
    [23 * 3600 * S, '23 hours ago'],
    [D, '1 day ago'],
    [29 * D, '29 days ago'],
    [30 * D, '1 month ago'],
    [359 * D, '11 months ago'],
    [360 * D, '1 year ago'],
    [364 * D, '1 year ago'],
    [800 * D, '2 years ago'],
  ])('%i ms old reads "%s"', (age, text) => {
    expect(formatBackupAge(NOW - age, NOW)).toBe(text);
  });
});
