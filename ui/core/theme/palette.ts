import type { MantineColorsTuple } from '@mantine/core';

function parse(hex: string): [number, number, number] {
  const h = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}

function toHex(rgb: number[]): string {
  return `#${rgb
    .map((c) =>
      Math.round(Math.min(255, Math.max(0, c)))
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')}`;
}

export function mix(a: string, b: string, amount: number): string {
  const ca = parse(a);
  const cb = parse(b);
  return toHex(ca.map((c, i) => c + (cb[i] - c) * amount));
}

// Ten shades, lightest first, with the given colour at index `at`.
export function shadesOf(base: string, at = 6): MantineColorsTuple {
  const out: string[] = [];
  for (let i = 0; i < 10; i++) {
    if (i < at) out.push(mix(base, '#ffffff', ((at - i) / (at + 1)) * 0.92));
    else if (i === at) out.push(base.toLowerCase());
    else out.push(mix(base, '#000000', ((i - at) / (10 - at)) * 0.8));
  }
  return out as unknown as MantineColorsTuple;
}
