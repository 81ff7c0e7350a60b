import { describe, expect, it } from 'vitest';
import { errorNameOf } from './microphoneAccess';

describe('errorNameOf', () => {
  it.each([
    ['an Error subclass', new TypeError('x'), 'TypeError'],
    ['a named error-like value', { name: 'NotAllowedError', message: 'denied' }, 'NotAllowedError'],
    ['a value whose name is not text', { name: 42 }, ''],
    ['a plain string', 'NotFoundError', ''],
    ['nothing', undefined, ''],
  ])('%s', (_label, value, expected) => {
    expect(errorNameOf(value)).toBe(expected);
  });
});
