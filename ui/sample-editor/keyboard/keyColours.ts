// The colour of a key on the on-screen keyboard, by the first state that applies.
import { isBlackKey } from '../zones/keyboardGeometry';

const ZONE_WHITE = 'var(--tm-key-zone-white, #FFF3E0)';

export interface KeyState {
  dropTarget: boolean;
  playing: boolean;
  hoveredRoot: boolean;
  inHoveredZone: boolean;
  underPointer: boolean;
  mapped: boolean;
}

export function keyFill(note: number, s: KeyState): string {
  const black = isBlackKey(note);
  if (s.dropTarget) return 'var(--mantine-primary-color-light)';
  if (s.playing) return 'var(--mantine-primary-color-filled)';
  if (s.hoveredRoot)
    return black ? 'var(--tm-key-root-black, #FFB300)' : 'var(--tm-key-root-white, #FF9800)';
  if (s.inHoveredZone) return black ? 'var(--tm-key-zone-black, #E8690B)' : ZONE_WHITE;
  if (s.underPointer) return black ? '#4a4a4a' : 'var(--mantine-color-gray-1)';
  if (s.mapped) return black ? '#1f1f1f' : '#ffffff';
  return black ? '#5c5c5c' : '#d9d9d9';
}

/** Text on a key readable against its fill (a theme that darkens the zone lightens its label). */
export function keyLabelColour(fill: string): string {
  if (fill === ZONE_WHITE) return 'var(--tm-key-zone-label, #1a1a1a)';
  return fill === '#1f1f1f' || fill === '#5c5c5c' || fill === '#4a4a4a' ? '#ffffff' : '#1a1a1a';
}
