// The computer keys' letters over the octave they play, lit with the keys they sound, and
// the keys that move that octave down and up where there is one to move to.
import {
  MAX_OCTAVE,
  MIN_OCTAVE,
  OCTAVE_DOWN_CODE,
  OCTAVE_UP_CODE,
  KEYBOARD_WIDTH,
  isBlackKey,
  keyLetter,
  keyX,
  octaveStrip,
  type KeyboardLayout,
} from '../zones/keyboardGeometry';

export function ComputerKeyStrip({
  octave,
  layout,
  lit,
}: {
  octave: number;
  layout: KeyboardLayout;
  lit: ReadonlySet<number>;
}) {
  const strip = octaveStrip(octave, layout);
  const stripLeft = keyX(Math.max(0, octave * 12 + 24));
  return (
    <div
      aria-hidden
      style={{ position: 'relative', height: 20, width: KEYBOARD_WIDTH }}
      data-testid="computer-key-strip"
    >
      {octave > MIN_OCTAVE && (
        <span style={{ ...stripLabel, left: Math.max(0, stripLeft - 34) }}>
          {keyLetter(OCTAVE_DOWN_CODE, layout)} ◀
        </span>
      )}
      {strip.map((k) => (
        <span
          key={k.code}
          style={{
            ...stripLabel,
            left: keyX(k.note) + (isBlackKey(k.note) ? 0 : 5),
            fontWeight: lit.has(k.note) ? 800 : 600,
            color: lit.has(k.note) ? 'var(--mantine-primary-color-filled)' : undefined,
          }}
        >
          {k.letter}
        </span>
      ))}
      {octave < MAX_OCTAVE && (
        <span
          style={{
            ...stripLabel,
            left: keyX(Math.min(127, octave * 12 + 35)) + 24,
          }}
        >
          ▶ {keyLetter(OCTAVE_UP_CODE, layout)}
        </span>
      )}
    </div>
  );
}

const stripLabel = {
  position: 'absolute' as const,
  top: 2,
  fontSize: 11,
  lineHeight: '16px',
  whiteSpace: 'nowrap' as const,
  color: 'var(--mantine-color-dimmed)',
};
