import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { readLiveSetZip } from '../../testing/exportReaders';
import { fakeBuffer } from '../../testing/fakeAudio';
import { buildProject, note, pad } from '../../testing/projectBuilder';
import { outcomeLines } from './AbletonExportDialog';
import { type AbletonSounds, buildAbletonInput } from './abletonInput';
import { AlsIdAllocator } from './alsIds';
import { sanitizeAlsName } from './alsNames';
import { readWavInfo, silentStubWav } from './alsSamples';
import {
  buildLiveSet,
  envelopeMs,
  padGain,
  padPan,
  patternLabel,
  rackNote,
  releaseMs,
  sampleRegion,
} from './liveSet';
import { keepSceneRange, packageAbletonProject } from './packageLiveSet';
import { serializeXml, xmlElement, xmlValue } from './xml';

describe('names, numbers and values', () => {
  it.each([
    ['My Song: Live/Mix', 'My_Song__Live_Mix'],
    ['a\\b*c?d"e<f>g|h', 'a_b_c_d_e_f_g_h'],
    ['Tab\there\u0007', 'Tab_here_'],
    ['Café', 'Cafe\u0301'],
    ['', 'Unnamed'],
    ['.', 'Unnamed'],
    ['..', 'Unnamed'],
    ['...', 'Unnamed'],
    ['.hidden', '.hidden'],
  ])('sanitizeAlsName(%j) is %j', (name, expected) => {
    expect(sanitizeAlsName(name)).toBe(expected);
  });

  it('writes one element a line with entities, six decimals and self-closing leaves', () => {
    const text = serializeXml(
      xmlElement('Root', { Name: `a&b<c>"d'` }, [
        xmlValue('Min', 0.0003162277571),
        xmlValue('Max', 1.99526238),
        xmlValue('Bad', NaN),
        xmlValue('Whole', 16384),
        xmlValue('Flag', false),
        xmlElement('Inner', [], [xmlElement('Leaf', [['Id', 0]])]),
      ]),
    );
    expect(text).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<Root Name="a&amp;b&lt;c&gt;&quot;d&apos;">',
        '  <Min Value="0.000316" />',
        '  <Max Value="1.995262" />',
        '  <Bad Value="0" />',
        '  <Whole Value="16384" />',
        '  <Flag Value="false" />',
        '  <Inner>',
        '    <Leaf Id="0" />',
        '  </Inner>',
        '</Root>',
        '',
      ].join('\n'),
    );
  });

  it('hands out pointee ids from 16384 and list ids from 0', () => {
    const ids = new AlsIdAllocator();
    const scope = ids.scope();
    expect([ids.pointee(), ids.pointee(), scope.next(), scope.next(), ids.nextPointeeId()]).toEqual(
      [16384, 16385, 0, 1, 16386],
    );
  });

  it.each([
    ['release 0', releaseMs(0), 0.1],
    ['release 255', releaseMs(255), 4000],
    ['release 128', releaseMs(128), 481.24],
    ['release absent', releaseMs(undefined), 100],
    ['release 300 clamps to 255', releaseMs(300), 4000],
    ['attack 0', envelopeMs(0, 1500), 0.1],
    ['pan 8', padPan(8), 0.5],
    ['pan 248', padPan(248), -0.5],
    ['pan 64', padPan(64), 1],
    ['pan 0', padPan(0), 0],
    ['gain 163', padGain(163), 1.995262],
    ['gain 0', padGain(0), 0.501187],
    ['gain negative', padGain(-1), 1],
    ['gain missing', padGain(undefined), 1],
  ])('%s → %d', (_, actual, expected) => {
    expect(actual).toBeCloseTo(expected, 1);
  });

  it('reads the trim region inside the sample and labels patterns', () => {
    expect(sampleRegion(44100, 1000, 500)).toEqual({ start: 1000, end: 44100 });
    expect(sampleRegion(44100, 1000, 2000)).toEqual({ start: 1000, end: 2000 });
    expect(sampleRegion(44100, 1000, 90000)).toEqual({ start: 1000, end: 44100 });
    expect(sampleRegion(100, 500, 800)).toEqual({ start: 0, end: 100 });
    expect([rackNote(0), rackNote(9), rackNote(11), rackNote(12)]).toEqual([48, 36, 38, 36]);
    expect([patternLabel('a1', 'a'), patternLabel('c12', 'c'), patternLabel('x', 'b')]).toEqual([
      'A.01',
      'C.12',
      'B.??',
    ]);
    expect(outcomeLines({ trackCount: 1, missing: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] })).toEqual({
      summary: 'Export complete. Wrote 1 track to the Live Project folder.',
      missingItems: [1, 2, 3, 4, 5, 6, 7, 8].map((n) => `Sound ${n}`).concat('... and 2 more'),
    });
  });

  it('writes the 50 ms stub as a 4,454-byte mono WAV and reads WAV headers', () => {
    const stub = silentStubWav();
    expect(stub.length).toBe(4454);
    expect(readWavInfo(stub)).toEqual({ rate: 44100, frames: 2205 });
    expect(readWavInfo(new Uint8Array(40))).toEqual({ rate: 44100, frames: 0 });
  });
});

