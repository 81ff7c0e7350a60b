import { describe, expect, it } from 'vitest';
import * as z from 'zod';
import { checkRecord, holdsText, readRecord, RecordDamageError, wherePath } from './records';
import { errorKind } from '../diagnostics/errors';

const Manifest = z.object({
  version: z.string(),
  sounds: z
    .array(
      z.object({
        slot: z.number().int().min(1),
        crc: z.number(),
        size: z.number().int().positive(),
        metadata: z.record(z.string(), z.unknown()),
      }),
    )
    .superRefine((sounds, ctx) => {
      const seen = new Set<number>();
      sounds.forEach((sound, index) => {
        if (seen.has(sound.slot))
          ctx.addIssue({ code: 'custom', path: [index, 'slot'], message: 'a slot listed once' });
        seen.add(sound.slot);
      });
    }),
});

const sound = { slot: 2, crc: 77, size: 10, metadata: {} };

describe('checkRecord', () => {
  it('hands back the value that fits', () => {
    const reading = checkRecord(Manifest, { version: '1', sounds: [sound] }, 'manifest.json');
    expect(reading).toEqual({ ok: true, value: { version: '1', sounds: [sound] } });
  });

  it.each([
    [
      'a key removed',
      { ...sound, crc: undefined },
      'entry sounds[0], field "crc" holds nothing where a number belongs',
    ],
    [
      'a slot as text',
      { ...sound, slot: '2' },
      'entry sounds[0], field "slot" holds the text "2" where a number belongs',
    ],
    [
      'metadata null',
      { ...sound, metadata: null },
      'entry sounds[0], field "metadata" holds null where an object belongs',
    ],
    [
      'a size of 0',
      { ...sound, size: 0 },
      'entry sounds[0], field "size" holds the number 0 where',
    ],
    [
      'a fractional slot',
      { ...sound, slot: 2.5 },
      'entry sounds[0], field "slot" holds the number 2.5 where',
    ],
  ])('names %s by entry, field and what it holds', (_case, entry, words) => {
    const reading = checkRecord(Manifest, { version: '1', sounds: [entry] }, 'manifest.json');
    expect(reading.ok).toBe(false);
    if (reading.ok) return;
    expect(reading.damage.message).toContain('manifest.json is damaged: ');
    expect(reading.damage.message).toContain(words);
    expect(errorKind(reading.damage)).toBe('malformed');
  });

  it.each([
    [2 ** 53 + 1, 'a number beyond 9007199254740991, too large to be read exactly'],
    [-(2 ** 60), 'a number below -9007199254740991, too large to be read exactly'],
    [2 ** 53 - 1, 'the number 9007199254740991'],
    [1e308, 'the number 1e+308'],
    [2.5, 'the number 2.5'],
  ])('says what a file holding %s holds without naming another number', (value, text) => {
    expect(holdsText(value)).toBe(text);
  });

  it('names a field two rules refuse in the same words once', () => {
    const SLOT = 'a slot number from 1 to 999';
    const Slot = z.object({
      slot: z.number().int({ error: SLOT }).min(1, { error: SLOT }).max(999, { error: SLOT }),
    });
    // past 2^53 both the whole-number rule and the ceiling refuse it
    const reading = checkRecord(Slot, { slot: 2 ** 53 + 1 }, 'manifest.json');
    expect(reading.ok).toBe(false);
    if (reading.ok) return;
    expect(reading.damage.message).toBe(
      `manifest.json is damaged: field "slot" holds a number beyond 9007199254740991, too large to be read exactly where ${SLOT} belongs.`,
    );
  });

  it('names a refinement on the entry it found', () => {
    const reading = checkRecord(
      Manifest,
      { version: '1', sounds: [sound, { ...sound, crc: 78 }] },
      'manifest.json',
    );
    expect(reading.ok).toBe(false);
    if (reading.ok) return;
    expect(reading.damage.faults).toHaveLength(1);
    expect(reading.damage.faults[0].where).toBe('entry sounds[1], field "slot"');
    expect(reading.damage.message).toContain('holds the number 2 where a slot listed once belongs');
  });

  it('names a list written as an object', () => {
    const reading = checkRecord(Manifest, { version: '1', sounds: { 2: sound } }, 'manifest.json');
    expect(!reading.ok && reading.damage.message).toBe(
      'manifest.json is damaged: field "sounds" holds an object where a list belongs.',
    );
  });

  it('lists three faults and counts the rest', () => {
    const broken = { slot: 'x', crc: 'y', size: 'z', metadata: 'w' };
    const reading = checkRecord(Manifest, { version: 1, sounds: [broken] }, 'm');
    expect(!reading.ok && reading.damage.faults).toHaveLength(5);
    expect(!reading.ok && reading.damage.message).toMatch(/; and 2 more faults\.$/);
  });
});

describe('readRecord', () => {
  it('throws the damage as a RecordDamageError', () => {
    expect(() => readRecord(Manifest, null, 'meta.json')).toThrow(RecordDamageError);
    expect(() => readRecord(Manifest, null, 'meta.json')).toThrow(
      'meta.json is damaged: the record holds null where an object belongs.',
    );
  });
});

describe('words', () => {
  it.each([
    [[], 'the record'],
    [['version'], 'field "version"'],
    [['sounds', 3], 'entry sounds[3]'],
    [['pads', 'a', 1, 'sound'], 'entry pads.a[1], field "sound"'],
  ])('wherePath %j', (path, words) => expect(wherePath(path)).toBe(words));

  it('cuts a long text it shows', () => {
    expect(holdsText('x'.repeat(500))).toBe(`the text "${'x'.repeat(40)}…"`);
  });
});
