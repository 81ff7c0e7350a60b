// Decoded buffers as plain arrays for session and cache storage, and back.
import { type AudioContextManager, audioContextManager } from './audioContextManager';

export interface SerialisedAudioBuffer {
  numberOfChannels: number;
  sampleRate: number;
  /** Frames. */
  length: number;
  channelData: Float32Array[];
}

export function serialiseAudioBuffer(buffer: AudioBuffer): SerialisedAudioBuffer {
  const channelData: Float32Array[] = [];
  for (let c = 0; c < buffer.numberOfChannels; c++)
    channelData.push(buffer.getChannelData(c).slice());
  return {
    numberOfChannels: buffer.numberOfChannels,
    sampleRate: buffer.sampleRate,
    length: buffer.length,
    channelData,
  };
}

/** A buffer of the same shape on the shared context; a missing channel stays silent. */
export async function deserialiseAudioBuffer(
  stored: SerialisedAudioBuffer,
  manager: AudioContextManager = audioContextManager,
): Promise<AudioBuffer> {
  const context = await manager.getAudioContext();
  const buffer = context.createBuffer(stored.numberOfChannels, stored.length, stored.sampleRate);
  for (let c = 0; c < stored.numberOfChannels; c++) {
    const data = stored.channelData[c];
    if (data) buffer.getChannelData(c).set(data.subarray(0, stored.length));
  }
  return buffer;
}