// Group A: pad 1 (Kick) and pad 10 (Snare/Top); group B: pad 2 held live with no audio.
function fixtureProject(sceneRows: [number, number, number, number][]) {
  return buildProject({
    name: 'My Song: Live/Mix',
    bpm: 120,
    pads: {
      a: [
        pad(1, 5, {
          soundName: 'Kick',
          volume: 163,
          unknown1: [8, 0],
          envelopeRelease: 0,
          chokeGroup: 20,
          startOffset: 1000,
          endOffset: 500,
        }),
        pad(10, 6, { soundName: 'Snare/Top', unknown1: [248, 0], envelopeRelease: 255 }),
        pad(4, 9, { soundName: 'Unused' }),
      ],
      b: [pad(2, 7, { soundName: 'Pad Loop', midiNote: 62 })],
    },
    patterns: {
      a01: [note(0, 1), note(96, 10, { duration: 3 })],
      a02: [note(48, 10, { velocity: 0 }), note(400, 1)],
      b01: [note(0, 2)],
    },
    scenes: sceneRows,
    live: { b: [2] },
    params: Array.from({ length: 48 }, (_, i) =>
      i === 0 ? 0.5 : i === 8 ? 0.25 : i === 5 ? 0.3 : 0,
    ),
  });
}

const sounds = (rates: Record<number, [number, number]> = {}): AbletonSounds => ({
  getAudioBuffer: (id) => (id === 7 ? null : fakeBuffer(0.5, rates[id]?.[0] ?? 44100, 0.25)),
  getRootNote: (id) => (id === 5 ? 36 : null),
  getNativeSampleRate: (id) => rates[id]?.[1] ?? 44100,
});

