// The octave-naming switch shared by the keyboard and the pads: which octave number note 60 has.
import { SegmentedControl } from '@mantine/core';
import type { MidiNoteMapping } from '../state/notes';

export function OctaveConventionSwitch({
  value,
  onChange,
}: {
  value: MidiNoteMapping;
  onChange(next: MidiNoteMapping): void;
}) {
  return (
    <SegmentedControl
      size="xs"
      aria-label="Octave naming"
      value={value}
      onChange={(next) => onChange(next as MidiNoteMapping)}
      data={[
        { value: 'C3', label: 'C3=60' },
        { value: 'C4', label: 'C4=60' },
      ]}
    />
  );
}
