// Contrast sums for the themes: relative luminance and contrast ratio of opaque hex
// colours, and the control boundary colour each theme derives from its own text and
// background so that fields, check boxes and outlined buttons stand out at 3:1.
type Rgb = [number, number, number];

export function parseHex(hex: string): Rgb | null {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  const h = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as Rgb;
}

const channel = (v: number) => {
  const s = v / 255;
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]: Rgb) =>
  0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);

export function contrastRatio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const toHex = (c: Rgb) => `#${c.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
const mix = (a: Rgb, b: Rgb, t: number): Rgb =>
  [0, 1, 2].map((i) => a[i] * t + b[i] * (1 - t)) as Rgb;

// The theme's own border when it already reaches `min` against every background;
// otherwise the least step from the background towards the text colour that does, so
// the border keeps the theme's hue family and only gets as strong as it must.
export function controlBoundary(
  border: string,
  text: string,
  backgrounds: string[],
  min = 3.1,
): string {
  const grounds = backgrounds.map(parseHex).filter((c): c is Rgb => c !== null);
  const own = parseHex(border);
  const ink = parseHex(text);
  if (!grounds.length || !ink) return border;
  const passes = (c: Rgb) => grounds.every((g) => contrastRatio(c, g) >= min);
  if (own && passes(own)) return border;
  for (let t = 0.2; t <= 1.0001; t += 0.02) {
    const candidate = mix(ink, grounds[0], t);
    if (passes(candidate)) return toHex(candidate);
  }
  return text;
}

// A status colour (an error red, a success green) as text: the colour itself when it reads
// at `min` on every background; otherwise the least step from it towards the scheme's text
// colour that does, so the text keeps its hue and only gets as dark (or light) as it must.
export function readableTone(tone: string, text: string, backgrounds: string[], min = 4.6): string {
  const grounds = backgrounds.map(parseHex).filter((c): c is Rgb => c !== null);
  const own = parseHex(tone);
  const ink = parseHex(text);
  if (!grounds.length || !ink || !own) return tone;
  const passes = (c: Rgb) => grounds.every((g) => contrastRatio(c, g) >= min);
  for (let t = 0; t <= 1.0001; t += 0.02) {
    const candidate = mix(ink, own, t);
    if (passes(candidate)) return t === 0 ? tone : toHex(candidate);
  }
  return text;
}
