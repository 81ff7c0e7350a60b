// The Live Set export dialog: a scene range, what the preview export keeps and leaves
// out, and the outcome with any sounds that had to be replaced by silence.
import { Alert, Button, Code, Group, List, Modal, Stack, Text } from '@mantine/core';
import { useRef, useState } from 'react';
import { logEvent } from '../../../core';
import type { ProjectModel } from '../../../project-codec';
import { FIDELITY_TEXT } from '../../view/FidelityBanner';
import { messageOf } from '../sceneChoices';
import { SceneRangeSelects } from '../SceneRangeSelects';
import { SAVE_CANCELLED } from '../stems/stemsZip';
import { type AbletonSounds, buildAbletonInput } from './abletonInput';
import { packageAbletonProject, saveAbletonZip } from './packageLiveSet';

const LISTED_MISSING = 8;

export interface AbletonOutcome {
  trackCount: number;
  missing: number[];
}

export function outcomeLines({ trackCount, missing }: AbletonOutcome): {
  summary: string;
  missingItems: string[];
} {
  const items = missing.slice(0, LISTED_MISSING).map((id) => `Sound ${id}`);
  if (missing.length > LISTED_MISSING)
    items.push(`... and ${missing.length - LISTED_MISSING} more`);
  return {
    summary: `Export complete. Wrote ${trackCount} ${trackCount === 1 ? 'track' : 'tracks'} to the Live Project folder.`,
    missingItems: items,
  };
}

export function AbletonExportDialog(props: {
  opened: boolean;
  onClose(): void;
  project: ProjectModel;
  sceneCount: number;
  sounds: AbletonSounds;
  modelName: string;
  onExported?(): void;
}) {
  const { opened, sceneCount } = props;
  const [start, setStart] = useState(1);
  const [end, setEnd] = useState(sceneCount);
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<AbletonOutcome | null>(null);
  const [error, setError] = useState('');
  const generation = useRef(0);

  const [seenOpen, setSeenOpen] = useState(false);
  if (opened !== seenOpen) {
    setSeenOpen(opened);
    if (opened) {
      setStart(1);
      setEnd(sceneCount);
    }
  }

  const close = () => {
    generation.current++;
    setBusy(false);
    setOutcome(null);
    setError('');
    props.onClose();
  };

  const run = async () => {
    if (busy) return;
    const mine = ++generation.current;
    setBusy(true);
    setOutcome(null);
    setError('');
    try {
      const input = buildAbletonInput(props.project, props.sounds, props.modelName);
      const { zip, bundle, folderName } = await packageAbletonProject(input, {
        getAudioBuffer: props.sounds.getAudioBuffer,
        sceneRange: [start, end],
      });
      if (mine !== generation.current) return;
      await saveAbletonZip(zip, folderName);
      if (mine !== generation.current) return;
      setOutcome({ trackCount: bundle.trackCount, missing: bundle.missingSamples });
      try {
        await logEvent('als_exported', {});
      } catch (eventError) {
        console.warn('Insights logEvent failed:', eventError);
      }
      props.onExported?.();
    } catch (caught) {
      if (mine !== generation.current) return;
      const text = messageOf(caught);
      if (text !== SAVE_CANCELLED) setError(text);
    } finally {
      if (mine === generation.current) setBusy(false);
    }
  };

  const lines = outcome ? outcomeLines(outcome) : null;
  return (
    <Modal
      opened={opened}
      onClose={close}
      title="Export to Ableton Live (Preview)"
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      withCloseButton={!busy}
      size="lg"
      closeButtonProps={{ 'aria-label': 'Close dialog' }}
    >
      <Stack gap="sm">
        <Alert color="blue" variant="light" title="Preview Export, Some Features Deferred">
          <Stack gap={6}>
            <Text size="sm">
              The export builds a Live Project folder with one drum rack per group. Each pad becomes
              a rack cell that keeps its sample, envelope, trim region and choke group.
            </Text>
            <Text size="sm">Master effects and fader automation are not exported.</Text>
            <Text size="sm">
              Live 12 may report warnings or recover some sections when opening it.
            </Text>
            <Text size="sm">
              The sidecar tamblewick.json in &quot;Ableton Project Info/&quot; records where every
              pad came from, so the project can come back later.
            </Text>
            <Text size="sm">{FIDELITY_TEXT}</Text>
          </Stack>
        </Alert>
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
        <Text size="sm">
          Output is a ZIP archive containing a Live Project folder. Unzip and open the .als inside
          Ableton Live 12. Samples are bundled in <Code>Samples/Imported/</Code> so the project
          stays self-contained when moved.
        </Text>
        {busy && <Text size="sm">Building Ableton Live Set...</Text>}
        {lines && (
          <Stack gap={4}>
            <Text size="sm" c="green.8">
              {lines.summary}
            </Text>
            {lines.missingItems.length > 0 && (
              <>
                <Text size="sm">
                  These pads had no resolvable audio and were exported with a short silent
                  placeholder. Replace them in Ableton or preload the project samples first:
                </Text>
                <List size="sm">
                  {lines.missingItems.map((item) => (
                    <List.Item key={item}>{item}</List.Item>
                  ))}
                </List>
              </>
            )}
          </Stack>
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
          <Button onClick={() => void run()} loading={busy} disabled={busy}>
            Export to Ableton
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
