// "Distribute Root Notes": spread the samples' roots over a chromatic range or a scale.
import {
  Button,
  Group,
  NumberInput,
  Popover,
  SegmentedControl,
  Select,
  Stack,
  Text,
} from '@mantine/core';
import { useState } from 'react';
import { useEditorSelector } from '../state/MultisampleProvider';
import { MIDI_NOTE_NAMES, midiNoteToName } from '../state/notes';
import { KIT_SCALES, type KitScaleType } from '../state/scales';
import {
  NOTE_MAX,
  NOTE_MIN,
  chromaticCheck,
  scaleCheck,
  scaleNotes,
  startForRoot,
} from './distributeRules';
import { rootNoteOptions } from './rowCells';

const SCALE_OPTIONS = (Object.keys(KIT_SCALES) as KitScaleType[]).map((value) => ({
  value,
  label: KIT_SCALES[value].label,
}));

export function DistributePopover() {
  const { dispatch, kitPadNotes, ...state } = useEditorSelector((v) => ({
    mode: v.state.mode,
    multisampleFiles: v.state.multisampleFiles,
    midiNoteMapping: v.state.midiNoteMapping,
    kitScaleRoot: v.state.kitScaleRoot,
    kitScaleType: v.state.kitScaleType,
    dispatch: v.dispatch,
    kitPadNotes: v.kitPadNotes,
  }));
  const kit = state.mode === 'kit';
  const n = state.multisampleFiles.length;
  const mapping = state.midiNoteMapping;
  const name = (note: number) => midiNoteToName(note, mapping);
  const [opened, setOpened] = useState(false);
  const [mode, setMode] = useState<'chromatic' | 'scale'>(kit ? 'scale' : 'chromatic');
  // The list stays mounted across the Melodic / Drum Kit switch; each layout starts on its own way.
  const [layout, setLayout] = useState(state.mode);
  if (layout !== state.mode) {
    setLayout(state.mode);
    setMode(kit ? 'scale' : 'chromatic');
  }
  const [from, setFrom] = useState(51);
  const [to, setTo] = useState(58);
  const [root, setRoot] = useState(0);
  const [scale, setScale] = useState<KitScaleType>('chromatic');
  const [start, setStart] = useState(60);
  const [kitStart, setKitStart] = useState<'pad1' | 'padDot'>('pad1');

  const kitStartNote = kitStart === 'padDot' ? (kitPadNotes[9] ?? 57) : (kitPadNotes[6] ?? 60);
  const scaleRoot = kit ? ((state.kitScaleRoot % 12) + 12) % 12 : root;
  const scaleType = kit ? state.kitScaleType : scale;
  const notes = scaleNotes(scaleRoot, scaleType, kit ? kitStartNote : start, n);
  const check =
    mode === 'chromatic' ? chromaticCheck(from, to, n, name) : scaleCheck(notes, n, scaleType);
  const noteOptions = rootNoteOptions(mapping, NOTE_MIN, NOTE_MAX);

  const apply = () => {
    dispatch({
      type: 'DISTRIBUTE_ROOT_NOTES',
      payload:
        mode === 'chromatic' ? { mode, startNote: from, endNote: to } : { mode: 'scale', notes },
    });
    setOpened(false);
  };

  return (
    <Popover opened={opened} onChange={setOpened} width={300} withArrow trapFocus>
      <Popover.Target>
        <Button size="xs" variant="light" onClick={() => setOpened((o) => !o)}>
          Distribute
        </Button>
      </Popover.Target>
      <Popover.Dropdown>
        <Stack gap="xs">
          <Text fw={600} size="sm">
            Distribute Root Notes
          </Text>
          <SegmentedControl
            size="xs"
            aria-label="Distribution"
            value={mode}
            onChange={(v) => setMode(v as 'chromatic' | 'scale')}
            data={[
              { value: 'chromatic', label: 'Chromatic' },
              { value: 'scale', label: 'Scale' },
            ]}
          />
          {mode === 'chromatic' && (
            <Group grow>
              <Select
                label="From"
                size="xs"
                searchable
                data={noteOptions}
                value={String(from)}
                allowDeselect={false}
                onChange={(v) => v && setFrom(Number(v))}
                comboboxProps={{ withinPortal: false }}
              />
              <Select
                label="To"
                size="xs"
                searchable
                data={noteOptions}
                value={String(to)}
                allowDeselect={false}
                onChange={(v) => v && setTo(Number(v))}
                comboboxProps={{ withinPortal: false }}
              />
            </Group>
          )}
          {mode === 'scale' && kit && (
            <>
              <Text size="xs">Using pad grid scale: {KIT_SCALES[state.kitScaleType].label}</Text>
              <Select
                label="Start From"
                size="xs"
                allowDeselect={false}
                value={kitStart}
                onChange={(v) => v && setKitStart(v as 'pad1' | 'padDot')}
                data={[
                  { value: 'pad1', label: `Pad 1 (${name(kitPadNotes[6] ?? 60)})` },
                  { value: 'padDot', label: `Pad . (${name(kitPadNotes[9] ?? 57)})` },
                ]}
                comboboxProps={{ withinPortal: false }}
              />
            </>
          )}
          {mode === 'scale' && !kit && (
            <>
              <Group grow>
                <Select
                  label="Root"
                  size="xs"
                  allowDeselect={false}
                  value={String(root)}
                  data={MIDI_NOTE_NAMES.map((label, i) => ({ value: String(i), label }))}
                  onChange={(v) => {
                    if (v === null) return;
                    setRoot(Number(v));
                    setStart((s) => startForRoot(s, Number(v)));
                  }}
                  comboboxProps={{ withinPortal: false }}
                />
                <Select
                  label="Scale"
                  size="xs"
                  allowDeselect={false}
                  value={scale}
                  data={SCALE_OPTIONS}
                  onChange={(v) => v && setScale(v as KitScaleType)}
                  comboboxProps={{ withinPortal: false }}
                />
              </Group>
              <NumberInput
                label="Start From"
                size="xs"
                min={NOTE_MIN}
                max={NOTE_MAX}
                value={start}
                onChange={(v) =>
                  setStart(Math.max(NOTE_MIN, Math.min(NOTE_MAX, Math.round(Number(v)) || 60)))
                }
              />
            </>
          )}
          <Text size="xs" c={check.error ? 'red' : 'dimmed'}>
            {check.text}
          </Text>
          <Button size="xs" disabled={!check.canApply} onClick={apply}>
            Apply
          </Button>
        </Stack>
      </Popover.Dropdown>
    </Popover>
  );
}
