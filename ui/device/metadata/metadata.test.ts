import { describe, expect, it, vi } from 'vitest';
import { PromiseMutex } from '../sysex/PromiseMutex';
import { unpack7Bit } from '../sysex/pack7Bit';
import type { DeviceLink } from '../connection/ConnectedDevice';
import { readFileMetadata, sendMetadata } from '../connection/metadataOps';
import { getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import {
  checkMetadataInvariants,
  countLoopPoints,
  hasLoopPoints,
  loopPointsLostNote,
} from './metadataRules';
import { parseMetadataText } from './metadataText';
import {
  estimateSampleDuration,
  isPartialMetadata,
  mergeUploadMetadata,
  type SampleMetadata,
} from './sampleMetadata';

/** A link that records what is sent and answers from a script. */
function recordingLink(answer: (args: number[]) => number[] = () => [0x05, 0]) {
  const sent: number[][] = [];
  const link: DeviceLink = {
    chunkSize: 1024,
    operationMutex: new PromiseMutex(),
    initializeFileSession: async () => {},
    request: async (payload) => {
      const args = [...unpack7Bit(payload.subarray(1))];
      sent.push(args);
      return Uint8Array.from(answer(args));
    },
  };
  return { link, sent };
}

const utf8 = (s: string) => [...new TextEncoder().encode(s)];
const decodeJson = (bytes: number[]) =>
  JSON.parse(new TextDecoder().decode(Uint8Array.from(bytes))) as SampleMetadata;

describe('metadata read', () => {
  function pagedDevice(text: string, pageSize: number, terminate: boolean) {
    const bytes = [...utf8(text), ...(terminate ? [0] : [])];
    return recordingLink((args) => {
      const page = (args[4] << 8) | args[5];
      const piece = bytes.slice(page * pageSize, (page + 1) * pageSize);
      return [0x05, 0, 0, page, ...piece];
    });
  }

  it('stops at balanced braces before any 0 byte', async () => {
    const record = {
      name: 'pad {x}',
      regions: Array.from({ length: 60 }, (_, i) => ({ 'sample.end': i * 1000, note: `"}${i}` })),
    };
    const text = JSON.stringify(record);
    expect(text.length).toBeGreaterThan(2000);
    const { link, sent } = pagedDevice(text, 300, false);
    expect(await readFileMetadata(link, 4)).toEqual(record);
    expect(sent).toHaveLength(Math.ceil(text.length / 300));
  });

  it('gives up after page 10 with the gathered text', async () => {
    const { link, sent } = pagedDevice(`{"name":"x","pad":"${'y'.repeat(400)}`, 30, false);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const record = await readFileMetadata(link, 9);
    expect(sent).toHaveLength(11);
    expect(warn).toHaveBeenCalledWith('Reached page limit (10) for metadata, stopping');
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      '[Device] Metadata page limit reached for fileId=9',
    );
    expect(record).toEqual({ name: 'x' });
    expect(isPartialMetadata(record)).toBe(true);
    warn.mockRestore();
  });

  it('ends on a short reply and gives none for an empty text', async () => {
    const { link, sent } = recordingLink(() => [0x05, 1, 0, 0]);
    expect(await readFileMetadata(link, 1)).toBeNull();
    expect(sent).toHaveLength(1);
  });
});

describe('metadata salvage', () => {
  it('keeps the first whole object when trailing junk follows', () => {
    const record = parseMetadataText('{"name":"a","x":{"y":1}}garbage}', 1);
    expect(record).toEqual({ name: 'a', x: { y: 1 } });
    expect(isPartialMetadata(record)).toBe(false);
  });

  it('salvages complete pairs before a cut-off third key and marks it partial, invisibly', () => {
    const record = parseMetadataText('{"name":"kick, \\"hard\\"","channels":2,"sampler', 1);
    expect(record).toEqual({ name: 'kick, "hard"', channels: 2 });
    expect(isPartialMetadata(record)).toBe(true);
    expect(JSON.stringify(record)).toBe('{"name":"kick, \\"hard\\"","channels":2}');
  });

  it('picks known keys out of text that is not an object prefix', () => {
    const record = parseMetadataText(
      'xx "name": "snare" ... "samplerate": 46875, "sound.pan": -3',
      7,
    );
    expect(record).toEqual({ name: 'snare', samplerate: 46875, 'sound.pan': -3 });
    expect(isPartialMetadata(record)).toBe(true);
    expect(getSessionLogEntries().at(-1)?.message).toBe(
      '[Device] Recovered partial metadata for fileId=7',
    );
  });

  it('gives none and logs when nothing can be recovered', () => {
    expect(parseMetadataText('%%%', 8)).toBeNull();
    expect(getSessionLogEntries().at(-1)?.message).toBe(
      '[Device] Metadata parse failed for fileId=8',
    );
    expect(parseMetadataText('   ', 8)).toBeNull();
  });
});

