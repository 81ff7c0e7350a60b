// Step-by-step routing instructions per operating system: audio loopback and virtual MIDI.
import { Alert, Anchor, Code, List, Stack, Text, Title } from '@mantine/core';
import type { ReactNode } from 'react';
import { openExternalUrl } from '../../core';
import { GUIDE_LINKS } from './guideLinks';

export type GuideSystem = 'windows' | 'macos' | 'linux';

/** A download page opened in the system browser, or the plain name when none is configured. */
export function ToolLink({ url, children }: { url: string; children: ReactNode }) {
  if (!url) return <strong>{children}</strong>;
  return (
    <Anchor
      component="button"
      type="button"
      fw={600}
      underline="always"
      onClick={() => void openExternalUrl(url)}
    >
      {children}
    </Anchor>
  );
}

function Block({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <Stack gap="xs">
      <Title order={3} size="h5">
        {heading}
      </Title>
      {children}
    </Stack>
  );
}

const Steps = ({ children }: { children: ReactNode }) => (
  <List type="ordered" size="sm" spacing={4}>
    {children}
  </List>
);

export const AUDIO_INSTRUCTIONS: Record<GuideSystem, () => ReactNode> = {
  windows: () => (
    <Block heading="Windows: VoiceMeeter">
      <Text size="sm">
        VoiceMeeter is a free virtual audio mixer that lets you hear your VST while recording.
      </Text>
      <Steps>
        <List.Item>
          Download and install <ToolLink url={GUIDE_LINKS.voiceMeeter}>VoiceMeeter</ToolLink> (run
          installer as Administrator, then restart your computer)
        </List.Item>
        <List.Item>
          Open VoiceMeeter, click <strong>A1</strong> in the top-right corner and select your
          speakers or headphones
        </List.Item>
        <List.Item>
          Set your DAW&apos;s or VST&apos;s audio output to <strong>VoiceMeeter Input</strong>
        </List.Item>
        <List.Item>
          Make sure <strong>A1</strong> and <strong>B1</strong> are lit on the first input strip (A1
          = you hear it, B1 = the Auto-Sampler records it)
        </List.Item>
        <List.Item>
          In Auto-Sampler, select <strong>VoiceMeeter Output</strong> as the audio input device
        </List.Item>
      </Steps>
      <Alert color="green" variant="light">
        That&apos;s it! VoiceMeeter includes everything you need - no other software required.
      </Alert>
    </Block>
  ),
  macos: () => (
    <Block heading="macOS: BlackHole">
      <Steps>
        <List.Item>
          Download and install <ToolLink url={GUIDE_LINKS.blackHole}>BlackHole</ToolLink> (free
          virtual audio driver)
        </List.Item>
        <List.Item>
          Open <strong>Audio MIDI Setup</strong> (in /Applications/Utilities)
        </List.Item>
        <List.Item>
          Click <strong>+</strong> and create a <strong>Multi-Output Device</strong>
        </List.Item>
        <List.Item>
          Check both your speakers/headphones AND BlackHole in the Multi-Output Device
        </List.Item>
        <List.Item>
          Set your Mac&apos;s sound output to the Multi-Output Device (so you can hear audio while
          recording)
        </List.Item>
        <List.Item>
          In Auto-Sampler, select <strong>BlackHole</strong> as the audio input
        </List.Item>
      </Steps>
      <Alert color="orange" variant="light" title="Important:">
        In Audio MIDI Setup select <strong>BlackHole 2ch</strong>, click <strong>Output</strong> and
        set the Primary Stream volume to <strong>maximum (1.0 / 0.0 dB)</strong>. Otherwise your
        recordings will be silent or very quiet.
      </Alert>
    </Block>
  ),
  linux: () => (
    <Block heading="Linux: PipeWire or PulseAudio Loopback">
      <Text size="sm">
        Most modern distros ship PipeWire, which can expose a virtual monitor source so the
        Auto-Sampler can record what your DAW or VST plays.
      </Text>
      <Steps>
        <List.Item>
          Confirm PipeWire is running: <Code>systemctl --user status pipewire</Code> (on PulseAudio
          the same monitor sources are reached through <Code>pavucontrol</Code>)
        </List.Item>
        <List.Item>
          Install <Code>pavucontrol</Code> and <Code>qpwgraph</Code> or <Code>Helvum</Code> for
          routing
        </List.Item>
        <List.Item>
          Route your DAW&apos;s or VST&apos;s output to the default sink; its{' '}
          <strong>Monitor of …</strong> source is what gets recorded
        </List.Item>
        <List.Item>
          In pavucontrol&apos;s <strong>Recording</strong> tab, after starting a test recording, set
          the input to the matching <strong>Monitor of …</strong> source
        </List.Item>
        <List.Item>In Auto-Sampler, pick the same source as the audio input device</List.Item>
      </Steps>
      <Alert color="blue" variant="light" title="Flatpak / AppImage:">
        Sandboxed installs may need extra permission to record system audio: run{' '}
        <Code>flatpak permission-reset studio.velloran.tamblewick</Code> and relaunch. For the
        AppImage, make sure your user is in the <Code>audio</Code> group.
      </Alert>
    </Block>
  ),
};

