import { describe, expect, it } from 'vitest';
import { UNSET_OFFSET, projectPadPlayMs } from './projectPads';

describe('project pads', () => {
  it('a project pad stays lit for its range, the whole sample, or 2 s when not cached', () => {
    const cached = { duration: 3, nativeRate: 46875 };
    expect(projectPadPlayMs(cached, 0, 46875)).toBe(1000);
    expect(projectPadPlayMs(cached, UNSET_OFFSET, UNSET_OFFSET)).toBe(3000);
    expect(projectPadPlayMs(null, 0, 46875)).toBe(2000);
  });
});
