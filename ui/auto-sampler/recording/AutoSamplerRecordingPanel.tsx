// The middle panel of the auto-sampler page: runs the capture loop and shows the session as one
// of four views (idle, recording, complete, error), with announcements for screen readers.
import {
  Badge,
  Box,
  Button,
  Grid,
  Group,
  Modal,
  Paper,
  Progress,
  RingProgress,
  Stack,
  Text,
} from '@mantine/core';
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { HelpHover } from '../../core';
import { midiNoteToName } from '../../audio';
import { useEditorNoteMapping } from '../editor/editorIntake';
import { useAudioRecorder } from '../capture/useAudioRecorder';
import type { WebMidiApi } from '../../midi-input';
import { filledBadgeColour, useStatusTextColour } from '../../core';
import { useAutoSampler } from '../state/AutoSamplerProvider';
import { SessionQuestion } from '../panel/SessionQuestion';
import { clearingQuestion, keptSamples, type ClearingAction } from '../state/sessionQuestion';
import { LastSampleCanvas } from './LastSampleCanvas';
import {
  formatTimeRemaining,
  levelAlert,
  nextProgressMark,
  phaseBadge,
  progressPercent,
  remainingSeconds,
  sessionOutcome,
} from './recordingTexts';
import { useRecordingLoop } from './useRecordingLoop';

const OFF_SCREEN: CSSProperties = {
  position: 'absolute',
  left: -10000,
  width: 1,
  height: 1,
  overflow: 'hidden',
};