describe('metadata write rules', () => {
  it('drops an invalid bpm, turns time mode "bpm" off and strips read-only keys', async () => {
    const { link, sent } = recordingLink();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await sendMetadata(link, 3, {
      'sound.bpm': 0,
      'time.mode': 'bpm',
      crc: 5,
      type: 'x',
      'sound.loopstart': 1,
      'sound.loopend': 2,
      name: 'n',
    });
    expect(sent).toHaveLength(1);
    expect(sent[0].slice(0, 4)).toEqual([7, 1, 0, 3]);
    expect(decodeJson(sent[0].slice(4, -1))).toEqual({ 'time.mode': 'off', name: 'n' });
    warn.mockRestore();
  });

  it('cuts a 20-character name to 16', async () => {
    const { link, sent } = recordingLink();
    await sendMetadata(link, 3, { name: 'abcdefghijklmnopqrst' });
    expect(decodeJson(sent[0].slice(4, -1)).name).toBe('abcdefghijklmnop');
  });

  it('sends regions in pages of 879 bytes plus an empty closing page, even when short', async () => {
    const { link, sent } = recordingLink();
    await sendMetadata(link, 12, { regions: [{ 'sample.end': 10 }] });
    const json = JSON.stringify({ regions: [{ 'sample.end': 10 }] });
    expect(sent.map((a) => a.slice(0, 3))).toEqual([
      [7, 4, 0],
      [7, 4, 1],
      [7, 4, 1],
    ]);
    expect(sent[0].slice(3)).toEqual([0, 12, 0, 0, 0, json.length]);
    expect(sent[1].slice(3, 5)).toEqual([0, 0]);
    expect(sent[2]).toEqual([7, 4, 1, 0, 1]);

    const long = { name: 'x', notes: 'n'.repeat(2000) };
    const big = recordingLink();
    await sendMetadata(big.link, 12, long);
    expect(big.sent.slice(1).map((a) => a.length - 5)).toEqual([
      879,
      879,
      JSON.stringify(long).length - 1758,
      0,
    ]);
  });

  it('fails on a refusal of the simple form, of the paged start and of a data page, and stops there', async () => {
    const refusal = [0x05, 1, ...utf8('value out of range'), 0];
    const text =
      'METADATA_SET failed: The metadata payload contains a value the device does not accept.';
    const refusing = recordingLink(() => refusal);
    await expect(sendMetadata(refusing.link, 3, { name: 'x' })).rejects.toThrow(text);

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const refusedStart = recordingLink(() => refusal);
    await expect(sendMetadata(refusedStart.link, 3, { 'sample.mode': 'multi' })).rejects.toThrow(
      text,
    );
    expect(refusedStart.sent).toHaveLength(1);
    expect(warn).toHaveBeenCalledWith(
      expect.stringMatching(/^\[UPLOAD\] METADATA_SET_PAGED_INIT The metadata payload/),
    );
    warn.mockRestore();

    // the first data page is refused: neither the second page nor the closing one follows
    const refusedPage = recordingLink((args) => (args[2] === 1 ? refusal : [0x05, 0]));
    await expect(
      sendMetadata(refusedPage.link, 3, { name: 'x', notes: 'n'.repeat(2000) }),
    ).rejects.toThrow(text);
    expect(refusedPage.sent.map((a) => a[2])).toEqual([0, 1]);
    expect(getSessionLogEntries().at(-1)?.message).toMatch(
      /^\[Device\] METADATA_SET failed: fileId=3, The metadata payload/,
    );
  });

  it("names the value a refused write holds that the device's model does not take, and claims nothing it did not do", async () => {
    const refusal = [0x05, 1, ...utf8('value out of range'), 0];
    const onEp133 = recordingLink(() => refusal);
    const link = { ...onEp133.link, currentDevice: { product: 'EP-133' } };
    await expect(
      sendMetadata(link, 3, { name: 'x', 'sound.playmode': 'legato', 'envelope.release': 64 }),
    ).rejects.toThrow(
      'METADATA_SET failed: The metadata payload contains a value the device does not accept.  In this record: play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key").  (device: "value out of range")',
    );
    // nothing in the record the program can name: the device's words, with no false claim
    const plain = recordingLink(() => refusal);
    const error = await sendMetadata(plain.link, 3, { name: 'x' }).catch((e: Error) => e);
    expect(String(error)).toContain('The device does not say which value.');
    expect(String(error)).not.toMatch(/stripped|automatically/);
  });

  it('warns about unpaired play modes and values outside the accepted sets', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(
      checkMetadataInvariants({
        'sound.playmode': 'key',
        'envelope.release': 15,
        'time.mode': 'bar',
      }),
    ).toBe(true);
    expect(checkMetadataInvariants({ 'sound.playmode': 'loop', 'envelope.release': 15 })).toBe(
      false,
    );
    expect(checkMetadataInvariants({ 'time.mode': 2 as unknown as string })).toBe(false);
    expect(checkMetadataInvariants({ 'sound.playmode': 'key' })).toBe(false);
    expect(warn).toHaveBeenCalledWith(
      expect.stringContaining('sound.playmode written without envelope.release'),
    );
    warn.mockRestore();
  });
});

