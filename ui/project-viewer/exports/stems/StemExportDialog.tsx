// The bounce dialog: groups or pad tracks, scene range, format and effect, with progress
// and cancel; a preselected pad bounces to one WAV.
import { Alert, Button, Group, Modal, Progress, Stack, Switch, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { errorKind, errorText, logEvent } from '../../../core';
import { GROUP_LETTERS, type GroupLetter } from '../../../project-codec';
import { FIDELITY_TEXT } from '../../view/FidelityBanner';
import { initialSceneRange } from '../sceneChoices';
import { SceneRangeSelects } from '../SceneRangeSelects';
import type { StemExportSource } from './renderScenes';
import { StemContentsChoices, StemFormatChoices } from './StemExportChoicesForm';
import {
  canExportStems,
  FIRST_CHOICES,
  padTitle,
  stemExportPlan,
  type KeptChoices,
  type PreselectedPad,
} from './stemExportPlan';
import { type AbortFlag, exportPadWav, exportStemsZip, saveStemsZip } from './stemsZip';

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

type Phase = 'idle' | 'rendering' | 'done' | 'error';

const CLOSE_AFTER_MS = 2000;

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
  const [kept, setKept] = useState<KeptChoices>(() => props.memory?.get() ?? FIRST_CHOICES);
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
  const choices = { kept, groups, mix, start, end };
  const canExport = canExportStems(choices);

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
    const showProgress = (done: number, total: number, text: string) => {
      if (flag.aborted) return;
      setProgress(total > 0 ? (done / total) * 100 : 0);
      setMessage(text);
    };
    const plan = stemExportPlan(choices, source, projectName, preselectedPad);
    try {
      if (plan.kind === 'pad') {
        setMessage(`Rendering ${plan.pad.soundName || 'pad'}...`);
        await exportPadWav(source, plan.pad.group, plan.pad.padIndex, plan.options, plan.baseName);
      } else {
        const result = await exportStemsZip(source, plan.options, projectName, showProgress, flag);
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
            stemCount: plan.stemCount,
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
      if (flag.aborted || errorKind(caught) === 'cancelled') return backToIdle();
      setPhase('error');
      setError(errorText(caught));
    }
  };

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
            <Text size="sm">{padTitle(preselectedPad)}</Text>
          </div>
        ) : (
          <StemContentsChoices
            kept={kept}
            onKeep={keep}
            groups={groups}
            onGroups={setGroups}
            mix={mix}
            onMix={setMix}
            hasEvents={hasEvents}
            disabled={rendering}
          />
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
        <StemFormatChoices
          kept={kept}
          onKeep={keep}
          perPad={padMode || !!preselectedPad}
          disabled={rendering}
        />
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
