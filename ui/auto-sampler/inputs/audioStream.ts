// Opening an audio input the way both the level preview and the capture do: loopback inputs
// with the device alone, others with every voice-call treatment switched off so the
// instrument is heard as it sounds.
import { isLoopbackDeviceName } from './mediaErrors';

/** Whether the input with that id is a loopback input; a failed enumeration counts as not. */
export async function isLoopbackInput(deviceId: string): Promise<boolean> {
  try {
    const devices = await navigator.mediaDevices.enumerateDevices();
    const input = devices.find((d) => d.kind === 'audioinput' && d.deviceId === deviceId);
    return !!input && isLoopbackDeviceName(input.label);
  } catch {
    return false;
  }
}

export function audioConstraints(deviceId: string, loopback: boolean): MediaStreamConstraints {
  if (loopback) return { audio: { deviceId: { exact: deviceId } } };
  return {
    audio: {
      deviceId: { exact: deviceId },
      echoCancellation: false,
      noiseSuppression: false,
      autoGainControl: false,
    },
  };
}

export function stopTracks(stream: MediaStream | null | undefined): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

export function disconnectQuietly(...nodes: (AudioNode | null | undefined)[]): void {
  for (const node of nodes) {
    try {
      node?.disconnect();
    } catch {
      // A node that was never connected has nothing to disconnect.
    }
  }
}

export const ANALYSER_FFT_SIZE = 256;
export const ANALYSER_SMOOTHING = 0.3;

export function createLevelAnalyser(context: BaseAudioContext): AnalyserNode {
  const analyser = context.createAnalyser();
  analyser.fftSize = ANALYSER_FFT_SIZE;
  analyser.smoothingTimeConstant = ANALYSER_SMOOTHING;
  return analyser;
}
