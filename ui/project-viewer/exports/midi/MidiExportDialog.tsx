// The MIDI export dialog: the whole project, or chosen pads over chosen scenes.
import { Button, Checkbox, Group, Modal, SegmentedControl, Stack, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { GROUP_LETTERS, type GroupLetter, type ProjectModel } from '../../../project-codec';
import { padKeyLabel } from '../../model/padLabels';
import type { PadLane } from '../../model/timelineEvents';
import { initialSceneRange, messageOf } from '../sceneChoices';
import { SceneRangeSelects } from '../SceneRangeSelects';
import { SAVE_CANCELLED } from '../stems/stemsZip';
import {
  exportProjectMidiZip,
  midiZip,
  saveSelectedPadsMidi,
  selectedPadMidiFiles,
} from './midiExport';

export interface MidiPreselection {
  group: GroupLetter;
  /** −1 stands for every pad of the group that has notes. */
  padIndex: number;
}

type Mode = 'full' | 'select';
const CLOSE_AFTER_MS = 2000;
const padKey = (group: GroupLetter, padIndex: number) => `${group}:${padIndex}`;

/** The selection an opening with a preselection starts from. */
export function preselectedPads(
  preselection: MidiPreselection,
  padLanes: Partial<Record<GroupLetter, PadLane[]>> | null,
): string[] {
  if (preselection.padIndex >= 0) return [padKey(preselection.group, preselection.padIndex)];
  return (padLanes?.[preselection.group] ?? [])
    .filter((lane) => lane.events.length > 0)
    .map((lane) => padKey(preselection.group, lane.padAddress));
}

export function MidiExportDialog(props: {
  opened: boolean;
  onClose(): void;
  project: ProjectModel;
  projectName: string;
  padLanes: Partial<Record<GroupLetter, PadLane[]>> | null;
  preselection?: MidiPreselection | null;
  preselectedScene?: number | null;
  sceneCount: number;
  onExported(): void;
}) {
  const { opened, padLanes, sceneCount } = props;
  const [mode, setMode] = useState<Mode>('full');
  const [selection, setSelection] = useState<string[]>([]);
  const [start, setStart] = useState(1);
  const [end, setEnd] = useState(sceneCount);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (closeTimer.current && clearTimeout(closeTimer.current)), []);

  // Each opening applies its preselection (state adjusted while rendering on the prop change).
  const [seenOpen, setSeenOpen] = useState(false);
  if (opened !== seenOpen) {
    setSeenOpen(opened);
    if (opened) {
      if (props.preselection) {
        setMode('select');
        setSelection(preselectedPads(props.preselection, padLanes));
      }
      const [s, e] = initialSceneRange(sceneCount, props.preselectedScene);
      setStart(s);
      setEnd(e);
      setStatus('');
      setError('');
    }
  }

  const hasLanes = padLanes !== null && GROUP_LETTERS.some((g) => (padLanes[g]?.length ?? 0) > 0);
  const shownMode: Mode = hasLanes ? mode : 'full';
  const close = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    props.onClose();
  };

  const run = async () => {
    if (busy) return;
    setBusy(true);
    setStatus('');
    setError('');
    try {
      if (shownMode === 'full') {
        await exportProjectMidiZip(props.project, props.projectName);
      } else {
        const files = selectedPadMidiFiles(props.project, padLanes ?? {}, selection, [
          start - 1,
          end - 1,
        ]);
        await saveSelectedPadsMidi(midiZip(files), props.projectName);
      }
      setStatus('MIDI files exported successfully.');
      props.onExported();
      closeTimer.current = setTimeout(close, CLOSE_AFTER_MS);
    } catch (caught) {
      const text = messageOf(caught);
      if (text !== SAVE_CANCELLED) setError(text);
    } finally {
      setBusy(false);
    }
  };

  const groupsWithLanes = GROUP_LETTERS.map(
    (group) => [group, (padLanes?.[group] ?? []).filter((l) => l.events.length > 0)] as const,
  ).filter(([, lanes]) => lanes.length > 0);
  const toggle = (key: string, on: boolean) =>
    setSelection((list) =>
      on ? [...list.filter((k) => k !== key), key] : list.filter((k) => k !== key),
    );

  return (
    <Modal
      opened={opened}
      onClose={close}
      title="Export MIDI"
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      size="lg"
      closeButtonProps={{ 'aria-label': 'Close dialog' }}
    >
      <Stack gap="sm">
        <div>
          <Text fw={600} size="sm" id="midi-export-mode">
            Export Mode
          </Text>
          <SegmentedControl
            aria-labelledby="midi-export-mode"
            value={shownMode}
            disabled={busy}
            onChange={(value) => setMode(value === 'select' ? 'select' : 'full')}
            data={[
              { value: 'full', label: 'Full Project' },
              { value: 'select', label: 'Select Pads', disabled: !hasLanes },
            ]}
          />
        </div>
        {shownMode === 'full' && (
          <Text size="sm">
            Exports all active pads across all groups as individual MIDI files bundled in a ZIP
            archive.
          </Text>
        )}
        {shownMode === 'full' && !hasLanes && (
          <Text size="xs" c="dimmed">
            Switch to the Timeline tab to enable per-pad selection.
          </Text>
        )}
        {shownMode === 'select' &&
          groupsWithLanes.map(([group, lanes]) => {
            const keys = lanes.map((lane) => padKey(group, lane.padAddress));
            const all = keys.every((key) => selection.includes(key));
            return (
              <Stack key={group} gap={4}>
                <Group justify="space-between">
                  <Text fw={600} size="sm">
                    Group {group.toUpperCase()}
                  </Text>
                  <Button
                    size="compact-xs"
                    variant="subtle"
                    disabled={busy}
                    onClick={() =>
                      setSelection((list) =>
                        all
                          ? list.filter((k) => !keys.includes(k))
                          : [...list, ...keys.filter((k) => !list.includes(k))],
                      )
                    }
                  >
                    {all ? 'Deselect All' : 'Select All'}
                  </Button>
                </Group>
                <Group gap="md">
                  {lanes.map((lane) => {
                    const key = padKey(group, lane.padAddress);
                    const label = padKeyLabel(lane.padAddress + 1);
                    return (
                      <Checkbox
                        key={key}
                        label={lane.soundName ? `${label} (${lane.soundName})` : label}
                        checked={selection.includes(key)}
                        disabled={busy}
                        onChange={(event) => toggle(key, event.currentTarget.checked)}
                      />
                    );
                  })}
                </Group>
              </Stack>
            );
          })}
        {shownMode === 'select' && sceneCount > 1 && (
          <SceneRangeSelects
            sceneCount={sceneCount}
            start={start}
            end={end}
            disabled={busy}
            onChange={(nextStart, nextEnd) => {
              setStart(nextStart);
              setEnd(nextEnd);
            }}
          />
        )}
        {status && (
          <Text size="sm" c="green.8">
            {status}
          </Text>
        )}
        {error && (
          <Text size="sm" c="red" role="alert">
            {error}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={close} disabled={busy}>
            Close
          </Button>
          <Button
            loading={busy}
            disabled={busy || (shownMode === 'select' && selection.length === 0)}
            onClick={() => void run()}
          >
            Export MIDI
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
