// Names a failed microphone request for the user: a title, help for their operating system and,
// where the system offers one, a button that opens the right settings page.
import { detectHostOs, errorName, type UserAgentOs } from '../../core';
import { openMicrophoneSettings } from '../../audio';

export type HostOs = UserAgentOs;

export interface MediaErrorInfo {
  title: string;
  body: string;
  errorName: string;
  cta?: { label: string; action: () => void | Promise<void> };
}

const LOOPBACK_WORDS = [
  'blackhole',
  'vb-cable',
  'vb-audio',
  'virtual cable',
  'voicemeeter',
  'loopback',
  'soundflower',
];

/** Virtual loopback inputs, through which a software instrument's output is recorded. */
export function isLoopbackDeviceName(label: string): boolean {
  const lower = label.toLowerCase();
  return LOOPBACK_WORDS.some((word) => lower.includes(word));
}

type PerOs = Record<HostOs, string>;

const ACCESS: PerOs = {
  macos:
    'Open System Settings then Privacy & Security then Microphone and enable Tamblewick. If Tamblewick is not listed, the OS may have silently denied access. Quit the app, run `tccutil reset Microphone studio.velloran.tamblewick` in Terminal, then relaunch the app to retrigger the permission prompt.',
  windows:
    'Open Settings then Privacy & Security then Microphone.  Turn on "Microphone access" and "Let desktop apps access your microphone".  Tamblewick may not appear as an individual app because Windows manages desktop-app microphone access as a group.  If those settings are unavailable, your administrator may have set a group policy.',
  linux:
    'Check that your audio service (PipeWire, PulseAudio or ALSA) allows Tamblewick to use the microphone.  If you installed via Flatpak, run `flatpak permission-reset studio.velloran.tamblewick` and relaunch.  Otherwise verify your distro’s audio permission system (e.g. `pactl list sources`) and confirm the input is not muted.',
  unknown:
    'Open your operating system’s privacy settings, enable microphone access for Tamblewick, then relaunch the app.',
};

const NOT_FOUND: PerOs = {
  macos:
    'No microphone or audio interface is connected.  Plug in a microphone or audio interface, then click "Refresh Devices".  If the device is connected but not detected, check System Settings then Sound then Input.',
  windows:
    'No microphone or audio interface is connected.  Plug in a microphone or audio interface, then click "Refresh Devices".  If the device is connected but not detected, check Settings then System then Sound then Input.',
  linux:
    'No microphone or audio interface is detected.  Plug in a microphone or audio interface, then click "Refresh Devices".  If the device is connected but not detected, check `pactl list sources` or your distro’s sound settings.',
  unknown:
    'No microphone or audio interface is detected.  Plug in a microphone or audio interface, then click "Refresh Devices".',
};

const IN_USE_COMMON =
  'The microphone is in use by another application.  Close any other apps that may be recording (Zoom, Teams, Discord, your DAW, etc.) then click "Refresh Devices".';
const IN_USE: PerOs = {
  macos: `${IN_USE_COMMON}  If the issue persists, quit the offending app from Activity Monitor and relaunch Tamblewick.`,
  windows: `${IN_USE_COMMON}  If the issue persists, end the offending process from Task Manager and relaunch Tamblewick.`,
  linux: `${IN_USE_COMMON}  If the issue persists, check \`pactl list source-outputs\` to find the process holding the device and relaunch Tamblewick.`,
  unknown: IN_USE_COMMON,
};

const GENERIC: PerOs = {
  macos:
    'Could not access the microphone.  Check System Settings then Privacy & Security then Microphone, then relaunch the app.',
  windows:
    'Could not access the microphone.  Check Settings then Privacy & Security then Microphone, then relaunch the app.',
  linux:
    'Could not access the microphone.  Check your audio service (PipeWire, PulseAudio or ALSA), then relaunch the app.',
  unknown:
    'Could not access the microphone.  Check your operating system’s privacy settings, then relaunch the app.',
};

const INCOMPATIBLE =
  'The selected audio input does not support the requested format.  Pick a different input device from the list, or click "Refresh Devices" and try again.  If you recently changed your audio interface settings, reset them to defaults.';
const SECURITY =
  'The microphone request was blocked by a security policy.  Quit Tamblewick and relaunch it.  If the problem persists, reinstall the app so the OS re-evaluates its permission state.';
const ABORTED =
  'The microphone request was cancelled before it could complete.  Click "Refresh Devices" to try again.';

export function describeMediaError(
  error: unknown,
  options: { platform?: HostOs } = {},
): MediaErrorInfo {
  const platform = options.platform ?? detectHostOs();
  const name = errorName(error);
  switch (name) {
    case 'NotAllowedError':
    case 'PermissionDeniedError':
      return {
        title: 'Microphone Access Blocked',
        body: ACCESS[platform],
        errorName: name,
        ...(platform === 'windows'
          ? { cta: { label: 'Open Microphone Settings', action: openMicrophoneSettings } }
          : {}),
      };
    case 'NotFoundError':
    case 'DevicesNotFoundError':
      return { title: 'No Audio Input Found', body: NOT_FOUND[platform], errorName: name };
    case 'NotReadableError':
    case 'TrackStartError':
      return { title: 'Microphone In Use', body: IN_USE[platform], errorName: name };
    case 'OverconstrainedError':
    case 'ConstraintNotSatisfiedError':
      return { title: 'Audio Input Not Compatible', body: INCOMPATIBLE, errorName: name };
    case 'SecurityError':
      return { title: 'Microphone Request Blocked', body: SECURITY, errorName: name };
    case 'AbortError':
      return { title: 'Microphone Request Cancelled', body: ABORTED, errorName: name };
    default: {
      const message = error instanceof Error ? error.message.trim() : '';
      return {
        title: 'Audio Input Error',
        body: message ? `${GENERIC[platform]}  Details: ${message}` : GENERIC[platform],
        errorName: name || 'UnknownError',
      };
    }
  }
}

export interface AudioInputOption {
  value: string;
  label: string;
}

/** The inputs offered for choice: unaddressable ones hidden, unlabeled ones numbered. */
export function buildAudioInputOptions(
  inputs: readonly MediaDeviceInfo[],
  isLoopback: (label: string) => boolean,
): { options: AudioInputOption[]; hiddenCount: number } {
  const options: AudioInputOption[] = [];
  let hiddenCount = 0;
  let unlabeled = 0;
  for (const input of inputs) {
    if (input.kind !== 'audioinput') continue;
    if (!input.deviceId) {
      hiddenCount++;
      continue;
    }
    let label = input.label.trim();
    if (!label) label = `Audio Input ${++unlabeled}`;
    else if (isLoopback(label)) label = `${label} (Loopback)`;
    options.push({ value: input.deviceId, label });
  }
  return { options, hiddenCount };
}

/**
 * The short form for a notice in the window's corner: the body's first sentence and where the
 * rest is. The panel's alert holds the whole body, so at large text sizes the notice stays
 * small instead of covering the page with the same advice.
 */
export function mediaErrorNotice(info: MediaErrorInfo): string {
  const first = /^.*?[.!?](?=\s|$)/.exec(info.body.trim())?.[0] ?? info.body.trim();
  if (first === info.body.trim()) return first;
  return `${first}  The Auto-Sampler panel says what to check.`;
}
