// The kit's pads in the editor: each holds the first sample rooted on its note; click plays
// it as it will sound after export, drops load or re-root samples, and the scale settings move
// the notes under the pads.
import { Alert, Button, Group, Paper, Select, Stack, Text } from '@mantine/core';
import { type DragEvent, type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { usePlayback } from '../../audio';
import { useNarrowLayout } from '../../core';
import { previewBufferFor } from '../dsp/useAudioProcessing';
import {
  AUDIO_ACCEPT,
  SAMPLE_ROW_DRAG_TYPE,
  dragHasFiles,
  isAudioFile,
} from '../loading/audioFiles';
import {
  isEditableTarget,
  PAD_GRID_STYLE,
  PAD_KEYFRAMES,
  PAD_KEYPAD_LABELS,
  PadButton,
} from '../../waveform';
import { useMultisample } from '../state/MultisampleProvider';
import { MIDI_NOTE_NAMES, midiNoteToName, setMidiNoteMapping } from '../state/notes';
import { KIT_SCALES, type KitScaleType } from '../state/scales';
import { kitPadRoots } from '../zones/kitRoots';
import { OctaveConventionSwitch } from './OctaveConventionSwitch';
import {
  KIT_EXPORT_LIMIT,
  ROOT_PAD_LABELS,
  editorPadPlayMs,
  nearestRootOfPitchClass,
  padSampleIndex,
  shiftRootByOctave,
} from './padLayout';

/** A fresh id per press, so a pad pressed again starts a new voice. */
const noteIdFor = (prefix: string) => `${prefix}-${Date.now()}`;

export interface EditorPadGridProps {
  onPadClick?(position: number): void;
  onPadDrop?(position: number, files: File[]): void;
  headerExtra?: ReactNode;
  dataTour?: string;
}

export function EditorPadGrid({
  onPadClick,
  onPadDrop,
  headerExtra,
  dataTour,
}: EditorPadGridProps) {
  const { state, dispatch, kitPadNotes } = useMultisample();
  const { playNote } = usePlayback();
  const narrow = useNarrowLayout();
  const [dropTarget, setDropTarget] = useState<number | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const chooserPad = useRef(0);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const files = state.multisampleFiles;
  const padRoots = useMemo(() => kitPadRoots(files, kitPadNotes), [files, kitPadNotes]);
  const mapping = state.midiNoteMapping;

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const moveOctave = (by: number) =>
    dispatch({
      type: 'SET_KIT_SCALE_ROOT',
      payload: shiftRootByOctave(state.kitScaleRoot, by, mapping),
    });

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.repeat || isEditableTarget(event.target)) return;
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.code === 'KeyZ') moveOctave(-1);
      if (event.code === 'KeyX') moveOctave(1);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const play = async (position: number, index: number) => {
    const file = files[index];
    if (!file?.audioBuffer) return;
    const start = file.inPoint || 0;
    const end = file.outPoint || file.duration;
    const { pan, attack, release } = state.globalParams;
    const buffer = (await previewBufferFor(file.audioBuffer, state.outputSettings)) as AudioBuffer;
    void playNote(buffer, noteIdFor(`kit-${position}`), {
      startTime: start,
      duration: Math.max(0, end - start),
      pan,
      attack,
      release,
    });
    dispatch({ type: 'START_PLAYING_FILE', payload: index });
    timers.current.push(
      setTimeout(
        () => dispatch({ type: 'STOP_PLAYING_FILE', payload: index }),
        editorPadPlayMs(end - start, release),
      ),
    );
  };

  const browse = (position: number) => {
    chooserPad.current = position;
    chooser.current?.click();
  };

  const activate = (position: number, index: number) => {
    onPadClick?.(position);
    dispatch({ type: 'SELECT_FILE', payload: index >= 0 ? index : null });
    if (index >= 0) void play(position, index);
  };

  const onDrop = (position: number, note: number, event: DragEvent) => {
    event.preventDefault();
    setDropTarget(null);
    const row = event.dataTransfer.getData(SAMPLE_ROW_DRAG_TYPE);
    if (row !== '') {
      const index = Number(row);
      if (Number.isInteger(index) && files[index]) {
        dispatch({
          type: 'UPDATE_FILE',
          payload: { index, updates: { rootNote: note, note: midiNoteToName(note, mapping) } },
        });
      }
      return;
    }
    const dropped = Array.from(event.dataTransfer.files).filter(isAudioFile);
    if (dropped.length > 0) onPadDrop?.(position, dropped);
  };

  const pitchClass = ((state.kitScaleRoot % 12) + 12) % 12;

  return (
    <Paper withBorder p="md" data-tour={dataTour}>
      <style>{PAD_KEYFRAMES}</style>
      <Stack gap="sm">
        <Group justify="space-between" wrap="wrap">
          <Group gap="xs">
            <Text fw={600}>Load and Play Samples</Text>
            <Text size="sm" c="dimmed">
              {files.length} / {KIT_EXPORT_LIMIT} loaded
            </Text>
          </Group>
          <Group gap="xs">
            {headerExtra}
            <OctaveConventionSwitch
              value={mapping}
              onChange={(next) => {
                setMidiNoteMapping(next);
                dispatch({ type: 'SET_MIDI_NOTE_MAPPING', payload: next });
              }}
            />
          </Group>
        </Group>
        {files.length > KIT_EXPORT_LIMIT && (
          <Alert color="yellow" variant="light">
            Device limit: Only the first {KIT_EXPORT_LIMIT} samples will be exported. The EP-40
            Riddim can only load {KIT_EXPORT_LIMIT} samples per kit.
          </Alert>
        )}
        <div style={PAD_GRID_STYLE} role="group" aria-label="Pads">
          {PAD_KEYPAD_LABELS.map((label, position) => {
            const note = kitPadNotes[position];
            const index = note === undefined ? -1 : padSampleIndex(padRoots, note);
            const file = index >= 0 ? files[index] : null;
            const loaded = !!file?.isLoaded;
            const playing = index >= 0 && state.playingFileIndices.has(index);
            const noteName = note === undefined ? '' : midiNoteToName(note, mapping);
            return (
              <PadButton
                key={label}
                dataIndex={position}
                keypadLabel={label}
                noteName={noteName}
                led={playing ? 'playing' : loaded ? 'loaded' : 'empty'}
                selected={index >= 0 && state.selectedMultisampleIndex === index}
                dropTarget={dropTarget === position}
                ariaLabel={`Pad ${label}, ${noteName}, ${
                  file ? `loaded with ${file.name}${playing ? ', playing' : ''}` : 'empty'
                }`}
                onClick={() => activate(position, index)}
                onDoubleClick={() => {
                  if (!file) browse(position);
                }}
                onContextMenu={(event) => {
                  if (!file) return;
                  event.preventDefault();
                  dispatch({ type: 'CLEAR_FILE', payload: index });
                }}
                onKeyDown={(event) => {
                  if ((event.key === 'Delete' || event.key === 'Backspace') && file) {
                    event.preventDefault();
                    dispatch({ type: 'CLEAR_FILE', payload: index });
                  } else if (event.key === 'Enter' || event.key === ' ') {
                    event.preventDefault();
                    if (file) activate(position, index);
                    else browse(position);
                  }
                }}
                onDragOver={(event) => {
                  const types = Array.from(event.dataTransfer.types);
                  if (!dragHasFiles(event.dataTransfer) && !types.includes(SAMPLE_ROW_DRAG_TYPE))
                    return;
                  event.preventDefault();
                  setDropTarget(position);
                }}
                onDragLeave={() => setDropTarget(null)}
                onDrop={(event) => note !== undefined && onDrop(position, note, event)}
              />
            );
          })}
        </div>
        <input
          ref={chooser}
          type="file"
          accept={AUDIO_ACCEPT}
          hidden
          aria-hidden
          tabIndex={-1}
          onChange={(event) => {
            const chosen = Array.from(event.currentTarget.files ?? []);
            event.currentTarget.value = '';
            if (chosen.length > 0) onPadDrop?.(chooserPad.current, chosen);
          }}
        />
        <Group gap="sm" align="flex-end" wrap="wrap">
          <Select
            label="Root Note"
            w={110}
            data={MIDI_NOTE_NAMES.map((name, pc) => ({ value: String(pc), label: name }))}
            value={String(pitchClass)}
            allowDeselect={false}
            onChange={(value) =>
              value !== null &&
              dispatch({
                type: 'SET_KIT_SCALE_ROOT',
                payload: nearestRootOfPitchClass(state.kitScaleRoot, Number(value)),
              })
            }
          />
          <Select
            label="Root Pad"
            w={130}
            data={ROOT_PAD_LABELS.map((label, pad) => ({
              value: String(pad),
              label: `Pad ${label}`,
            }))}
            value={String(state.kitRootPad)}
            allowDeselect={false}
            onChange={(value) =>
              value !== null && dispatch({ type: 'SET_KIT_ROOT_PAD', payload: Number(value) })
            }
          />
          <Select
            label="Scale Type"
            w={190}
            data={Object.entries(KIT_SCALES).map(([value, scale]) => ({
              value,
              label: scale.label,
            }))}
            value={state.kitScaleType}
            allowDeselect={false}
            onChange={(value) =>
              value !== null &&
              dispatch({ type: 'SET_KIT_SCALE_TYPE', payload: value as KitScaleType })
            }
          />
          <Stack gap={4}>
            <Text size="sm" fw={500} id="kit-octave-label">
              Octave
            </Text>
            <Group gap={4} role="group" aria-labelledby="kit-octave-label">
              <Button
                variant="default"
                size="xs"
                aria-label="Octave down"
                onClick={() => moveOctave(-1)}
              >
                −
              </Button>
              <Button
                variant="default"
                size="xs"
                aria-label="Octave up"
                onClick={() => moveOctave(1)}
              >
                +
              </Button>
            </Group>
          </Stack>
        </Group>
        <Text size="xs" c="dimmed">
          {narrow
            ? 'Tap empty pad to browse • Tap loaded pad to play'
            : 'Drag audio files onto pads • Double-click empty pad to browse • Click to play'}
        </Text>
      </Stack>
    </Paper>
  );
}