export const MIDI_INSTRUCTIONS: Record<GuideSystem, () => ReactNode> = {
  windows: () => (
    <Block heading="Windows: loopMIDI">
      <Steps>
        <List.Item>
          Download and install <ToolLink url={GUIDE_LINKS.loopMidi}>loopMIDI</ToolLink> (free
          virtual MIDI driver)
        </List.Item>
        <List.Item>Run loopMIDI (it will appear in your system tray)</List.Item>
        <List.Item>
          Click <strong>+</strong> at the bottom left to create a new virtual MIDI port
        </List.Item>
        <List.Item>
          Name it something like &quot;EP-40 Virtual&quot; or &quot;Auto-Sampler&quot;
        </List.Item>
        <List.Item>In your DAW, set the MIDI input to the loopMIDI port you created</List.Item>
        <List.Item>In Auto-Sampler, select the same loopMIDI port as MIDI Output</List.Item>
      </Steps>
      <Alert color="blue" variant="light" title="Tip:">
        loopMIDI runs in the system tray. It must be running before you use the Auto-Sampler, and it
        can start with Windows.
      </Alert>
    </Block>
  ),
  macos: () => (
    <Block heading="macOS: IAC Driver (Built-in)">
      <Steps>
        <List.Item>
          Open <strong>Audio MIDI Setup</strong> (in /Applications/Utilities)
        </List.Item>
        <List.Item>
          <strong>Window → Show MIDI Studio</strong> (or ⌘2)
        </List.Item>
        <List.Item>
          Double-click <strong>IAC Driver</strong>
        </List.Item>
        <List.Item>
          Tick <strong>Device is online</strong>
        </List.Item>
        <List.Item>
          Optionally add more ports with <strong>+</strong>
        </List.Item>
        <List.Item>
          In your DAW, set the MIDI input to <strong>IAC Driver Bus 1</strong>
        </List.Item>
        <List.Item>
          In Auto-Sampler, select <strong>IAC Driver Bus 1</strong> as MIDI output
        </List.Item>
      </Steps>
    </Block>
  ),
  linux: () => (
    <Block heading="Linux: ALSA Virtual MIDI (Built-in)">
      <Text size="sm">
        The kernel&apos;s <Code>snd-virmidi</Code> module exposes virtual MIDI ports that any ALSA
        or JACK client can use.
      </Text>
      <Steps>
        <List.Item>
          Load it with <Code>sudo modprobe snd-virmidi</Code>; make it permanent in{' '}
          <Code>/etc/modules-load.d/virmidi.conf</Code>
        </List.Item>
        <List.Item>
          <Code>aconnect -l</Code> should list <strong>Virtual Raw MIDI</strong> clients
        </List.Item>
        <List.Item>
          Enable the matching <strong>VirMIDI</strong> input in your DAW (Bitwig, Reaper, Ardour,
          etc.)
        </List.Item>
        <List.Item>In Auto-Sampler, select the same VirMIDI port as MIDI output device</List.Item>
      </Steps>
      <Alert color="blue" variant="light" title="JACK / PipeWire users:">
        With <Code>qpwgraph</Code> or <Code>QjackCtl</Code> you can connect the Auto-Sampler&apos;s
        MIDI output to your synth without the kernel module.
      </Alert>
    </Block>
  ),
};

/** The checks after set-up; `testNoteName` is the note the panel's Test Note button sends. */
export function TestingInstructions({ testNoteName }: { testNoteName: string }) {
  return (
    <Stack gap="sm">
      <Text size="sm">Follow these steps to verify everything is working correctly:</Text>
      <Steps>
        <List.Item>
          <strong>Test MIDI:</strong> Select your virtual MIDI port, open your synth or DAW and
          press <strong>Test Note ({testNoteName})</strong>. You should hear a note.
        </List.Item>
        <List.Item>
          <strong>Test Audio:</strong> Select your loopback device as audio input and play a sound
          in your DAW or synth. The level indicator should move.
        </List.Item>
        <List.Item>
          <strong>Full Test:</strong> Set a small range (C3 to E3, interval 1) and press{' '}
          <strong>Start Recording</strong>. Notes should play and audio should be captured.
        </List.Item>
      </Steps>
      <Alert color="grape" variant="light" title="Common Issues:">
        <Stack gap={4}>
          <Text size="sm">
            <strong>No sound:</strong> Make sure your DAW outputs to the loopback device (on macOS,
            BlackHole&apos;s Primary Stream must be at 1.0).
          </Text>
          <Text size="sm">
            <strong>No MIDI:</strong> Make sure your synth receives on the same MIDI channel.
          </Text>
          <Text size="sm">
            <strong>Crackling audio:</strong> Raise your DAW&apos;s buffer size.
          </Text>
        </Stack>
      </Alert>
      <Alert
        color="yellow"
        variant="light"
        title="macOS — multi-channel interfaces only record channels 1+2"
      >
        <Stack gap={4}>
          <Text size="sm">
            On macOS a multi-channel USB interface (such as a Focusrite Scarlett 18i8, an OP-1 field
            or a MOTU UltraLite) is captured on channels 1 and 2 only: the web engine of the macOS
            desktop shell caps audio input at two channels, whatever the device offers. Windows and
            Linux are not affected.
          </Text>
          <Text size="sm">
            <strong>Workaround:</strong> create an Aggregate Device in Audio MIDI Setup:
          </Text>
          <Steps>
            <List.Item>Open Audio MIDI Setup, then + → Create Aggregate Device</List.Item>
            <List.Item>Tick your multi-channel interface in the device list</List.Item>
            <List.Item>
              Use a channel-routing tool (<ToolLink url={GUIDE_LINKS.blackHole}>BlackHole</ToolLink>{' '}
              or <ToolLink url={GUIDE_LINKS.loopback}>Loopback</ToolLink>) to map the channels you
              want into the aggregate device&apos;s first two channels
            </List.Item>
            <List.Item>In Tamblewick, pick the Aggregate Device as the input</List.Item>
          </Steps>
          <Text size="sm" c="dimmed">
            We&apos;re tracking a native multi-channel path for a future release. Track progress at{' '}
            <ToolLink url={GUIDE_LINKS.multichannelIssue}>issue #394</ToolLink>
          </Text>
        </Stack>
      </Alert>
    </Stack>
  );
}
