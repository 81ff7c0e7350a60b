// The one audio input every tool decodes through. A file's content decides the reader: WAV and
// AIFF are read here at their own rate (every PCM width, IEEE float, extensible, AIFF-C's
// NONE/sowt/fl32/fl64), anything else goes to the platform's decoder at the file's own rate.
// Surround is folded to stereo (never more than two channels leave here), and a caller that
// works at one rate gets the audio at it, round(frames × rate ÷ file rate) frames long.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { scanAiffChunks } from '../aiff/aiffScan';
import { foldChannelsToStereo } from '../wav/downmix';
import { readPlanarFrames, sampleReaderFor } from '../wav/pcmOnPage';
import { WAVE_FORMAT_IEEE_FLOAT, parseWavHeader } from '../wav/wavHeader';
import { codedFacts, mp4GaplessTrim } from './codedFacts';
import { AudioTooLongError, statedSeconds } from './codedLength';
import {
  AudioInputError,
  type AudioInputFacts,
  EMPTY_REASON,
  NOT_AUDIO_REASON,
  undecodableReason,
  aiffFacts,
  wavFacts,
} from './facts';
import { isAudioFileName, sniffAudioContainer } from './formats';
import { withFirstVorbisPacketOnItsOwnPage } from './oggPages';
import { type AudioInputPlatform, pagePlatform } from './platform';

/** A file's audio as the tools take it: one or two channels at one rate. */
export interface DecodedAudio {
  facts: AudioInputFacts;
  /** One or two channels of equal length. */
  channels: Float32Array[];
  sampleRate: number;
  frames: number;
}

export interface DecodeOptions {
  /** The rate the caller works at; the file's own rate when absent. */
  sampleRate?: number;
  /** The platform's decoder and resampler: the page's, unless a test gives its own. */
  platform?: AudioInputPlatform;
  /**
   * The bytes come from the page itself (a recording): content the reader does not recognise
   * still goes to the platform's decoder, whatever the name.
   */
  anyContent?: boolean;
  /**
   * The longest audio the caller can hold decoded, in seconds: a file that states or counts
   * a longer length is refused before it is decoded (`AudioTooLongError`), and one that turns
   * out longer once decoded is refused then.
   */
  maxSeconds?: number;
}

const FALLBACK_RATE = 44100;

/** What the file says about itself; refuses it (AudioInputError) when it cannot be used. */
export function readAudioFacts(
  bytes: Uint8Array,
  fileName: string,
  anyContent = false,
): AudioInputFacts {
  const container = sniffAudioContainer(bytes);
  if (container === 'wav') return wavFacts(bytes, fileName);
  if (container === 'aiff') return aiffFacts(bytes, fileName);
  if (container) return codedFacts(bytes, container);
  if (bytes.length === 0) throw new AudioInputError(fileName, EMPTY_REASON);
  // Content we do not recognise under an audio name is left to the platform to try.
  if (anyContent || isAudioFileName(fileName)) return codedFacts(bytes, 'other');
  throw new AudioInputError(fileName, NOT_AUDIO_REASON);
}

function wavChannels(bytes: Uint8Array): Float32Array[] {
  const header = parseWavHeader(bytes)!;
  const float = header.audioFormat === WAVE_FORMAT_IEEE_FLOAT;
  const read = sampleReaderFor({ float, bitsPerSample: header.bitsPerSample })!;
  const data = bytes.subarray(header.dataStart, Math.min(header.dataEnd, bytes.length));
  return readPlanarFrames(data, header.channels, header.bitsPerSample / 8, read);
}

function aiffChannels(bytes: Uint8Array, facts: AudioInputFacts): Float32Array[] {
  const scan = scanAiffChunks(bytes);
  if (!scan.ok) throw new Error(scan.error);
  const { format, sound, channelCount } = scan.value;
  const width = format.bytesPerSample;
  const read = sampleReaderFor({
    float: format.float,
    bitsPerSample: width * 8,
    bigEndian: !format.littleEndian,
    signed8: true,
  });
  if (!read) throw new Error('unsupported AIFF sample layout');
  const frames = facts.frames ?? 0;
  return readPlanarFrames(
    sound.subarray(0, frames * width * channelCount),
    channelCount,
    width,
    read,
  );
}

async function platformChannels(
  bytes: Uint8Array,
  fileName: string,
  rate: number,
  platform: AudioInputPlatform,
  container: AudioInputFacts['container'],
): Promise<{ channels: Float32Array[]; sampleRate: number }> {
  let decoded: AudioBufferLike;
  try {
    decoded = await platform.decodeAt(bytes, rate);
  } catch (error) {
    console.error('decodeAudioData failed:', error);
    throw new AudioInputError(fileName, undecodableReason(container), error);
  }
  const channels = Array.from({ length: decoded.numberOfChannels }, (_, c) =>
    decoded.getChannelData(c),
  );
  return { channels, sampleRate: decoded.sampleRate };
}

/** Decodes a whole file; throws AudioInputError with the reason when it cannot be used. */
export async function decodeAudioInput(
  bytes: Uint8Array,
  fileName: string,
  options: DecodeOptions = {},
): Promise<DecodedAudio> {
  const platform = options.platform ?? pagePlatform;
  const facts = readAudioFacts(bytes, fileName, options.anyContent);
  const { maxSeconds } = options;
  if (maxSeconds !== undefined) {
    const seconds = statedSeconds(bytes, facts);
    if (seconds !== null && seconds > maxSeconds) throw new AudioTooLongError(fileName, seconds);
  }
  let channels: Float32Array[];
  let rate: number;
  if (facts.container === 'wav' || facts.container === 'aiff') {
    channels = facts.container === 'wav' ? wavChannels(bytes) : aiffChannels(bytes, facts);
    rate = facts.sampleRate!;
  } else {
    // A header that states no rate is decoded at the caller's rate (else 44,100 Hz).
    const wanted = facts.sampleRate ?? options.sampleRate ?? FALLBACK_RATE;
    // A Vorbis stream of one page is laid out as a longer one, which the engines trim right.
    const coded =
      facts.container === 'ogg-vorbis' ? withFirstVorbisPacketOnItsOwnPage(bytes) : bytes;
    ({ channels, sampleRate: rate } = await platformChannels(
      coded,
      fileName,
      wanted,
      platform,
      facts.container,
    ));
    // A decoder that keeps the encoder's end padding past the length the file states is cut
    // to it (an older web engine's Vorbis decoder does).
    if (facts.frames !== null && rate === facts.sampleRate && channels[0]?.length > facts.frames)
      channels = channels.map((data) => data.subarray(0, facts.frames!));
    // AAC whose priming only iTunes gapless data names: both web engines keep the priming.
    const trim = facts.container === 'm4a' ? mp4GaplessTrim(bytes) : null;
    if (trim && rate === facts.sampleRate && channels[0]?.length > trim.frames) {
      const skip = channels[0].length >= trim.skip + trim.frames ? trim.skip : 0;
      channels = channels.map((data) => data.subarray(skip, skip + trim.frames));
    }
  }
  if (channels.length === 0 || channels[0].length === 0) {
    throw new AudioInputError(fileName, EMPTY_REASON);
  }
  if (maxSeconds !== undefined && channels[0].length / rate > maxSeconds)
    throw new AudioTooLongError(fileName, channels[0].length / rate);
  channels = foldChannelsToStereo(channels, facts.channelMask);
  const target = options.sampleRate;
  if (target !== undefined && target !== rate) {
    channels = await platform.resample(channels, rate, target);
    rate = target;
  }
  return { facts, channels, sampleRate: rate, frames: channels[0].length };
}
