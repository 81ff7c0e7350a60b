// The bottom panel of the auto-sampler page: the session's notes, preview and retake, and the
// two ways out: into the sample editor as a multisample, or a ZIP of WAV files.
import { Badge, Box, Button, Group, Paper, Stack, Text, Title } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { usePlayback } from '../../audio';
import {
  HelpHover,
  SAMPLE_EDITOR_ROUTE,
  appAnalytics,
  deliverFile,
  fileNameOfPath,
  useLatest,
  useSampleEditorIntake,
  toErrorInfo,
  errorText,
} from '../../core';
import { useEditorNoteMapping } from '../editor/editorIntake';
import { notify } from '../panel/notify';
import { useAutoSampler } from '../state/AutoSamplerProvider';
import type { RecordedSample } from '../state/types';
import {
  buildResultsZip,
  isExportable,
  loadIntoEditor,
  sortedRows,
  zipEntries,
  zipFileName,
} from './resultsExport';
import { SampleRow } from './SampleRow';

const PREVIEW_EVENT_GAP_MS = 10_000;
const closeLabel = { 'aria-label': 'Close notification' };

function busy(id: string, title: string, message: string, first: boolean) {
  const note = {
    id,
    title,
    message,
    loading: true,
    autoClose: false as const,
    withCloseButton: false,
  };
  if (first) notifications.show(note);
  else notifications.update(note);
}
function outcome(id: string, color: string, title: string, message: string, autoClose: number) {
  notifications.update({
    id,
    color,
    title,
    message,
    loading: false,
    autoClose,
    withCloseButton: true,
    closeButtonProps: closeLabel,
  });
}

const isTextTarget = (target: EventTarget | null) => {
  const el = target as HTMLElement | null;
  if (!el) return false;
  return el.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName);
};

/** What a session that did not finish kept, and what the two buttons take. */
export function keptText(kept: number, notes: number): string {
  const taken = kept === 1 ? 'the kept sample' : `the ${kept} kept samples`;
  return `The session ended before every note was recorded: ${kept} of ${notes} ${notes === 1 ? 'sample' : 'samples'} kept. Open in Sample Editor and Export ZIP take ${taken}.`;
}

