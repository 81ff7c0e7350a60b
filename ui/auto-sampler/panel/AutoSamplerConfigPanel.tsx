// The auto-sampler's configuration panel: finds and watches the audio inputs and MIDI outputs,
// edits the session settings, previews the input level, plays a test note and starts a session.
import { Alert, Button, Paper, SimpleGrid, Stack, Title } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { HelpHover, isMobile, sessionLog, useLatest } from '../../core';
import { midiNoteToName } from '../../audio';
import { useEditorNoteMapping } from '../editor/editorIntake';
import {
  describeMediaError,
  buildAudioInputOptions,
  isLoopbackDeviceName,
} from '../inputs/mediaErrors';
import { useInputLevelPreview } from '../inputs/useInputLevelPreview';
import type { WebMidiApi } from '../../midi-input';
import { useAutoSampler } from '../state/AutoSamplerProvider';
import { countConfiguredNotes } from '../state/config';
import { startChoice, startQuestion, type StartChoice } from '../state/sessionQuestion';
import { HELP } from './helpTexts';
import { InputSetupSection, decibelsToGain, gainToDecibels } from './InputSetupSection';
import { ProcessingSection } from './ProcessingSection';
import { SessionQuestion } from './SessionQuestion';
import { RecordingConfigSection } from './RecordingConfigSection';
import { useErrorTextColour } from '../../core';
import { notify } from './notify';
import { useAudioInputs } from './useAudioInputs';

export const TEST_NOTE = 60;
const TIMING_ACTIONS = {
  sustainTime: 'SET_SUSTAIN_TIME',
  preRollTime: 'SET_PRE_ROLL_TIME',
  postNoteTime: 'SET_POST_NOTE_TIME',
} as const;
export const TEST_NOTE_LENGTH_MS = 500;

const warnNotice = (title: string, message: string) => notify('orange', title, message, 5000);

