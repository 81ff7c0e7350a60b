import { describe, expect, it } from 'vitest';
import { collectDroppedAudioFiles, type DropFileEntry } from './dropWalk';
import { formatDuration, formatKilohertz } from './formatters';
import {
  bannerText,
  depthLabel,
  longSampleTexts,
  queueLayout,
  renameHint,
  stepHighlight,
  stoppedText,
} from './viewText';

const fileEntry = (name: string): DropFileEntry => ({
  isFile: true,
  isDirectory: false,
  name,
  file: (ok) => ok(new File(['x'], name)),
});
// A folder whose reader hands out its entries two at a time, as browsers do in batches.
const folder = (name: string, children: DropFileEntry[]): DropFileEntry => ({
  isFile: false,
  isDirectory: true,
  name,
  createReader: () => {
    let at = 0;
    return {
      readEntries: (ok) => {
        ok(children.slice(at, at + 2));
        at += 2;
      },
    };
  },
});

describe('dropped files', () => {
  it('walks folders and subfolders in entry order and ignores other files', async () => {
    const drop = [
      folder('kit', [
        fileEntry('a.wav'),
        fileEntry('notes.txt'),
        folder('sub', [fileEntry('b.AIF')]),
        fileEntry('c.mp3'),
      ]),
      fileEntry('d.wav'),
      null,
    ];
    const files = await collectDroppedAudioFiles(drop, []);
    expect(files.map((f) => f.name)).toEqual(['a.wav', 'b.AIF', 'c.mp3', 'd.wav']);
  });

  it('filters a plain file list when the drop carries no entries', async () => {
    const files = await collectDroppedAudioFiles(
      [],
      [new File(['x'], 'a.txt'), new File(['x'], 'k.wav')],
    );
    expect(files.map((f) => f.name)).toEqual(['k.wav']);
  });
});

describe('screen texts', () => {
  it('says a stopped run was stopped, how far it got and that nothing was written', () => {
    expect(stoppedText(5, 21, 0)).toBe(
      'Stopped after 5 of 21 files. Nothing was exported or sent to a device: start the batch again to process and export the queue.',
    );
    expect(stoppedText(4, 21, 1)).toContain('Stopped after 5 of 21 files (1 error).');
  });

  it("shows a file's own depth, or that a lossy file has none", () => {
    expect([depthLabel(24), depthLabel(8), depthLabel(null)]).toEqual(['24-bit', '8-bit', 'lossy']);
  });

  it('describes a 95 s source for the long-sample dialog', () => {
    expect(longSampleTexts('song.wav', 95)).toEqual({
      warning: 'song.wav is 1:35 long.',
      limit: 'A sample on an EP device can last at most 40 seconds.',
      split: 'Creates 3 files: song_00-40s.wav, song_40-80s.wav, etc.',
      pitchFits: true,
      pitchLabel: 'Pitch up +24 semitones (faster playback)',
      pitch: 'Plays four times as fast, two octaves up. New duration: 23.75s',
    });
  });

  it.each([
    [60, true, 'Pitch up +12 semitones', 'Doubles playback speed. New duration: 30.00s'],
    [160, true, 'Pitch up +24 semitones', 'New duration: 40.00s'],
    [
      200,
      false,
      'Pitch up +12 semitones',
      'Not possible for this sample: even two octaves up (four times as fast) it would last 50.00s, over the 40-second limit.',
    ],
  ])('offers pitching a %s s source up only when it then fits', (seconds, fits, label, text) => {
    const texts = longSampleTexts('a.wav', seconds);
    expect(texts.pitchFits).toBe(fits);
    expect(texts.pitchLabel).toContain(label);
    expect(texts.pitch).toContain(text);
  });

  it.each([
    ['001 kick', 'Uploads to device as “kick” (16-character limit)'],
    ['a very long sample name', 'Uploads to device as “a very long samp” (16-character limit)'],
    ['snare', 'Names over 16 characters are shortened when uploading to a device'],
  ])('rename hint for %s', (text, hint) => expect(renameHint(text)).toBe(hint));

  it('banner and arrow-key wrapping', () => {
    expect(bannerText(4, 5, 1)).toBe('4 of 5 files processed successfully (1 error)');
    expect(bannerText(3, 3, 0)).toBe('3 of 3 files processed successfully');
    expect([
      stepHighlight(0, 3, -1),
      stepHighlight(2, 3, 1),
      stepHighlight(null, 3, -1),
      stepHighlight(null, 3, 1),
    ]).toEqual([2, 0, 2, 0]);
  });
});

describe('formatters', () => {
  it.each([
    [0, '0.00s'],
    [NaN, '0.00s'],
    [5.555, '5.55s'],
    [59.99, '59.99s'],
    [95, '1:35'],
  ])('duration %s is %s', (s, text) => expect(formatDuration(s)).toBe(text));
  it('rates', () => {
    expect([formatKilohertz(44100), formatKilohertz(46875), formatKilohertz(32000)]).toEqual([
      '44.1 kHz',
      '46.875 kHz',
      '32 kHz',
    ]);
  });
});

describe('queue columns', () => {
  it.each([
    // table width, phone-sized window → layout
    [1200, false, 'full'],
    [860, false, 'full'],
    [859, false, 'compact'],
    [640, false, 'compact'],
    [559, false, 'narrow'],
    [1200, true, 'narrow'],
  ] as const)('a %i px table (narrow window %s) uses the %s layout', (width, phone, layout) =>
    expect(queueLayout(width, phone)).toBe(layout),
  );
});
