import { describe, expect, it } from 'vitest';
import { cutServiceText, SERVICE_TEXT_LIMIT } from './outsideText';

describe('a service text shown to the user', () => {
  it('keeps a short text whole', () => {
    expect(cutServiceText('Down for maintenance.')).toBe('Down for maintenance.');
    const exact = 'x'.repeat(SERVICE_TEXT_LIMIT);
    expect(cutServiceText(exact)).toBe(exact);
  });

  it.each([
    ['one long word', 'a'.repeat(5000)],
    ['words', 'word '.repeat(1000)],
    ['emoji', '🎹'.repeat(5000)],
  ])('cuts %s of 5,000 to the limit, ending in an ellipsis', (_name, text) => {
    const cut = cutServiceText(text);
    const points = Array.from(cut);
    expect(points.length).toBeLessThanOrEqual(SERVICE_TEXT_LIMIT);
    expect(cut.endsWith('…')).toBe(true);
    expect(text.startsWith(cut.slice(0, -1))).toBe(true);
    // No half of a surrogate pair is left at the cut.
    expect(cut).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/);
  });
});
