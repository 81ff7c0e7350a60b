import { describe, expect, it } from 'vitest';
import { CONVERSION_ROUTES, findConversionRoute, worseFidelity } from './conversionRoutes';
import { CONVERSION_DEVICE_IDS } from './patchModel';

// Source by device: target format and quality, "-" where no route exists.
const EXPECTED: Record<string, string[]> = {
  'op1-drum': [
    'op1-drum full',
    'op1-drum good',
    'op1-drum full',
    'opxy-preset good',
    'wav-bundle approximate',
    'wav-bundle approximate',
    'tnge-multisample approximate',
  ],
  'op1-synth': [
    'op1-synth full',
    'op1-synth good',
    'op1-synth full',
    'opxy-preset good',
    'wav-bundle approximate',
    'wav-bundle approximate',
    'tnge-multisample approximate',
  ],
  'opxy-preset': [
    'op1-synth approximate',
    'op1-synth approximate',
    'op1-synth approximate',
    '-',
    'wav-bundle approximate',
    'wav-bundle approximate',
    'tnge-multisample approximate',
  ],
  'tnge-multisample': [
    'op1-synth approximate',
    'op1-synth approximate',
    'op1-synth approximate',
    'opxy-preset good',
    'wav-bundle approximate',
    'wav-bundle approximate',
    '-',
  ],
  sfz: [
    'op1-synth approximate',
    'op1-synth approximate',
    'op1-synth approximate',
    'opxy-preset good',
    'wav-bundle approximate',
    'wav-bundle approximate',
    'tnge-multisample approximate',
  ],
};

describe('conversion routes', () => {
  it('builds the 33 routes in source and device order', () => {
    expect(CONVERSION_ROUTES).toHaveLength(33);
    const expectedIds = Object.entries(EXPECTED).flatMap(([source, cells]) =>
      cells.flatMap((cell, i) => (cell === '-' ? [] : [`${source}__${CONVERSION_DEVICE_IDS[i]}`])),
    );
    expect(CONVERSION_ROUTES.map((r) => r.converterId)).toEqual(expectedIds);
    for (const [source, cells] of Object.entries(EXPECTED)) {
      const actual = CONVERSION_DEVICE_IDS.map((device) => {
        const route = findConversionRoute(source, device);
        return route ? `${route.targetFormat} ${route.quality}` : '-';
      });
      expect(actual, source).toEqual(cells);
    }
    for (const route of CONVERSION_ROUTES)
      expect(route.lossy, route.converterId).toBe(route.quality !== 'full');
  });

  it('gives the OP-1 routes their kind and preserves the kind elsewhere', () => {
    const kinds = (source: string) =>
      CONVERSION_DEVICE_IDS.map((device) => findConversionRoute(source, device)?.targetKind ?? '-');
    expect(kinds('op1-drum')).toEqual([
      'drum',
      'drum',
      'drum',
      'preserve',
      'preserve',
      'preserve',
      'preserve',
    ]);
    expect(kinds('sfz')).toEqual([
      'sampler',
      'sampler',
      'sampler',
      'preserve',
      'preserve',
      'preserve',
      'preserve',
    ]);
  });

  it('starts no route from a WAV bundle or an unknown format', () => {
    for (const device of CONVERSION_DEVICE_IDS) {
      expect(findConversionRoute('wav-bundle', device)).toBeUndefined();
      expect(findConversionRoute('wav-sample', device)).toBeUndefined();
    }
  });

  it.each([
    ['full', 'good', 'good'],
    ['good', 'full', 'good'],
    ['approximate', 'good', 'approximate'],
    ['good', 'approximate', 'approximate'],
    ['full', 'full', 'full'],
  ] as const)('the worse of %s and %s is %s', (a, b, worse) => {
    expect(worseFidelity(a, b)).toBe(worse);
  });
});
