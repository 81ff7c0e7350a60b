import { describe, expect, it } from 'vitest';
import { parseConnectionCode, parseDeepLink } from './deepLinks';
import { resolveProductUrl, withQuery } from './productUrl';

const long = 'a'.repeat(129);

describe('parseDeepLink', () => {
  it.each([
    ['tamblewick://auth?code=abc&state=xyz', { kind: 'auth', code: 'abc', state: 'xyz' }],
    ['TAMBLEWICK://auth?state=s_1&code=C-2', { kind: 'auth', code: 'C-2', state: 's_1' }],
    [
      `tamblewick://auth?code=${'a'.repeat(128)}&state=x`,
      { kind: 'auth', code: 'a'.repeat(128), state: 'x' },
    ],
    ['tamblewick://item/my-kit_2/c', { kind: 'item', slug: 'my-kit_2' }],
    ['tamblewick://item///deep', { kind: 'item', slug: 'deep' }],
    ['tamblewick://import/42', { kind: 'import', id: '42' }],
  ])('reads %s', (url, expected) => {
    expect(parseDeepLink(url, 'tamblewick')).toEqual(expected);
  });

  it.each([
    `tamblewick://auth?code=${long}&state=xyz`,
    'tamblewick://auth?code=a.b&state=xyz',
    'tamblewick://auth?code=abc',
    'other://auth?code=abc&state=xyz',
    'tamblewick://item/',
    'tamblewick://item',
    'tamblewick://item/%E0%A4%A',
    // Slugs and ids keep the code's character rule: nothing that moves in a path.
    'tamblewick://item/..',
    'tamblewick://item/%2E%2E',
    'tamblewick://item/.',
    'tamblewick://item/a%2Fb',
    'tamblewick://item/a%3Fq%3D1',
    'tamblewick://item/a%20b',
    'tamblewick://import/..',
    `tamblewick://import/${long}`,
    'tamblewick://elsewhere/x',
    'not a link at all',
  ])('calls %s unknown, keeping the text', (url) => {
    expect(parseDeepLink(url, 'tamblewick')).toEqual({ kind: 'unknown', raw: url });
  });
});

describe('parseConnectionCode', () => {
  it.each([
    ['abc.def', { code: 'abc', state: 'def' }],
    ['  abc.def \n', { code: 'abc', state: 'def' }],
    ['TAMBLEWICK://auth?code=abc&state=def', { code: 'abc', state: 'def' }],
    ['.def', null],
    ['abc.', null],
    ['abc', null],
    ['abc.d.e', null],
    ['', null],
    ['tamblewick://item/abc.def', null],
    [`${long}.def`, null],
  ])('reads %j as %j', (text, expected) => {
    expect(parseConnectionCode(text, 'tamblewick')).toEqual(expected);
  });
});

describe('product addresses', () => {
  it('resolve paths on the origin only', () => {
    expect(resolveProductUrl('https://example.test/', '/')).toBe('https://example.test');
    expect(resolveProductUrl('https://example.test', '')).toBe('https://example.test');
    expect(resolveProductUrl('https://example.test', '/docs/a')).toBe(
      'https://example.test/docs/a',
    );
    expect(resolveProductUrl('https://example.test', '//elsewhere.test/x')).toBe(
      'https://example.test/elsewhere.test/x',
    );
    expect(() => resolveProductUrl('https://example.test', 'https://elsewhere.test/x')).toThrow(
      'Product paths must resolve on the supplied origin.',
    );
  });

  it('set only the query values that are present', () => {
    expect(withQuery('https://example.test/p?a=1', { a: 2, b: null, c: undefined, d: false })).toBe(
      'https://example.test/p?a=2&d=false',
    );
  });
});