describe('metadata helpers', () => {
  it.each([
    [0, null, 0],
    [93750, null, 1],
    [93750 * 2 * 3, { channels: 2, format: 's24' }, 2],
    [4 * 22050, { samplerate: 22050, format: 'float' }, 1],
    [100, { regions: [{ 'sample.end': 46875 }, { 'sample.end': 93750 }] }, 2],
  ])('estimates %d bytes with %j as %d s', (size, metadata, seconds) => {
    expect(estimateSampleDuration(size, metadata as SampleMetadata | null)).toBeCloseTo(seconds);
  });

  it('overlays the four upload keys on an existing record', () => {
    expect(
      mergeUploadMetadata(
        { 'sound.pitch': 2, name: 'old' },
        { name: 'a very long sample name', channels: 2, samplerate: 44100, format: 's16' },
      ),
    ).toEqual({
      'sound.pitch': 2,
      name: 'a very long samp',
      channels: 2,
      samplerate: 44100,
      format: 's16',
    });
  });

  it.each([
    [{ 'sound.loopstart': 0, 'sound.loopend': 1 }, true],
    [{ 'sound.loopstart': 100, 'sound.loopend': 400 }, true],
    [{ 'sound.loopstart': 0, 'sound.loopend': 0 }, false],
    [{ 'sound.loopstart': -1, 'sound.loopend': 400 }, false],
    [{ 'sound.loopstart': 400, 'sound.loopend': 100 }, false],
    [{ 'sound.loopstart': '0', 'sound.loopend': '9' }, false],
    [{ 'sound.playmode': 'loop' }, false],
    [null, false],
  ])('takes %j as carrying loop points: %s', (metadata, looped) => {
    expect(hasLoopPoints(metadata as SampleMetadata | null)).toBe(looped);
  });

  it('says how many rewritten sounds lost their loop points, and nothing for none', () => {
    const looped = { 'sound.loopstart': 0, 'sound.loopend': 9 };
    expect(loopPointsLostNote(countLoopPoints([looped, null, { name: 'x' }]))).toBe(
      ' 1 sound lost its loop points: the device does not take them back.',
    );
    expect(loopPointsLostNote(countLoopPoints([looped, looped]))).toBe(
      ' 2 sounds lost their loop points: the device does not take them back.',
    );
    expect(loopPointsLostNote(countLoopPoints([null, {}]))).toBe('');
  });
});
