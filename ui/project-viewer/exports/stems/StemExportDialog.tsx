// The bounce dialog: groups or pad tracks, scene range, format and effect, with progress
// and cancel; a preselected pad bounces to one WAV.
import {
  Alert,
  Button,
  Checkbox,
  Group,
  Modal,
  Progress,
  SegmentedControl,
  Stack,
  Switch,
  Text,
} from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { logEvent } from '../../../core';
import { GROUP_LETTERS, type GroupLetter } from '../../../project-codec';
import { FIDELITY_TEXT } from '../../view/FidelityBanner';
import { initialSceneRange, messageOf } from '../sceneChoices';
import { SceneRangeSelects } from '../SceneRangeSelects';
import type { StemExportSource } from './renderScenes';
import {
  type AbortFlag,
  SAVE_CANCELLED,
  exportPadWav,
  exportStemsZip,
  isUsableSourceRate,
  sanitizeFileStem,
  saveStemsZip,
} from './stemsZip';

export interface PreselectedPad {
  group: GroupLetter;
  padIndex: number;
  soundName?: string;
}

export interface ChoiceMemory {
  get(): KeptChoices | null;
  set(choices: KeptChoices | null): void;
}

export function createChoiceMemory(): ChoiceMemory {
  let choices: KeptChoices | null = null;
  return {
    get: () => choices,
    set: (next) => {
      choices = next;
    },
  };
}

type RateChoice = 'source' | '44100' | '48000';
type Phase = 'idle' | 'rendering' | 'done' | 'error';

/** Choices kept from one opening to the next while the timeline stays open. */
export interface KeptChoices {
  exportMode: 'group' | 'pad';
  split: boolean;
  wet: boolean;
  bitDepth: '16' | '24';
  rate: RateChoice;
}

const CLOSE_AFTER_MS = 2000;
const EFFECT_NOTE =
  'Effects are software approximations rendered by Tamblewick, not hardware FX from the EP device. Results may differ from device playback.';

