// Decoding a dropped or chosen audio file for the editor: the shared context's decoder plus
// the sampler chunk's unity note and loop, converted at the file's own rate.
import {
  CONTEXT_SAMPLE_RATE,
  audioContextManager,
  decodeArrivingAudio,
  parseWavHeader,
  readSmplChunk,
} from '../../audio';
import { arrivedBytes } from '../../host';
import type { LoadedAudioInfo } from '../state/types';
import { peaksFromPieces } from '../waveform/peakTable';

/** Decodes a whole file; leaves the bytes it is given intact (the shared context's copies). */
export type BytesDecoder = (bytes: Uint8Array) => Promise<AudioBuffer>;

export const decodeWithSharedContext: BytesDecoder = (bytes) =>
  audioContextManager.decodeAudioData(bytes);

const piecePeaks = peaksFromPieces();

/**
 * The shared context's decoder for a whole file in memory: a long PCM WAV at the context's
 * rate is converted on the page in short turns (or, where the page's conversion would differ
 * from the decoder's, decoded in pieces), its peak table made on the way; anything else
 * whole. The bytes stay intact.
 */
export const decodeInPiecesWithSharedContext: BytesDecoder = (bytes) =>
  decodeArrivingAudio(arrivedBytes(bytes), {
    decode: decodeWithSharedContext,
    decodeOwned: (piece) => audioContextManager.decodeOwnedAudioData(piece),
    createBuffer: (numberOfChannels, length, sampleRate) =>
      new AudioBuffer({ numberOfChannels, length, sampleRate }),
    sampleRate: CONTEXT_SAMPLE_RATE,
    onPiece: piecePeaks,
    convertOnPage: true,
  });

/** Opens the shared context while a file is read, so the first decode does not wait for it. */
export function openSharedContextEarly(): void {
  void audioContextManager.getAudioContext().catch(() => undefined);
}

export async function decodeBytesForEditor(
  bytes: Uint8Array,
  fileName: string,
  decode: BytesDecoder = decodeInPiecesWithSharedContext,
): Promise<LoadedAudioInfo & { audioBuffer: AudioBuffer }> {
  const smpl = readSmplChunk(bytes);
  const header = parseWavHeader(bytes);
  let audioBuffer: AudioBuffer;
  try {
    audioBuffer = await decode(bytes);
  } catch (error) {
    console.error('decodeAudioData failed:', error);
    throw new Error(
      `Could not decode "${fileName}". The format may not be supported. Try converting to 16-bit WAV first.`,
    );
  }
  const fileRate = header?.sampleRate || audioBuffer.sampleRate;
  const hasLoop = smpl.hasLoopData && smpl.loopEndFrames > smpl.loopStartFrames;
  return {
    format: 'wav',
    sampleRate: audioBuffer.sampleRate,
    ...(header?.sampleRate ? { fileSampleRate: header.sampleRate } : {}),
    bitDepth: 16,
    channels: audioBuffer.numberOfChannels,
    duration: audioBuffer.duration,
    fileSize: bytes.length,
    audioBuffer,
    midiNote: smpl.midiNote >= 0 && smpl.midiNote <= 127 ? smpl.midiNote : -1,
    loopStart: hasLoop ? smpl.loopStartFrames / fileRate : -1,
    loopEnd: hasLoop ? smpl.loopEndFrames / fileRate : -1,
    hasLoopData: hasLoop,
    isFloat: false,
  };
}

export async function decodeAudioFileForEditor(
  file: File,
  decode: BytesDecoder = decodeInPiecesWithSharedContext,
) {
  return decodeBytesForEditor(new Uint8Array(await file.arrayBuffer()), file.name, decode);
}