export function AutoSamplerRecordingPanel({ webMidi }: { webMidi: WebMidiApi }) {
  const { state, dispatch, completedSamples } = useAutoSampler();
  const mapping = useEditorNoteMapping();
  const recorder = useAudioRecorder();
  const [status, setStatus] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [clearing, setClearing] = useState<ClearingAction | null>(null);
  const lastMark = useRef(0);
  const { level, reading, lastBuffer, pause, resume, stop } = useRecordingLoop({
    webMidi,
    recorder,
    mapping,
    announce: setStatus,
  });
  const errorColour = useStatusTextColour('red');

  const total = state.totalNotes;
  const percent = progressPercent(completedSamples, total);
  const recording = state.recordingStatus === 'recording';

  // A new session announces its marks again.
  const wasRecording = useRef(false);
  useEffect(() => {
    if (state.isRecording && !wasRecording.current) {
      if (!state.isRetaking) lastMark.current = 0;
      requestAnimationFrame(() => {
        const scroller = document.querySelector('.tm-scroller');
        scroller?.scrollTo?.({ top: scroller.scrollHeight, behavior: 'smooth' });
      });
    }
    wasRecording.current = state.isRecording;
  }, [state.isRecording, state.isRetaking]);

  useEffect(() => {
    const mark = nextProgressMark(percent, lastMark.current);
    if (mark === null) return;
    lastMark.current = mark;
    setStatus(`Recording progress: ${mark}% complete`);
  }, [percent]);

  const confirmStop = useCallback(() => {
    setConfirming(false);
    stop();
  }, [stop]);

  // "New Session" and "Reset Session" empty the session: asked first while it holds samples.
  const kept = keptSamples(state);
  const clearSession = (action: ClearingAction) => {
    if (kept > 0) setClearing(action);
    else dispatch({ type: 'RESET_SESSION' });
  };
  const clearingWords = clearing && kept > 0 ? clearingQuestion(clearing, kept) : null;
  const question = (
    <SessionQuestion
      words={clearingWords}
      onDiscard={() => {
        setClearing(null);
        dispatch({ type: 'RESET_SESSION' });
      }}
      onCancel={() => setClearing(null)}
    />
  );

  const alertText = levelAlert(reading, state.isRecording);
  const regions = (
    <>
      <div role="status" aria-live="polite" aria-atomic="true" style={OFF_SCREEN}>
        {status}
      </div>
      <div role="alert" aria-live="assertive" aria-atomic="true" style={OFF_SCREEN}>
        {alertText}
      </div>
    </>
  );

  if (state.recordingStatus === 'complete') {
    const silent = [...state.recordedSamples.values()].filter((s) => s.status === 'silent').length;
    const outcome = sessionOutcome({ complete: completedSamples, silent, total });
    return (
      <Paper
        withBorder
        p="md"
        bg={`var(--mantine-color-${outcome.colour}-light)`}
        aria-label={outcome.title}
        data-section="recording"
      >
        {regions}
        {question}
        <Group justify="space-between">
          <div>
            <Text fw={600}>{outcome.title}</Text>
            <Text size="sm">{outcome.line}</Text>
          </div>
          <Button
            aria-description="Start a new recording session"
            onClick={() => clearSession('new-session')}
          >
            New Session
          </Button>
        </Group>
      </Paper>
    );
  }
  if (state.recordingStatus === 'error') {
    return (
      <Paper
        withBorder
        p="md"
        bg="var(--mantine-color-red-light)"
        aria-label="Recording error"
        data-section="recording"
      >
        {regions}
        {question}
        <Group justify="space-between" align="flex-start">
          <div>
            <Text fw={600} c={errorColour}>
              Recording Error
            </Text>
            <Text size="sm" maw={400}>
              {state.error}
            </Text>
          </div>
          <Button
            color="red"
            aria-description="Reset the recording session and try again"
            onClick={() => clearSession('reset-session')}
          >
            Reset Session
          </Button>
        </Group>
      </Paper>
    );
  }
  if (!recording) {
    return (
      <Paper withBorder p="md" data-section="recording">
        {regions}
        <Group gap="sm">
          <Box w={10} h={10} bg="gray" style={{ borderRadius: '50%' }} aria-hidden />
          <div>
            <Text fw={500}>Ready to record</Text>
            <Text size="sm" c="dimmed">
              Configure settings above, then click Start Recording
            </Text>
          </div>
        </Group>
      </Paper>
    );
  }

  const { config } = state;
  const note = state.isRetaking ? state.retakeNote : state.currentNote;
  const badge = phaseBadge(recorder.state.currentPhase, config);
  const remaining = remainingSeconds(completedSamples, total, config, state.isRecording);
  const levelPercent = Math.round(level * 100);
  return (
    <>
      <Modal
        opened={confirming}
        onClose={() => setConfirming(false)}
        title="Stop Recording?"
        closeButtonProps={{ 'aria-label': 'Close' }}
      >
        <Text size="sm">
          Are you sure you want to stop recording? Progress will be saved for {completedSamples} of{' '}
          {total} samples, but incomplete samples will be lost.
        </Text>
        <Group justify="flex-end" mt="md">
          <Button
            variant="default"
            aria-label="Cancel and continue recording"
            onClick={() => setConfirming(false)}
          >
            Cancel
          </Button>
          <Button color="red" aria-label="Confirm stop recording" onClick={confirmStop}>
            Stop Recording
          </Button>
        </Group>
      </Modal>
      <HelpHover
        title="Recording Progress"
        text="The Auto-Sampler is recording samples. Watch the progress and audio level. You can pause or stop recording at any time."
      >
        <Paper withBorder p="md" aria-label="Recording in progress" data-section="recording">
          {regions}
          <Grid>
            <Grid.Col span={{ base: 12, sm: 3 }}>
              <RingProgress
                size={100}
                thickness={10}
                sections={[{ value: percent, color: 'orange' }]}
                label={
                  <Text ta="center" fw={600}>
                    {completedSamples}/{total}
                  </Text>
                }
              />
            </Grid.Col>
            <Grid.Col span={{ base: 12, sm: 5 }}>
              {note !== null && (
                <Stack gap={4}>
                  <Group gap="xs">
                    <Text size="sm" c="dimmed">
                      {state.isRetaking ? 'Retaking' : 'Recording'}
                    </Text>
                    {state.isRetaking && (
                      <Badge size="sm" variant="outline">
                        Single Note
                      </Badge>
                    )}
                  </Group>
                  <Text fz={32} fw={700} data-testid="current-note">
                    {midiNoteToName(note, mapping)}
                  </Text>
                  <Text size="sm">
                    {state.isRetaking
                      ? 'Re-recording'
                      : `Note ${state.currentNoteIndex + 1} of ${total}`}
                  </Text>
                  {!state.isPaused && (
                    <Group gap="xs">
                      <Badge
                        color={filledBadgeColour(badge.color)}
                        variant="filled"
                        autoContrast
                        aria-label={`Current recording phase: ${badge.label}`}
                      >
                        {badge.label}
                      </Badge>
                      {remaining > 0 && (
                        <Text size="sm" c="dimmed">
                          {formatTimeRemaining(remaining)}
                        </Text>
                      )}
                    </Group>
                  )}
                </Stack>
              )}
            </Grid.Col>
            <Grid.Col span={{ base: 12, sm: 4 }}>
              <Stack gap="xs">
                <Group justify="space-between">
                  <Text size="sm" fw={500}>
                    Audio Level
                  </Text>
                  <Text size="sm">{levelPercent}%</Text>
                </Group>
                <Progress
                  value={levelPercent}
                  color={level > 0.8 ? 'red' : level > 0.5 ? 'yellow' : 'green'}
                  aria-label={`Audio input level at ${levelPercent} percent`}
                />
                {/* each button as wide as its word needs, wrapping under large text */}
                <Group gap="xs">
                  {!state.isRetaking && (
                    <Button
                      flex="1 0 auto"
                      variant="default"
                      aria-label={
                        state.isPaused ? 'Resume recording session' : 'Pause recording session'
                      }
                      onClick={state.isPaused ? resume : pause}
                    >
                      {state.isPaused ? 'Resume' : 'Pause'}
                    </Button>
                  )}
                  <Button
                    flex="1 0 auto"
                    color="red"
                    aria-label={state.isRetaking ? 'Cancel retake' : 'Stop the recording session'}
                    onClick={() => setConfirming(true)}
                  >
                    {state.isRetaking ? 'Cancel' : 'Stop'}
                  </Button>
                </Group>
              </Stack>
            </Grid.Col>
          </Grid>
          {lastBuffer && (
            <Stack gap={4} mt="md">
              <Text size="sm" fw={500}>
                Last Recorded Sample
              </Text>
              <LastSampleCanvas buffer={lastBuffer} />
            </Stack>
          )}
        </Paper>
      </HelpHover>
    </>
  );
}