export function StemExportDialog(props: {
  opened: boolean;
  onClose(): void;
  source: StemExportSource;
  sceneCount: number;
  projectName: string;
  preselectedGroup?: GroupLetter | null;
  preselectedPad?: PreselectedPad | null;
  preselectedScene?: number | null;
  /** Where the choices outlive one opening; the owner clears it when the timeline closes. */
  memory?: ChoiceMemory;
}) {
  const { opened, source, sceneCount, projectName, preselectedPad } = props;
  const [kept, setKept] = useState<KeptChoices>(
    () =>
      props.memory?.get() ?? {
        exportMode: 'group',
        split: false,
        wet: false,
        bitDepth: '16',
        rate: '44100',
      },
  );
  const [groups, setGroups] = useState<GroupLetter[]>([...GROUP_LETTERS]);
  const [mix, setMix] = useState(true);
  const [start, setStart] = useState(1);
  const [end, setEnd] = useState(sceneCount);
  const [phase, setPhase] = useState<Phase>('idle');
  const [progress, setProgress] = useState(0);
  const [message, setMessage] = useState('');
  const [error, setError] = useState('');
  const abort = useRef<AbortFlag>({ aborted: false });
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const keep = (patch: Partial<KeptChoices>) => {
    const next = { ...kept, ...patch };
    props.memory?.set(next);
    setKept(next);
  };

  // Each opening starts from its preselection (adjusting state while rendering, as React
  // recommends for state derived from a prop change).
  const [seenOpen, setSeenOpen] = useState(false);
  if (opened !== seenOpen) {
    setSeenOpen(opened);
    if (opened) {
      const group = props.preselectedPad?.group ?? props.preselectedGroup ?? null;
      setGroups(group ? [group] : [...GROUP_LETTERS]);
      setMix(!group);
      const [s, e] = initialSceneRange(sceneCount, props.preselectedScene);
      setStart(s);
      setEnd(e);
    }
  }
  useEffect(() => () => void (closeTimer.current && clearTimeout(closeTimer.current)), []);

  const rendering = phase === 'rendering';
  const close = () => {
    if (rendering) abort.current.aborted = true;
    if (closeTimer.current) clearTimeout(closeTimer.current);
    setPhase('idle');
    setProgress(0);
    setMessage('');
    setError('');
    props.onClose();
  };
  const closeSoon = () => {
    closeTimer.current = setTimeout(close, CLOSE_AFTER_MS);
  };

  const hasEvents = (group: GroupLetter) => (source.noteEventsByGroup[group]?.length ?? 0) > 0;
  const padMode = kept.exportMode === 'pad';
  const canExport = groups.length > 0 || (!padMode && mix);

  const backToIdle = () => {
    setPhase('idle');
    setProgress(0);
    setMessage('');
  };

  const run = async () => {
    const flag: AbortFlag = { aborted: false };
    abort.current = flag;
    setPhase('rendering');
    setProgress(0);
    setMessage('Preparing...');
    setError('');
    const sampleRate = kept.rate === '48000' ? 48000 : 44100;
    const bitDepth = kept.bitDepth === '24' ? 24 : 16;
    const sceneRange: [number, number] = [start - 1, end - 1];
    const showProgress = (done: number, total: number, text: string) => {
      if (flag.aborted) return;
      setProgress(total > 0 ? (done / total) * 100 : 0);
      setMessage(text);
    };
    try {
      if (preselectedPad) {
        const name = preselectedPad.soundName;
        setMessage(`Rendering ${name || 'pad'}...`);
        const padNumber = preselectedPad.padIndex + 1;
        const base = `${sanitizeFileStem(projectName) || 'Project'}_${preselectedPad.group.toUpperCase()}_Pad${padNumber}_${sanitizeFileStem(name ?? '') || 'Unknown'}`;
        const soundId =
          source.noteEventsByGroup[preselectedPad.group]?.find(
            (e) => e.padAddress === preselectedPad.padIndex,
          )?.soundId ?? 0;
        const native = soundId > 0 ? source.callbacks.getNativeSampleRate(soundId) : null;
        const rate = kept.rate === 'source' && isUsableSourceRate(native) ? native : sampleRate;
        await exportPadWav(
          source,
          preselectedPad.group,
          preselectedPad.padIndex,
          { sceneRange, includeEffects: kept.wet, bitDepth, sampleRate: rate },
          base,
        );
      } else {
        const picked = GROUP_LETTERS.filter((g) => groups.includes(g));
        const result = await exportStemsZip(
          source,
          {
            groups: picked,
            includeMix: !padMode && mix,
            sceneRange,
            includeEffects: kept.wet,
            bitDepth,
            sampleRate,
            exportMode: kept.exportMode,
            splitByScene: kept.split,
            useSourceSampleRate: kept.rate === 'source',
          },
          projectName,
          showProgress,
          flag,
        );
        if (!result) {
          if (flag.aborted) return backToIdle();
          throw new Error('No audible content to export in the selected range.');
        }
        setProgress(100);
        setMessage('Saving...');
        // Each file is rendered again as it is written to the chosen file.
        await saveStemsZip(result, showProgress);
        try {
          await logEvent('stem_exported', {
            stemCount: picked.length + (!padMode && mix ? 1 : 0),
            startScene: start,
            endScene: end,
            exportMode: kept.exportMode,
            splitByScene: kept.split,
          });
        } catch (eventError) {
          console.warn('Insights logEvent failed:', eventError);
        }
      }
      if (flag.aborted) return backToIdle();
      setProgress(100);
      setMessage('Export complete.');
      setPhase('done');
      closeSoon();
    } catch (caught) {
      const text = messageOf(caught);
      if (flag.aborted || text === SAVE_CANCELLED) return backToIdle();
      setPhase('error');
      setError(text);
    }
  };

  const padTitle = preselectedPad
    ? `Group ${preselectedPad.group.toUpperCase()} — Pad ${preselectedPad.padIndex + 1}${preselectedPad.soundName ? ` (${preselectedPad.soundName})` : ''}`
    : '';
  return (
    <Modal
      opened={opened}
      onClose={close}
      title={preselectedPad ? 'Export Pad as WAV' : 'Stem Export'}
      closeOnClickOutside={!rendering}
      closeOnEscape={!rendering}
      withCloseButton={!rendering}
      size="lg"
      closeButtonProps={{ 'aria-label': 'Close dialog' }}
    >
      <Stack gap="sm">
        <Alert color="yellow" variant="light">
          <Text size="sm">{FIDELITY_TEXT}</Text>
        </Alert>
        {preselectedPad ? (
          <div>
            <Text fw={600} size="sm">
              Pad
            </Text>
            <Text size="sm">{padTitle}</Text>
          </div>
        ) : (
          <>
            <div>
              <Text fw={600} size="sm" id="stem-export-mode">
                Export as
              </Text>
              <SegmentedControl
                aria-labelledby="stem-export-mode"
                value={kept.exportMode}
                onChange={(value) => keep({ exportMode: value === 'pad' ? 'pad' : 'group' })}
                disabled={rendering}
                data={[
                  { value: 'group', label: 'Group stems' },
                  { value: 'pad', label: 'Pad tracks' },
                ]}
              />
              <Text size="xs" c="dimmed">
                {padMode
                  ? 'One WAV per pad that has events, named by group, pad and sample.'
                  : 'One bounce per group, plus an optional full mix.'}
              </Text>
            </div>
            <Text fw={600} size="sm">
              {padMode ? 'Pads from groups' : 'Stems'}
            </Text>
            <Group>
              {GROUP_LETTERS.map((group) => (
                <Checkbox
                  key={group}
                  label={`Group ${group.toUpperCase()}`}
                  checked={groups.includes(group)}
                  disabled={rendering || !hasEvents(group)}
                  onChange={(event) => {
                    const on = event.currentTarget.checked;
                    setGroups((list) => (on ? [...list, group] : list.filter((g) => g !== group)));
                  }}
                />
              ))}
            </Group>
            {!padMode && (
              <Checkbox
                label="Include full mix bounce"
                checked={mix}
                disabled={rendering}
                onChange={(event) => setMix(event.currentTarget.checked)}
              />
            )}
          </>
        )}
        <SceneRangeSelects
          sceneCount={sceneCount}
          start={start}
          end={end}
          disabled={rendering}
          onChange={(nextStart, nextEnd) => {
            setStart(nextStart);
            setEnd(nextEnd);
          }}
        />
        {!preselectedPad && (
          <Switch
            label="Split by scene"
            description="Render each scene to its own file in Scene_NN/ folders"
            checked={kept.split}
            disabled={rendering}
            onChange={(event) => keep({ split: event.currentTarget.checked })}
          />
        )}
        <Group grow align="flex-start">
          <div>
            <Text fw={600} size="sm" id="stem-export-bits">
              Bit Depth
            </Text>
            <SegmentedControl
              aria-labelledby="stem-export-bits"
              value={kept.bitDepth}
              disabled={rendering}
              onChange={(value) => keep({ bitDepth: value === '24' ? '24' : '16' })}
              data={[
                { value: '16', label: '16-bit' },
                { value: '24', label: '24-bit' },
              ]}
            />
          </div>
          <div>
            <Text fw={600} size="sm" id="stem-export-rate">
              Sample Rate
            </Text>
            <SegmentedControl
              aria-labelledby="stem-export-rate"
              value={kept.rate}
              disabled={rendering}
              onChange={(value) => keep({ rate: value as RateChoice })}
              data={[
                { value: 'source', label: 'Source' },
                { value: '44100', label: '44.1 kHz' },
                { value: '48000', label: '48 kHz' },
              ]}
            />
          </div>
        </Group>
        {kept.rate === 'source' && (
          <Text size="xs" c="dimmed">
            {padMode || preselectedPad
              ? 'Each pad keeps its sample’s native rate (e.g. 22 kHz). No upsampling.'
              : 'Group and mix bounces have no single source rate, so they use 44.1 kHz. Switch to Pad tracks to keep native rates.'}
          </Text>
        )}
        <Switch
          label="Include Master Effect (wet)"
          description="Enable to apply FX processing to stems"
          checked={kept.wet}
          disabled={rendering}
          onChange={(event) => keep({ wet: event.currentTarget.checked })}
        />
        {kept.wet && (
          <Text size="xs" c="dimmed">
            {EFFECT_NOTE}
          </Text>
        )}
        {(rendering || phase === 'done') && (
          <Stack gap={4}>
            <Progress value={progress} aria-label="Export progress" />
            <Text size="sm">{message}</Text>
          </Stack>
        )}
        {error && (
          <Text size="sm" c="red" role="alert">
            {error}
          </Text>
        )}
        {phase === 'done' && !preselectedPad && (
          <Text size="sm" c="green.8">
            Stems exported successfully.
          </Text>
        )}
        <Group justify="flex-end">
          {rendering ? (
            <Button variant="default" onClick={() => (abort.current.aborted = true)}>
              Cancel
            </Button>
          ) : (
            <>
              <Button variant="default" onClick={close}>
                Close
              </Button>
              <Button onClick={() => void run()} disabled={!canExport || phase === 'done'}>
                Export Stems
              </Button>
            </>
          )}
        </Group>
      </Stack>
    </Modal>
  );
}
