// What a file says of its audio before a job reads it: a WAV's format, length and record from
// its first bytes and the chunk headers after its data (counted: a long WAV costs a few small
// reads, not its samples), any other file as its own header states it.
import { describe, expect, it } from 'vitest';
import { encodeTngeRecord } from '../tnge/tngeMetadata';
import { chunk, dataChunk, fmtChunk, listInfoChunk, riffWave } from '../testing/riffBuilder';
import { audioFixtureFile, audioFixtures } from '../testing/audioFixtures';
import { probeAudioFile } from './fileProbe';

/** A File whose reads are counted: the bytes every slice read handed over, and whole reads. */
function countedFile(bytes: Uint8Array, name: string) {
  const read = { bytes: 0, whole: 0 };
  const file = new File([bytes as BlobPart], name);
  const slice = file.slice.bind(file);
  file.slice = (start?: number, end?: number) => {
    const part = slice(start, end);
    const whole = part.arrayBuffer.bind(part);
    part.arrayBuffer = async () => {
      const buffer = await whole();
      read.bytes += buffer.byteLength;
      return buffer;
    };
    return part;
  };
  const arrayBuffer = file.arrayBuffer.bind(file);
  file.arrayBuffer = async () => {
    read.whole++;
    return arrayBuffer();
  };
  return { file, read };
}

const record = { 'sound.playmode': 'key', 'sound.pitch': 4, name: 'Tail' };
const tnge = listInfoChunk([chunk({ id: 'TNGE', data: encodeTngeRecord(record) })]);
const stereo = fmtChunk({ channels: 2, sampleRate: 48000, bitsPerSample: 24 });
/** 30 s of 24-bit stereo at 48 kHz: 8.6 MB of samples. */
const samples = new Uint8Array(30 * 48000 * 6);

describe('probeAudioFile', () => {
  it.each([
    ['before its data', riffWave([stereo, tnge, dataChunk(samples)])],
    [
      'after its data',
      riffWave([stereo, dataChunk(samples), chunk({ id: 'junk', data: new Uint8Array(3) }), tnge]),
    ],
  ])(
    'reads the format, the length and a record written %s, not the samples',
    async (_where, wav) => {
      const { file, read } = countedFile(wav, 'take.wav');
      expect(await probeAudioFile(file, file.name)).toEqual({
        container: 'wav',
        channels: 2,
        sampleRate: 48000,
        seconds: 30,
        record,
      });
      expect(read.whole).toBe(0);
      expect(read.bytes).toBeLessThan(300 * 1024);
    },
  );

  it('counts only the samples a cut file holds, and finds no record past its end', async () => {
    const whole = riffWave([stereo, dataChunk(samples)]);
    const cut = whole.subarray(0, 44 + 48000 * 6);
    expect(await probeAudioFile(new File([cut as BlobPart], 'cut.wav'), 'cut.wav')).toMatchObject({
      seconds: 1,
      record: null,
    });
  });

  it('reads a record whose text runs past the first bytes from the file', async () => {
    const long = { name: 'Long', note: 'x'.repeat(300 * 1024) };
    const wav = riffWave([
      stereo,
      listInfoChunk([chunk({ id: 'TNGE', data: encodeTngeRecord(long) })]),
      dataChunk(new Uint8Array(600)),
    ]);
    expect((await probeAudioFile(new File([wav as BlobPart], 'l.wav'), 'l.wav'))?.record).toEqual(
      long,
    );
  });

  it('answers null for what is no audio, and a coded file as its header states it', async () => {
    const notes = new File([new TextEncoder().encode('not audio at all')], 'notes.txt');
    expect(await probeAudioFile(notes, 'notes.txt')).toBeNull();
    const mp3 = audioFixtures().find((f) => f.container === 'mp3' && !f.refused && f.rate);
    if (!mp3) throw new Error('the fixture table has no MP3');
    const probe = await probeAudioFile(audioFixtureFile(mp3.file), mp3.file);
    expect(probe).toMatchObject({ container: 'mp3', sampleRate: mp3.rate, record: null });
    expect(probe?.seconds).toBeGreaterThan(0);
  });
});
