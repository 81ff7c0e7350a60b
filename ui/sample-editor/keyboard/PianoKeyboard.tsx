// The on-screen keyboard: keys 0–127 coloured by their zones, played by pointer, computer keys
// and MIDI; list rows and audio files can be dropped onto keys.
import { Button, Group, Paper, Popover, Stack, Text } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { type DragEvent, type ReactNode, useCallback, useEffect, useRef, useState } from 'react';
import { belowStatusRegion } from '../../core';
import { MidiDevicePicker } from '../../midi-input';
import { SAMPLE_ROW_DRAG_TYPE, dragHasFiles } from '../loading/audioFiles';
import { OctaveConventionSwitch } from '../pads/OctaveConventionSwitch';
import { type MultisampleContextValue, useEditorSelector } from '../state/MultisampleProvider';
import { midiNoteToName, setMidiNoteMapping } from '../state/notes';
import {
  BLACK_KEY_HEIGHT,
  BLACK_KEY_WIDTH,
  KEYBOARD_WIDTH,
  MIDI_CHANNEL_KEY,
  WHITE_KEY_HEIGHT,
  WHITE_KEY_WIDTH,
  isBlackKey,
  keyX,
  octaveScrollLeft,
} from '../zones/keyboardGeometry';
import { ComputerKeyStrip } from './ComputerKeyStrip';
import { KeyboardZoneEditor } from './KeyboardZoneEditor';
import { keyFill, keyLabelColour } from './keyColours';
import {
  cKeyLabel,
  droppedOnKey,
  keyAriaLabel,
  loadedSampleCount,
  offersRangeReset,
} from './keyboardView';
import { useComputerKeys } from './useComputerKeys';
import { useKeyboardLayout } from './useKeyboardLayout';
import { useMidiKeys } from './useMidiKeys';

export const MAX_LOADED_LABEL = 8;

export interface PianoKeyboardProps {
  onKeyClick?(note: number): void;
  onKeyRelease?(note: number): void;
  onUnassignedKeyClick?(note: number): void;
  onKeyDrop?(note: number, files: File[]): void;
  onSampleNoteDrop?(note: number, fileIndex: number): void;
  isPinned?: boolean;
  onTogglePin?(): void;
  isActive?: boolean;
  headerExtra?: ReactNode;
  dataTour?: string;
}

const pickShown = ({ state }: MultisampleContextValue) => ({
  mode: state.mode,
  midiNoteMapping: state.midiNoteMapping,
  multisampleFiles: state.multisampleFiles,
  singleFile: state.singleFile,
  loopFile: state.loopFile,
  pitchedFile: state.pitchedFile,
  hoveredFileIndex: state.hoveredFileIndex,
});
const pickZones = (v: MultisampleContextValue) => ({
  dispatch: v.dispatch,
  zoneMap: v.zoneMap,
  zoneRanges: v.zoneRanges,
  fileToNotesMap: v.fileToNotesMap,
});

const NOTES = Array.from({ length: 128 }, (_, n) => n);
const WHITE_NOTES = NOTES.filter((n) => !isBlackKey(n));
const BLACK_NOTES = NOTES.filter(isBlackKey);

function readChannel(): number {
  try {
    const value = Number(localStorage.getItem(MIDI_CHANNEL_KEY));
    return Number.isInteger(value) && value >= 0 && value <= 16 ? value : 0;
  } catch {
    return 0;
  }
}