describe('the Live Set', () => {
  const exportedAt = new Date('2026-01-02T03:04:05.000Z');

  it('matches the reviewed golden document of a two-pad, two-scene project', () => {
    const project = fixtureProject([
      [1, 0, 0, 0],
      [2, 0, 0, 0],
    ]);
    const input = buildAbletonInput(project, sounds(), 'EP-133');
    const bundle = buildLiveSet({
      ...input,
      resolveWav: () => silentStubWav(),
      exportedAt,
      toolVersion: '1.0.0',
    });
    const golden = join(__dirname, 'fixtures/two-pads.als.xml');
    expect(bundle.alsXml).toBe(readFileSync(golden, 'utf8'));
    expect([bundle.trackCount, bundle.sceneCount, bundle.uniqueSampleCount]).toEqual([2, 8, 2]);
  });

  it('doubles the trim frames of a 22,050 Hz sound decoded at 44,100 Hz', () => {
    const project = fixtureProject([[1, 0, 0, 0]]);
    const plain = buildAbletonInput(project, sounds(), null).padsByGroup.a![0];
    const doubled = buildAbletonInput(project, sounds({ 5: [44100, 22050] }), null).padsByGroup
      .a![0];
    expect([plain.trimStartFrames, plain.trimEndFrames]).toEqual([1000, 500]);
    expect([doubled.trimStartFrames, doubled.trimEndFrames]).toEqual([2000, 1000]);
    expect(doubled).toMatchObject({ rootNote: 36, pan: 8, volume: 163, envelopeReleaseRaw: 0 });
  });

  it('moves a scene range to the start: scene 3 becomes S.01 with its notes from beat 0', () => {
    const project = fixtureProject([
      [1, 0, 0, 0],
      [1, 0, 0, 0],
      [2, 1, 0, 0],
      [1, 1, 0, 0],
    ]);
    const input = buildAbletonInput(project, sounds(), null);
    const kept = keepSceneRange(input, [3, 4]);
    expect(kept.barsPerScene).toEqual([2, 1]);
    expect(kept.noteEventsByGroup.a!.map((e) => [e.sceneIndex, e.tick])).toEqual([
      [0, 48],
      [0, 400],
      [1, 768],
      [1, 864],
    ]);
    // an end past the last scene stops at it
    expect(keepSceneRange(input, [4, 12]).barsPerScene).toEqual([1]);
  });

  it('packs a ZIP that unzip, gzip, xmllint and XPath checks accept', async () => {
    const project = fixtureProject([
      [1, 0, 0, 0],
      [2, 1, 0, 0],
    ]);
    const input = buildAbletonInput(project, sounds(), 'EP-133', '2.0');
    const { zip, bundle, folderName } = await packageAbletonProject(input, {
      getAudioBuffer: sounds().getAudioBuffer,
    });
    expect(folderName).toBe('My_Song__Live_Mix');
    expect(bundle.missingSamples).toEqual([7]);
    const file = join(mkdtempSync(join(tmpdir(), 'als-')), 'set.zip');
    writeFileSync(file, zip);
    const { report, samples } = readLiveSetZip(file, folderName);
    // the two real sounds and the silent stub, all 16-bit
    expect(Object.entries(samples).map(([name, wav]) => [name, wav.bits])).toEqual([
      ['5 Kick.wav', 16],
      ['6 Snare_Top.wav', 16],
      ['7 Pad_Loop.wav', 16],
    ]);
    expect(report).toEqual({
      entries: [
        'My_Song__Live_Mix/',
        'My_Song__Live_Mix/My_Song__Live_Mix.als',
        'My_Song__Live_Mix/Ableton Project Info/',
        'My_Song__Live_Mix/Ableton Project Info/AbletonProjectInfo.cfg',
        'My_Song__Live_Mix/Ableton Project Info/tamblewick.json',
        'My_Song__Live_Mix/Samples/',
        'My_Song__Live_Mix/Samples/Imported/',
        'My_Song__Live_Mix/Samples/Imported/5 Kick.wav',
        'My_Song__Live_Mix/Samples/Imported/6 Snare_Top.wav',
        'My_Song__Live_Mix/Samples/Imported/7 Pad_Loop.wav',
      ],
      deflated: true,
      groupTracks: 2,
      midiTracks: 2,
      trackGroupIds: [1, 3],
      drumBranches: [2, 1],
      receivingNotes: [80, 92, 79],
      chokeGroups: [16, 0, 0],
      scenes: ['S.01', 'S.02', 'S.03', 'S.04', 'S.05', 'S.06', 'S.07', 'S.08'],
      loopLength: 36, // 1 + 2 bars, then six empty 1-bar scenes
      clipNames: ['A.01', 'A.02', 'B.01'],
      clipNoteTimes: [[0, 1], [0.5, 4.166667], [0]],
      loopNoteDuration: 8,
      pointeesUnique: true,
      pointeeMin: 16384,
      pointeeBelowNext: true,
      samplePaths: 3,
      samplePathsInZip: true,
      stubBytes: [4454],
      sidecarKeys: [
        'schemaVersion',
        'producer',
        'exportedAt',
        'projectName',
        'bpm',
        'deviceModel',
        'sceneCount',
        'groupMixer',
        'pads',
        'missingSounds',
      ],
      sidecarPadKeys: [
        'group',
        'padAddress',
        'soundId',
        'soundName',
        'samplePath',
        'sampleStubbed',
        'envelopeAttackRaw',
        'envelopeReleaseRaw',
        'trimStartFrames',
        'trimEndFrames',
        'chokeGroup',
        'midiNote',
        'volume',
        'pan',
      ],
      stubbed: [false, false, true],
      groupMixerA: { level: 0.5, fxSend: 0.3, pan: 0.25 },
      infoText: '# Created by Tamblewick Ableton export prototype.\n',
    });
  });
});
