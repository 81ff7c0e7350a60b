// Value formatters for knobs.
export function formatPan(v: number): string {
  if (v === 0) return 'C';
  return v < 0 ? `L${-v}` : `R${v}`;
}

function toNumber(text: string): number {
  const t = text.trim();
  return t === '' ? NaN : Number(t);
}

export function parsePan(text: string): number {
  const t = text.trim().toUpperCase();
  if (t === 'C') return 0;
  if (t.startsWith('L') || t.startsWith('R')) {
    const rest = t.slice(1).trim();
    if (rest === '') return NaN;
    const n = Number(rest);
    return t.startsWith('L') ? -n : n;
  }
  return toNumber(t);
}

export function formatSemitones(v: number): string {
  return v > 0 ? `+${v} st` : `${v} st`;
}

export function parseSemitones(text: string): number {
  return toNumber(text.replace(/st/i, ''));
}

export function parseDecibels(text: string): number {
  return toNumber(text.replace(/dBFS/i, '').replace(/dB/i, '').replace('+', ''));
}