export function PianoKeyboard({
  onKeyClick,
  onKeyRelease,
  onUnassignedKeyClick,
  onKeyDrop,
  onSampleNoteDrop,
  isPinned = false,
  onTogglePin,
  isActive = true,
  headerExtra,
  dataTour,
}: PianoKeyboardProps) {
  // Only what the keys show: a rename or a sound parameter leaves the keyboard as it is.
  const state = useEditorSelector(pickShown);
  const { dispatch, zoneMap, zoneRanges, fileToNotesMap } = useEditorSelector(pickZones);
  const compact = useMediaQuery('(max-width: 768px), (pointer: coarse)') ?? false;
  const layout = useKeyboardLayout();
  const [lit, setLit] = useState<ReadonlySet<number>>(new Set());
  const [pointerKey, setPointerKey] = useState<number | null>(null);
  const [dropKey, setDropKey] = useState<number | null>(null);
  // The last key clicked that plays nothing: said under the keyboard, so a click is never lost.
  const [emptyKey, setEmptyKey] = useState<number | null>(null);
  const [channel, setChannel] = useState(readChannel);
  const pressed = useRef(new Set<number>());
  const scroller = useRef<HTMLDivElement>(null);
  const mapping = state.midiNoteMapping;

  const mapped = useCallback((note: number) => zoneMap.has(note), [zoneMap]);
  const light = useCallback(
    (note: number, on: boolean) =>
      setLit((current) => {
        if (current.has(note) === on) return current;
        const next = new Set(current);
        if (on) next.add(note);
        else next.delete(note);
        return next;
      }),
    [],
  );
  const press = useCallback(
    (note: number) => {
      onKeyClick?.(note);
      light(note, true);
    },
    [onKeyClick, light],
  );
  const release = useCallback(
    (note: number) => {
      onKeyRelease?.(note);
      light(note, false);
    },
    [onKeyRelease, light],
  );

  const { octave } = useComputerKeys(isActive, mapped, press, release);
  const midi = useMidiKeys({
    active: isActive,
    channel,
    isMapped: mapped,
    press,
    release: (note) => onKeyRelease?.(note),
    unlight: (note) => light(note, false),
  });

  // Centre the computer-key octave: at once on first show, smoothly afterwards.
  const firstScroll = useRef(true);
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const left = octaveScrollLeft(octave, element.clientWidth);
    element.scrollTo?.({ left, behavior: firstScroll.current ? 'auto' : 'smooth' });
    firstScroll.current = false;
  }, [octave, mapping]);

  const loadedCount = loadedSampleCount(state);
  const hovered = state.hoveredFileIndex;
  const hoveredZone = hovered !== null ? fileToNotesMap.get(hovered) : undefined;
  const hoveredRoot =
    hovered !== null ? zoneRanges.find((z) => z.fileIndex === hovered) : undefined;
  const showReset = offersRangeReset(state.mode, zoneRanges);

  const pointerDown = (note: number) => {
    if (mapped(note)) {
      setEmptyKey(null);
      pressed.current.add(note);
      press(note);
    } else {
      setEmptyKey(note);
      onUnassignedKeyClick?.(note);
    }
  };
  const pointerUp = (note: number) => {
    if (!pressed.current.delete(note)) return;
    release(note);
  };
  const drop = (note: number, event: DragEvent) => {
    event.preventDefault();
    setDropKey(null);
    const dropped = droppedOnKey(event.dataTransfer);
    if (dropped?.kind === 'row') onSampleNoteDrop?.(note, dropped.fileIndex);
    else if (dropped) onKeyDrop?.(note, dropped.files);
  };

  const renderKey = (note: number) => {
    const black = isBlackKey(note);
    const isMapped = mapped(note);
    const playing = lit.has(note);
    const fill = keyFill(note, {
      dropTarget: dropKey === note,
      playing,
      hoveredRoot: hoveredRoot?.rootNote === note,
      inHoveredZone: !!hoveredZone?.has(note),
      underPointer: pointerKey === note,
      mapped: isMapped,
    });
    const label = keyAriaLabel(midiNoteToName(note, mapping), isMapped, playing);
    return (
      <div
        key={note}
        role="button"
        tabIndex={-1}
        aria-label={label}
        data-note={note}
        data-mapped={isMapped || undefined}
        onPointerDown={(event) => {
          event.preventDefault();
          pointerDown(note);
        }}
        onPointerUp={() => pointerUp(note)}
        onPointerEnter={() => {
          setPointerKey(note);
          const entry = zoneMap.get(note);
          if (entry && state.mode === 'multisample')
            dispatch({ type: 'SET_HOVERED_FILE', payload: entry.fileIndex });
        }}
        onPointerLeave={() => {
          setPointerKey((k) => (k === note ? null : k));
          pointerUp(note);
        }}
        onDragOver={(event) => {
          const types = Array.from(event.dataTransfer.types);
          if (!dragHasFiles(event.dataTransfer) && !types.includes(SAMPLE_ROW_DRAG_TYPE)) return;
          event.preventDefault();
          setDropKey(note);
        }}
        onDragLeave={() => setDropKey((k) => (k === note ? null : k))}
        onDrop={(event) => drop(note, event)}
        style={{
          position: 'absolute',
          left: keyX(note),
          top: 0,
          width: black ? BLACK_KEY_WIDTH : WHITE_KEY_WIDTH,
          height: black ? BLACK_KEY_HEIGHT : WHITE_KEY_HEIGHT,
          background: fill,
          border: '1px solid #444',
          borderRadius: '0 0 3px 3px',
          zIndex: black ? 2 : 1,
          boxSizing: 'border-box',
          display: 'flex',
          alignItems: 'flex-end',
          justifyContent: 'center',
          paddingBottom: 4,
          fontSize: 10,
          color: keyLabelColour(fill),
          userSelect: 'none',
          touchAction: 'none',
          cursor: 'pointer',
        }}
      >
        {cKeyLabel(note, mapping)}
      </div>
    );
  };

  return (
    <Paper
      withBorder
      p="sm"
      data-tour={dataTour}
      style={isPinned ? { position: 'sticky', top: belowStatusRegion(10), zIndex: 5 } : undefined}
    >
      <Stack gap="xs">
        <Group justify="space-between" wrap="wrap" gap="xs">
          <Group gap="xs">
            <Text fw={600}>Load and Play Samples</Text>
            <Text size="sm" c="dimmed">
              {loadedCount} / {MAX_LOADED_LABEL} loaded
            </Text>
          </Group>
          <Group gap="xs">
            {headerExtra}
            {showReset && (
              <Button
                size="xs"
                variant="default"
                onClick={() => dispatch({ type: 'RESET_ZONE_RANGES' })}
              >
                Reset Ranges
              </Button>
            )}
            {!compact && (
              <OctaveConventionSwitch
                value={mapping}
                onChange={(next) => {
                  setMidiNoteMapping(next);
                  dispatch({ type: 'SET_MIDI_NOTE_MAPPING', payload: next });
                }}
              />
            )}
            {!compact && (
              <Popover position="bottom-end" withArrow shadow="md">
                <Popover.Target>
                  <Button size="xs" variant={midi.connected ? 'light' : 'default'}>
                    MIDI
                  </Button>
                </Popover.Target>
                <Popover.Dropdown>
                  <MidiDevicePicker
                    showInputsOnly
                    initialChannel={channel}
                    onChannelChange={(next) => {
                      setChannel(next);
                      try {
                        localStorage.setItem(MIDI_CHANNEL_KEY, String(next));
                      } catch {
                        // Without storage the channel holds for this run.
                      }
                    }}
                  />
                </Popover.Dropdown>
              </Popover>
            )}
            {!compact && onTogglePin && (
              <Button size="xs" variant={isPinned ? 'light' : 'default'} onClick={onTogglePin}>
                {isPinned ? 'Unpin keyboard' : 'Pin keyboard to top'}
              </Button>
            )}
          </Group>
        </Group>
        <div
          ref={scroller}
          tabIndex={0}
          role="group"
          aria-label="Keyboard"
          // ten octaves are wider than any window: the keyboard scrolls sideways by design
          data-scrolls-sideways
          style={{ overflowX: 'auto', overflowY: 'hidden' }}
        >
          <div style={{ width: KEYBOARD_WIDTH, position: 'relative' }}>
            <KeyboardZoneEditor />
            {!compact && <ComputerKeyStrip octave={octave} layout={layout} lit={lit} />}
            <div style={{ position: 'relative', height: WHITE_KEY_HEIGHT }}>
              {WHITE_NOTES.map(renderKey)}
              {BLACK_NOTES.map(renderKey)}
            </div>
          </div>
        </div>
        <Text size="xs" c="dimmed" role="status" data-testid="keyboard-empty-key" mih="1.5em">
          {emptyKey !== null && !mapped(emptyKey)
            ? `${midiNoteToName(emptyKey, mapping)} has no sample. Drop an audio file on the key to load it there, or use Add Samples.`
            : ''}
        </Text>
      </Stack>
    </Paper>
  );
}