export function AutoSamplerResults() {
  const { state, dispatch, isSessionComplete, completedSamples } = useAutoSampler();
  const editor = useSampleEditorIntake();
  const mapping = useEditorNoteMapping();
  const { playNote } = usePlayback();
  const navigate = useNavigate();
  const lastPreviewEvent = useRef(-Infinity);
  const rows = sortedRows(state.recordedSamples);

  const play = useCallback(
    (sample: RecordedSample) => {
      if (!sample.audioBuffer) return;
      void playNote(sample.audioBuffer, `preview-${sample.midiNote}-${Date.now()}`, {
        startTime: 0,
        duration: sample.audioBuffer.duration,
      });
      const now = Date.now();
      if (now - lastPreviewEvent.current >= PREVIEW_EVENT_GAP_MS) {
        lastPreviewEvent.current = now;
        void appAnalytics.trackAutoSamplerSamplePreviewed();
      }
    },
    [playNote],
  );

  const retake = useCallback(
    (midiNote: number) => {
      dispatch({ type: 'RETAKE_SINGLE_NOTE', payload: midiNote });
      void appAnalytics.trackAutoSamplerSampleRetaken({ noteIndex: midiNote });
    },
    [dispatch],
  );

  const openInEditor = useCallback(() => {
    const id = 'editor-load';
    if (!editor) return;
    try {
      if (!rows.some((s) => s.status === 'complete' && s.audioBuffer && s.wavData)) {
        notify(
          'orange',
          'No Samples Available',
          'No completed samples to load. Please record samples first.',
          5000,
        );
        return;
      }
      busy(id, 'Loading Samples', 'Preparing samples for the Sample Editor...', true);
      const { loaded, finished, failures } = loadIntoEditor(
        state.recordedSamples,
        mapping,
        editor.dispatch,
      );
      if (loaded === 0) {
        outcome(id, 'red', 'Load Failed', `Failed to load any samples. ${failures[0] ?? ''}`, 5000);
        return;
      }
      const failedText = failures.length ? ` ${failures.length} sample(s) failed to load.` : '';
      outcome(
        id,
        failures.length ? 'yellow' : 'green',
        'Samples Loaded',
        `Successfully loaded ${loaded} ${loaded === 1 ? 'sample' : 'samples'} into the Sample Editor.${failedText}`,
        3000,
      );
      Promise.resolve(
        appAnalytics.trackAutoSamplerExportedToEditor({
          samplesLoaded: loaded,
          totalRecorded: finished,
          hasFailed: failures.length > 0,
        }),
      ).catch(() => undefined);
      void navigate(SAMPLE_EDITOR_ROUTE);
    } catch (error) {
      outcome(id, 'red', 'Error', errorText(error, 'Failed to load samples into editor'), 5000);
      Promise.resolve(
        appAnalytics.trackError('export_to_editor_failed', 'auto_sampler', toErrorInfo(error)),
      ).catch(() => undefined);
    }
  }, [rows, state.recordedSamples, mapping, editor, navigate]);

  const exportZip = useCallback(async () => {
    const id = 'zip-export';
    busy(id, 'Exporting ZIP', 'Preparing samples for export...', true);
    try {
      const entries = zipEntries(state.recordedSamples, mapping);
      const count = Object.keys(entries).length;
      if (count === 0) {
        outcome(id, 'red', 'Export Failed', 'No completed samples to export', 3000);
        return;
      }
      busy(id, 'Exporting ZIP', 'Generating ZIP archive...', false);
      const zip = await buildResultsZip(entries);
      const name = zipFileName(new Date());
      // The desktop program takes no page downloads: it saves through its own dialog.
      const result = await deliverFile(zip, name, [{ name: 'ZIP Archive', extensions: ['zip'] }]);
      if (result.outcome === 'cancelled') {
        notifications.hide(id);
        return;
      }
      outcome(
        id,
        'green',
        'Export Complete',
        // named as the user saved it, not as the dialog offered it
        `Successfully exported ${count} ${count === 1 ? 'sample' : 'samples'} to ${result.path ? fileNameOfPath(result.path) : name}`,
        5000,
      );
      Promise.resolve(appAnalytics.trackAutoSamplerCompleted(count)).catch(() => undefined);
    } catch (error) {
      console.error('Error exporting ZIP:', error);
      outcome(id, 'red', 'Export Failed', errorText(error, 'Failed to export ZIP archive'), 5000);
      Promise.resolve(
        appAnalytics.trackError('zip_export_failed', 'auto_sampler', toErrorInfo(error)),
      ).catch(() => undefined);
    }
  }, [state.recordedSamples, mapping]);

  const latestRef = useLatest({ rows, exportZip });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== 'e' || !(event.ctrlKey || event.metaKey)) return;
      if (event.altKey || event.shiftKey || isTextTarget(event.target)) return;
      event.preventDefault();
      if (!latestRef.current.rows.some(isExportable)) {
        notify('orange', 'No Samples', 'Record samples before exporting', 5000);
        return;
      }
      void latestRef.current.exportZip();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [latestRef]);

  return (
    <Paper withBorder p="md" data-section="results">
      <Stack gap="sm">
        <Group gap="sm">
          <Title order={2} size="h4">
            Recorded Samples
          </Title>
          {completedSamples > 0 && (
            <Badge color="green.9" variant="filled" autoContrast>
              {completedSamples} complete
            </Badge>
          )}
        </Group>
        {rows.length === 0 ? (
          <Stack gap={2} align="center" py="md">
            <Text fw={500}>No samples recorded yet</Text>
            <Text size="sm" c="dimmed">
              Start recording to see samples here
            </Text>
          </Stack>
        ) : (
          // Columns by the room a row needs at the text size in use (rem), not by the window
          // alone: at Extra Large text a row of four cut the names and badges.
          <Box
            style={{
              display: 'grid',
              gridTemplateColumns: 'repeat(auto-fill, minmax(min(100%, 13rem), 1fr))',
              gap: 'var(--mantine-spacing-md)',
            }}
          >
            {rows.map((sample) => (
              <SampleRow
                key={sample.midiNote}
                sample={sample}
                onPlay={play}
                onRetake={retake}
                midiNoteMapping={mapping}
                retakeBlocked={state.isRecording}
              />
            ))}
          </Box>
        )}
        {(isSessionComplete || (!state.isRecording && completedSamples > 0)) &&
          completedSamples > 0 && (
            <Stack gap="xs">
              {!isSessionComplete && (
                <Text size="sm" data-testid="kept-samples">
                  {keptText(completedSamples, state.recordedSamples.size)}
                </Text>
              )}
              {editor && (
                <HelpHover
                  title="Open in Sample Editor"
                  text="Load all recorded samples into the Multisample Editor for further editing, zone configuration and TNGE export."
                >
                  <Button
                    fullWidth
                    aria-description="Open recorded samples in the Sample Editor"
                    onClick={openInEditor}
                  >
                    Open in Sample Editor
                  </Button>
                </HelpHover>
              )}
              <HelpHover
                title="Export ZIP"
                text="Download all recorded samples as individual WAV files in a ZIP archive."
              >
                <Button
                  fullWidth
                  variant="default"
                  aria-description="Export recorded samples as a ZIP archive"
                  onClick={() => void exportZip()}
                >
                  Export ZIP
                </Button>
              </HelpHover>
            </Stack>
          )}
      </Stack>
    </Paper>
  );
}
