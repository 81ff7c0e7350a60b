// Decoding a dropped or chosen audio file for the editor through the audio input: the file's
// root note ("smpl", then its device record) and "smpl" loop, converted at its own rate.
import {
  AudioInputError,
  type AudioInputFacts,
  type AudioInputPlatform,
  CONTEXT_SAMPLE_RATE,
  undecodableReason,
  WAVE_FORMAT_PCM,
  audioContextManager,
  converterMatchesPlatform,
  decodeArrivingAudio,
  decodeAudioInput,
  decodedToBuffer,
  leftOutReason,
  pagePlatform,
  readAudioFacts,
} from '../../audio';
import { arrivedBytes } from '../../host';
import type { LoadedAudioInfo } from '../state/types';
import { peaksFromPieces } from '../../waveform';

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

/** 16-bit PCM at the editor's rate: the samples of most files the editor opens. */
const PCM16 = {
  format: WAVE_FORMAT_PCM,
  bitsPerSample: 16,
  channels: 1,
  sampleRate: CONTEXT_SAMPLE_RATE,
};

/**
 * Opens the shared context while a file is read, so the first decode does not wait for it, and
 * then has the page's conversion of 16-bit samples checked against it (once per page, the answer
 * the first long WAV's decode asks for), so that check does not wait for the read's end either.
 */
export function openSharedContextEarly(): void {
  void audioContextManager
    .getAudioContext()
    .then(() => converterMatchesPlatform(PCM16, decodeWithSharedContext))
    .catch(() => undefined);
}

/**
 * A WAV the page's decoder gives exactly at the editor's rate (integer or 32-bit float PCM,
 * mono or stereo, at 44.1 kHz) is decoded by it (in pieces when long); anything else goes
 * through the audio input, which reads it, folds surround to stereo and resamples to 44.1 kHz.
 */
function decodedByPage(facts: AudioInputFacts): boolean {
  return (
    facts.container === 'wav' &&
    facts.sampleRate === CONTEXT_SAMPLE_RATE &&
    (facts.channels ?? 0) <= 2 &&
    !(facts.isFloat && facts.bitDepth === 64)
  );
}

/** The editor's text for a file it cannot open (the reason alone stays on the error). */
function couldNotDecode(fileName: string, reason: string): AudioInputError {
  const error = new AudioInputError(fileName, reason);
  error.message = `Could not decode "${fileName}". ${reason}`;
  return error;
}

export async function decodeBytesForEditor(
  bytes: Uint8Array,
  fileName: string,
  decode: BytesDecoder = decodeInPiecesWithSharedContext,
  platform: AudioInputPlatform = pagePlatform,
): Promise<LoadedAudioInfo & { audioBuffer: AudioBuffer }> {
  let facts: AudioInputFacts;
  let audioBuffer: AudioBuffer;
  try {
    facts = readAudioFacts(bytes, fileName);
    if (decodedByPage(facts)) {
      audioBuffer = await decode(bytes).catch((error) => {
        console.error('decodeAudioData failed:', error);
        throw new AudioInputError(fileName, undecodableReason(facts.container));
      });
    } else {
      const decoded = await decodeAudioInput(bytes, fileName, {
        sampleRate: CONTEXT_SAMPLE_RATE,
        platform,
      });
      audioBuffer = decodedToBuffer(decoded);
    }
  } catch (error) {
    throw couldNotDecode(fileName, leftOutReason(error));
  }
  const fileRate = facts.sampleRate ?? audioBuffer.sampleRate;
  const loop = facts.loop;
  return {
    format: facts.container === 'aiff' ? 'aiff' : 'wav',
    sampleRate: audioBuffer.sampleRate,
    fileSampleRate: fileRate,
    bitDepth: 16,
    channels: audioBuffer.numberOfChannels,
    duration: audioBuffer.duration,
    fileSize: bytes.length,
    audioBuffer,
    midiNote: facts.rootNote ?? -1,
    loopStart: loop ? loop.start / fileRate : -1,
    loopEnd: loop ? loop.end / fileRate : -1,
    hasLoopData: loop !== null,
    isFloat: false,
  };
}

export async function decodeAudioFileForEditor(
  file: File,
  decode: BytesDecoder = decodeInPiecesWithSharedContext,
) {
  return decodeBytesForEditor(new Uint8Array(await file.arrayBuffer()), file.name, decode);
}
