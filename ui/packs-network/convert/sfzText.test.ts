import { describe, expect, it } from 'vitest';
import { parseSfzText, sfzNoteNumber } from './sfzText';

describe('parseSfzText', () => {
  it('drops the three comment kinds and text before the first header', () => {
    const text = [
      'volume=3 before any header',
      '/* <region> sample=hidden.wav',
      '   still a comment */ <group> lovel=10 // hivel=20',
      '<REGION> sample=a.wav ; key=99',
      '<region>sample=b.wav key=c4',
    ].join('\n');
    expect(parseSfzText(text)).toEqual([
      { header: 'group', opcodes: { lovel: '10' } },
      { header: 'region', opcodes: { sample: 'a.wav' } },
      { header: 'region', opcodes: { sample: 'b.wav', key: 'c4' } },
    ]);
  });

  it('keeps blanks inside values up to the next known opcode', () => {
    const [section] = parseSfzText(
      '<region> sample=Grand Piano C4.wav lokey=c4 hikey=e4 pitch_keycenter=d4',
    );
    expect(section.opcodes).toEqual({
      sample: 'Grand Piano C4.wav',
      lokey: 'c4',
      hikey: 'e4',
      pitch_keycenter: 'd4',
    });
  });

  it.each([
    [
      'an unknown opcode after a value joins that value',
      '<region> sample=a.wav amp_veltrack=50 key=60',
      { sample: 'a.wav amp_veltrack=50', key: '60' },
    ],
    [
      'an unknown opcode first stands alone',
      '<region> Amp_VelTrack=50 key=60',
      { amp_veltrack: '50', key: '60' },
    ],
    ['a later opcode replaces an earlier one', '<region> key=60 key=61', { key: '61' }],
    ['a "<" ends a value', '<region> sample=a.wav<b key=1', { sample: 'a.wav', key: '1' }],
    [
      'values span lines up to the next header',
      '<region> sample=a\n  b.wav\n<group>',
      { sample: 'a\n  b.wav' },
    ],
    ['an empty value', '<region> tune= key=1', { tune: '', key: '1' }],
  ])('%s', (_, text, opcodes) => {
    expect(parseSfzText(text)[0].opcodes).toEqual(opcodes);
  });

  // Two megabytes of near-headers and unfinished opcodes: a scan that went back over the
  // text for each of them would not finish within the test's limit.
  it('reads hostile text in one pass', () => {
    const unit =
      '<region> sample=' +
      'a '.repeat(50) +
      'x=y '.repeat(20) +
      '<nota header / ' +
      'key'.repeat(9);
    const units = Math.ceil(2_000_000 / unit.length);
    const sections = parseSfzText(unit.repeat(units));
    expect(sections).toHaveLength(units);
    expect(sections.every((s) => s.header === 'region')).toBe(true);
  });
});

describe('sfzNoteNumber', () => {
  it.each([
    ['c4', 60],
    ['C4', 60],
    ['c#4', 61],
    ['db4', 61],
    ['cs4', 61],
    ['a-1', 9],
    ['b3', 59],
    [' 60 ', 60],
    ['-3', -3],
    ['h4', undefined],
    ['c', undefined],
    ['', undefined],
    ['4c', undefined],
    ['c#', undefined],
  ])('%j is %s', (value, note) => {
    expect(sfzNoteNumber(value)).toBe(note);
  });
});
