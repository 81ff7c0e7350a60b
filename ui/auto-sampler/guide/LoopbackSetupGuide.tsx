// The set-up guide above the auto-sampler: what is detected, and how to route a synth or a
// software instrument into the program on this system.
import {
  Accordion,
  Alert,
  Badge,
  Button,
  Collapse,
  Divider,
  Group,
  Paper,
  Stack,
  Text,
} from '@mantine/core';
import { Fragment, useState } from 'react';
import { HelpHover, LineIcon, detectHostOs, useCookieState, type UserAgentOs } from '../../core';
import { filledBadgeColour, useStatusTextColour } from '../../core';
import { ICONS } from '../results/icons';
import {
  AUDIO_INSTRUCTIONS,
  MIDI_INSTRUCTIONS,
  TestingInstructions,
  type GuideSystem,
} from './instructions';
import { SignalFlowDiagram } from './SignalFlowDiagram';

export const GUIDE_COOKIE = 'autosampler-guide-collapsed';
const SYSTEMS: GuideSystem[] = ['windows', 'macos', 'linux'];
const OS_BADGES: Record<UserAgentOs, [string, string]> = {
  windows: ['Windows', 'blue'],
  macos: ['macOS', 'grape'],
  linux: ['Linux', 'orange'],
  unknown: ['Unknown OS', 'grape'],
};

export interface LoopbackSetupGuideProps {
  hasLoopbackDevice: boolean;
  hasMidiDevices: boolean;
  /** The name of the note the Test Note button sends, under the user's note naming. */
  testNoteName: string;
  platform?: UserAgentOs;
}

export function firstOpenItem(hasLoopbackDevice: boolean, hasMidiDevices: boolean): string {
  if (hasLoopbackDevice && hasMidiDevices) return 'signal-flow';
  return hasLoopbackDevice ? 'midi' : 'audio';
}

function forSystem(os: UserAgentOs, table: Record<GuideSystem, () => React.ReactNode>) {
  const shown = os === 'unknown' ? SYSTEMS : [os];
  return shown.map((system, i) => (
    <Fragment key={system}>
      {i > 0 && <Divider my="sm" />}
      {table[system]()}
    </Fragment>
  ));
}

function StatusItem({ ok, yes, no }: { ok: boolean; yes: string; no: string }) {
  const colour = useStatusTextColour(ok ? 'green' : 'orange');
  return (
    <Group gap={6} c={colour}>
      <LineIcon d={ok ? ICONS.check : ICONS.alert} />
      <Text size="sm" fw={500}>
        {ok ? yes : no}
      </Text>
    </Group>
  );
}

function ItemTitle({ text, required }: { text: string; required?: boolean }) {
  const colour = useStatusTextColour(required ? 'orange' : 'green');
  return (
    <Group gap="xs">
      {required !== undefined && (
        <span style={{ color: colour, display: 'inline-flex' }}>
          <LineIcon d={required ? ICONS.alert : ICONS.check} />
        </span>
      )}
      <Text fw={500}>{text}</Text>
      {required && (
        <Badge color="yellow" size="sm" variant="filled" autoContrast>
          Required
        </Badge>
      )}
    </Group>
  );
}

export function LoopbackSetupGuide({
  hasLoopbackDevice,
  hasMidiDevices,
  testNoteName,
  platform,
}: LoopbackSetupGuideProps) {
  const os = platform ?? detectHostOs();
  const [collapsed, setCollapsed] = useCookieState(GUIDE_COOKIE, 'false');
  const [open, setOpen] = useState<string | null>(() =>
    firstOpenItem(hasLoopbackDevice, hasMidiDevices),
  );
  const hidden = collapsed === 'true';
  const [osLabel, osColour] = OS_BADGES[os];
  return (
    <HelpHover
      title="Setup Guide"
      text="Step-by-step instructions to configure audio loopback and virtual MIDI for recording software synths and VSTs."
    >
      <Paper withBorder p="md" data-section="setup-guide">
        <Stack gap="sm">
          <Group justify="space-between">
            <Group gap="xs">
              <LineIcon d={ICONS.settings} />
              <Text fw={600}>Setup Status</Text>
              <Badge color={filledBadgeColour(osColour)} variant="filled" autoContrast>
                {osLabel}
              </Badge>
            </Group>
            <Button
              size="xs"
              variant="default"
              aria-expanded={!hidden}
              onClick={() => setCollapsed(hidden ? 'false' : 'true')}
            >
              {hidden ? 'Show Guide' : 'Hide Guide'}
            </Button>
          </Group>
          <Group gap="lg">
            <StatusItem
              ok={hasLoopbackDevice}
              yes="Audio Loopback Detected"
              no="Audio Loopback Not Detected"
            />
            <StatusItem
              ok={hasMidiDevices}
              yes="MIDI Devices Available"
              no="MIDI Devices Not Found"
            />
          </Group>
          <Collapse expanded={!hidden}>
            <Stack gap="sm">
              {(!hasLoopbackDevice || !hasMidiDevices) && (
                <Alert color="blue" variant="light">
                  To record from software synths or VSTs, you need audio loopback and virtual MIDI
                  software. Follow the guides below for your platform.
                </Alert>
              )}
              <Accordion variant="separated" order={2} value={open} onChange={setOpen}>
                <Accordion.Item value="signal-flow">
                  <Accordion.Control>
                    <ItemTitle text="Signal Flow" />
                  </Accordion.Control>
                  <Accordion.Panel>
                    <Stack gap="sm">
                      <Text size="sm">
                        How audio and MIDI move through an Auto-Sampler session. The audio input is
                        the step most setups get wrong.
                      </Text>
                      <SignalFlowDiagram />
                    </Stack>
                  </Accordion.Panel>
                </Accordion.Item>
                <Accordion.Item value="audio">
                  <Accordion.Control>
                    <ItemTitle text="Audio Loopback Setup" required={!hasLoopbackDevice} />
                  </Accordion.Control>
                  <Accordion.Panel>
                    <Stack gap="sm">
                      <Text size="sm">
                        Audio loopback lets you capture audio output from your DAW or software synth
                        as an input source.
                      </Text>
                      {forSystem(os, AUDIO_INSTRUCTIONS)}
                    </Stack>
                  </Accordion.Panel>
                </Accordion.Item>
                <Accordion.Item value="midi">
                  <Accordion.Control>
                    <ItemTitle text="Virtual MIDI Setup" required={!hasMidiDevices} />
                  </Accordion.Control>
                  <Accordion.Panel>
                    <Stack gap="sm">
                      <Text size="sm">
                        Virtual MIDI lets this app send MIDI notes to your DAW or standalone
                        software synths.
                      </Text>
                      {forSystem(os, MIDI_INSTRUCTIONS)}
                    </Stack>
                  </Accordion.Panel>
                </Accordion.Item>
                <Accordion.Item value="testing">
                  <Accordion.Control>
                    <ItemTitle text="Testing Your Setup" />
                  </Accordion.Control>
                  <Accordion.Panel>
                    <TestingInstructions testNoteName={testNoteName} />
                  </Accordion.Panel>
                </Accordion.Item>
              </Accordion>
            </Stack>
          </Collapse>
        </Stack>
      </Paper>
    </HelpHover>
  );
}