/** Calls `onGone` for a chosen value that was offered before and is offered no more. */
function useDisconnectWatch(
  values: string[],
  chosen: string | null,
  ready: boolean,
  onGone: (id: string) => void,
) {
  const seen = useRef<Set<string>>(new Set());
  const gone = useLatest(onGone);
  const key = values.join('\n');
  useEffect(() => {
    if (!ready) return;
    const now = new Set(values);
    if (chosen && seen.current.has(chosen) && !now.has(chosen)) gone.current(chosen);
    seen.current = now;
    // The joined key stands for the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, ready]);
}

export interface AutoSamplerConfigPanelProps {
  webMidi: WebMidiApi;
}

export function AutoSamplerConfigPanel({ webMidi }: AutoSamplerConfigPanelProps) {
  const { state, dispatch, configValidationError, canStartSession } = useAutoSampler();
  const mapping = useEditorNoteMapping();
  const noteName = useCallback((note: number) => midiNoteToName(note, mapping), [mapping]);
  const { config, isRecording } = state;
  const audio = useAudioInputs();
  const preview = useInputLevelPreview();
  const [midiInitError, setMidiInitError] = useState<string | null>(null);
  const [processingOpen, setProcessingOpen] = useState(false);
  const [asking, setAsking] = useState<Exclude<StartChoice, { kind: 'start' }> | null>(null);
  const startRecording = () => {
    if (!canStartSession) return;
    const choice = startChoice(state);
    if (choice.kind === 'start') dispatch({ type: 'START_SESSION' });
    else setAsking(choice);
  };
  const answer = (type: 'START_SESSION' | 'CONTINUE_SESSION') => {
    setAsking(null);
    dispatch({ type });
  };
  const errorColour = useErrorTextColour();
  const [moving, setMoving] = useState<{
    interval?: number;
    gain?: number;
    level?: number;
    threshold?: number;
  }>({});

  const { options: inputOptions, hiddenCount } = buildAudioInputOptions(
    audio.inputs,
    isLoopbackDeviceName,
  );
  const midi = webMidi.state;
  const outputOptions = midi.devices
    .filter((d) => d.type === 'output')
    .map((d) => ({ value: d.id, label: d.name }));

  // MIDI comes up on its own on a desktop; a failure stays shown while the panel is.
  const initialize = useLatest(webMidi.initialize);
  useEffect(() => {
    if (isMobile || midi.isInitialized) return;
    let live = true;
    void initialize.current().then((ok) => {
      if (live && ok === false)
        setMidiInitError(
          'Failed to initialize MIDI. Please ensure MIDI devices are connected and try again.',
        );
    });
    return () => {
      live = false;
    };
  }, [midi.isInitialized, initialize]);

  useDisconnectWatch(
    inputOptions.map((o) => o.value),
    config.audioInputDeviceId,
    !audio.loading,
    (id) => {
      sessionLog('warn', `[AutoSampler] Selected audio input disconnected: id=${id}`);
      dispatch({ type: 'SET_AUDIO_INPUT_DEVICE', payload: null });
      warnNotice(
        'Audio Device Disconnected',
        'The selected audio input is no longer available. Reconnect it or choose another input.',
      );
    },
  );
  useDisconnectWatch(
    outputOptions.map((o) => o.value),
    config.midiOutputDeviceId,
    midi.isInitialized,
    (id) => {
      sessionLog('warn', `[AutoSampler] Selected MIDI output disconnected: id=${id}`);
      dispatch({ type: 'SET_MIDI_OUTPUT_DEVICE', payload: null });
      warnNotice(
        'MIDI Device Disconnected',
        'The selected MIDI output is no longer available. Please connect it again or select another output.',
      );
    },
  );

  // Choices kept from an earlier run that this machine no longer offers, checked once.
  const staleChecked = useRef(false);
  useEffect(() => {
    if (staleChecked.current || audio.loading || inputOptions.length === 0) return;
    staleChecked.current = true;
    const input = config.audioInputDeviceId;
    if (input && !inputOptions.some((o) => o.value === input)) {
      dispatch({ type: 'SET_AUDIO_INPUT_DEVICE', payload: null });
      warnNotice(
        'Audio Device Not Found',
        'Previously selected audio input device is no longer available. Please select a new one.',
      );
    }
    const output = config.midiOutputDeviceId;
    if (midi.isInitialized && output && !outputOptions.some((o) => o.value === output)) {
      dispatch({ type: 'SET_MIDI_OUTPUT_DEVICE', payload: null });
      warnNotice(
        'MIDI Device Not Found',
        'Previously selected MIDI output device is no longer available. Please select a new one.',
      );
    }
  });

  // The level preview runs on the chosen input unless a session records.
  const { startPreview, stopPreview, setPreviewGain } = preview;
  const inputId = config.audioInputDeviceId;
  useEffect(() => {
    if (isRecording || !inputId) stopPreview();
    else void startPreview(inputId);
  }, [isRecording, inputId, startPreview, stopPreview]);
  const gainDb = moving.gain ?? gainToDecibels(config.inputGain);
  useEffect(() => setPreviewGain(decibelsToGain(gainDb)), [gainDb, setPreviewGain]);

  const testNote = async () => {
    const output = config.midiOutputDeviceId;
    if (!output) {
      warnNotice('No MIDI Output', 'Please select a MIDI output device first');
      return;
    }
    const { velocity, midiChannel } = config;
    // As before a capture: a closed port opens on its first send, which would hold the note-on
    // back while the note-off keeps its time, and the test note would come out cut short.
    await webMidi.openOutput(output);
    const sent = webMidi.sendNoteOn(TEST_NOTE, velocity, midiChannel, output);
    const { sendNoteOff } = webMidi;
    setTimeout(() => sendNoteOff(TEST_NOTE, 0, midiChannel, output), TEST_NOTE_LENGTH_MS);
    if (sent)
      notify(
        'green',
        'Test Note Sent',
        `Sent MIDI note ${noteName(TEST_NOTE)} (${TEST_NOTE}) at velocity ${velocity}`,
        2000,
      );
    else notify('red', 'MIDI Error', 'Failed to send test note');
  };

  const refresh = async () => {
    sessionLog(
      'info',
      `[AutoSampler] Refresh Devices clicked: midiInitialised=${midi.isInitialized ? 'Y' : 'N'} visibleMidiDevices=${midi.devices.length}`,
    );
    notify('blue', 'Refreshing Devices', 'Re-enumerating audio and MIDI devices...', 2000);
    await audio.enumerate();
    sessionLog('info', '[AutoSampler] Refresh Devices: audio enumeration complete');
    await webMidi.refreshDevices(true);
    sessionLog('info', '[AutoSampler] Refresh Devices: MIDI refresh complete');
  };

  const sampleCount = countConfiguredNotes(config);
  const intervalShown = moving.interval ?? config.interval;
  const intervalCount = countConfiguredNotes({ ...config, interval: intervalShown });
  const previewError = preview.error ? describeMediaError(preview.error) : null;

  return (
    // Field errors (text and border) in a red that reads on every theme's surfaces.
    <Stack gap="md" style={{ '--mantine-color-error': errorColour } as React.CSSProperties}>
      <SimpleGrid cols={{ base: 1, md: 2 }} spacing="md">
        <Paper withBorder p="md">
          <InputSetupSection
            isRecording={isRecording}
            loading={audio.loading}
            enumerationError={audio.enumerationError}
            midiInitError={midiInitError}
            hiddenCount={hiddenCount}
            inputOptions={inputOptions}
            inputId={inputId}
            onInputChange={(id) => dispatch({ type: 'SET_AUDIO_INPUT_DEVICE', payload: id })}
            onRetry={() => void audio.enumerate()}
            onRefresh={() => void refresh()}
            previewError={previewError}
            showLoopbackNotice={audio.inputs.length > 0 && !audio.hasLoopback}
            gainDb={gainDb}
            onGainMove={(gain) => setMoving((m) => ({ ...m, gain }))}
            onGainEnd={(db) => {
              setMoving((m) => ({ ...m, gain: undefined }));
              dispatch({ type: 'SET_INPUT_GAIN', payload: decibelsToGain(db) });
            }}
            previewActive={preview.isActive}
            level={preview.level}
            monitorEnabled={config.monitorEnabled}
            onMonitorChange={(on) => dispatch({ type: 'SET_MONITOR_ENABLED', payload: on })}
            midiInitialised={midi.isInitialized}
            outputOptions={outputOptions}
            outputId={config.midiOutputDeviceId}
            onOutputChange={(id) => dispatch({ type: 'SET_MIDI_OUTPUT_DEVICE', payload: id })}
            channel={config.midiChannel}
            onChannelChange={(channel) => dispatch({ type: 'SET_MIDI_CHANNEL', payload: channel })}
            testNoteName={noteName(TEST_NOTE)}
            onTestNote={() => void testNote()}
          />
        </Paper>
        <Paper withBorder p="md">
          <RecordingConfigSection
            config={config}
            isRecording={isRecording}
            noteName={noteName}
            sampleCount={moving.interval === undefined ? sampleCount : intervalCount}
            intervalShown={intervalShown}
            onIntervalMove={(interval) => setMoving((m) => ({ ...m, interval }))}
            onIntervalEnd={(interval) => {
              setMoving((m) => ({ ...m, interval: undefined }));
              dispatch({ type: 'SET_INTERVAL', payload: interval });
            }}
            onRange={(lowest, highest) =>
              dispatch({ type: 'SET_NOTE_RANGE', payload: { lowest, highest } })
            }
            onVelocity={(v) => dispatch({ type: 'SET_VELOCITY', payload: v })}
            onTiming={(key, v) => dispatch({ type: TIMING_ACTIONS[key], payload: v })}
          />
        </Paper>
      </SimpleGrid>
      <Paper withBorder p="md">
        <ProcessingSection
          config={config}
          isRecording={isRecording}
          open={processingOpen}
          onToggle={() => setProcessingOpen((o) => !o)}
          levelShown={moving.level ?? config.normalizeLevel}
          onLevelMove={(level) => setMoving((m) => ({ ...m, level }))}
          onLevelEnd={(level) => {
            setMoving((m) => ({ ...m, level: undefined }));
            dispatch({ type: 'SET_NORMALIZE_LEVEL', payload: level });
          }}
          thresholdShown={moving.threshold ?? config.trimSilenceThreshold}
          onThresholdMove={(threshold) => setMoving((m) => ({ ...m, threshold }))}
          onThresholdEnd={(threshold) => {
            setMoving((m) => ({ ...m, threshold: undefined }));
            dispatch({ type: 'SET_TRIM_SILENCE_THRESHOLD', payload: threshold });
          }}
          onNormalize={(on) => dispatch({ type: 'SET_NORMALIZE_ENABLED', payload: on })}
          onTrim={(on) => dispatch({ type: 'SET_TRIM_SILENCE_ENABLED', payload: on })}
          onRate={(rate) => dispatch({ type: 'SET_OUTPUT_SAMPLE_RATE', payload: rate })}
          onChannels={(n) => dispatch({ type: 'SET_OUTPUT_CHANNELS', payload: n })}
        />
      </Paper>
      <Paper withBorder p="md" data-section="start-recording">
        <Stack gap="sm">
          <Title order={2} size="h4">
            4. Start Recording
          </Title>
          {configValidationError && (
            <Alert color="red" title="Configuration Error">
              {configValidationError}
            </Alert>
          )}
          <HelpHover title={HELP.start[0]} text={HELP.start[1]}>
            <Button
              fullWidth
              size="md"
              data-tour="auto-sampler.start"
              disabled={!canStartSession || isRecording}
              onClick={startRecording}
            >
              Start Recording
            </Button>
          </HelpHover>
          <SessionQuestion
            words={asking && startQuestion(asking)}
            onKeep={() => answer('CONTINUE_SESSION')}
            onDiscard={() => answer('START_SESSION')}
            onCancel={() => setAsking(null)}
          />
        </Stack>
      </Paper>
    </Stack>
  );
}
