import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { GROUP_LETTERS, type GroupLetter } from '../../../project-codec';
import { barsPerSceneFromPatterns } from '../../model/sceneLengths';
import { buildGroupTimelineEvents, buildPadLanes } from '../../model/timelineEvents';
import { buildProject, note, pad } from '../../testing/projectBuilder';
import { timelineEvent } from '../../testing/timelineEvent';
import { preselectedPads } from './MidiExportDialog';
import {
  midiZip,
  midiZipName,
  projectMidiFiles,
  sanitizeMidiName,
  selectedPadMidiFiles,
} from './midiExport';
import { buildPadMidiFile } from './padMidiFile';

const PYTHON = '/usr/bin/python3';
const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

function written(bytes: Uint8Array): string {
  const file = join(mkdtempSync(join(tmpdir(), 'midi-')), 'pad.mid');
  writeFileSync(file, bytes);
  return file;
}

describe('one pad as a MIDI file', () => {
  it('matches the golden CSV read back by midicsv', () => {
    const events = [
      timelineEvent(0, { velocity: 0, duration: 48 }), // velocity 0 → 1, 48 ticks → 64
      timelineEvent(48, { midiNote: 130, velocity: 127, duration: 1 }), // key → 127, 1 tick stays 1
      timelineEvent(96, { midiNote: -3, velocity: 200, duration: 0 }), // key → 0, length ≥ 1
    ];
    const csv = execFileSync('midicsv', [written(buildPadMidiFile(events, 0, 'A Pad1 - Kick'))])
      .toString()
      .replace(/\r/g, '');
    expect(csv).toBe(readFileSync(join(__dirname, 'fixtures/pad.csv'), 'utf8'));
  });

  it('writes header, tempo and status bytes exactly, with note-offs before note-ons at one tick', () => {
    const bytes = buildPadMidiFile(
      [timelineEvent(96, { duration: 96 }), timelineEvent(0, { midiNote: 62, duration: 96 })],
      134,
      'T',
    );
    expect(hex(bytes.subarray(0, 14))).toBe('4d546864000000060001000200' + '80');
    expect(hex(bytes)).toContain('ff510306d511'); // 447,761 µs per quarter
    // note on 62 at 0; its off at 128 comes before the next note's on at 128; no running status
    expect(hex(bytes)).toContain(
      '00ff030154' + '00903e7f' + '81008' + '03e7f' + '00903c7f' + '8100803c7f' + '00ff2f00',
    );
  });

  it('is read by mido as a two-track type-1 file at 128 ticks per quarter', () => {
    const file = written(
      buildPadMidiFile(
        [timelineEvent(0), timelineEvent(384, { duration: 192 })],
        120,
        'B Pad. - Hat',
      ),
    );
    const summary = JSON.parse(
      execFileSync(PYTHON, [
        '-c',
        `import mido,json,sys
m=mido.MidiFile(sys.argv[1])
t=[[x.type,getattr(x,'note',None),x.time] for x in m.tracks[1]]
print(json.dumps([m.type,len(m.tracks),m.ticks_per_beat,round(mido.tempo2bpm(m.tracks[0][0].tempo),3),m.tracks[0][1].name,t]))`,
        file,
      ]).toString(),
    );
    expect(summary).toEqual([
      1,
      2,
      128,
      120,
      'B Pad. - Hat - Tempo',
      [
        ['track_name', null, 0],
        ['note_on', 60, 0],
        ['note_off', 60, 128],
        ['note_on', 60, 384],
        ['note_off', 60, 256],
        ['end_of_track', null, 0],
      ],
    ]);
  });
});

describe('project and selected-pad exports', () => {
  const pads = [
    pad(1, 5, { soundName: 'Kick/808 (hard)' }),
    pad(3, 6, { soundName: 'Loop', midiNote: 64 }),
    pad(10, 7, { soundName: 'Rim' }),
    pad(11, 8, { soundName: 'Clap' }),
    pad(12, 9),
  ];
  const project = buildProject({
    name: 'Song/One',
    bpm: 0,
    pads: { a: pads, c: [pad(2, 11), pad(4, 12), pad(5, 13)] },
    patterns: {
      a01: [
        note(0, 1),
        note(400, 1, { velocity: 0 }),
        note(0, 3),
        note(10, 10),
        note(20, 11),
        note(30, 12),
      ],
      a02: [note(0, 11)],
      c01: [note(0, 2), note(96, 4)],
    },
    scenes: [
      [1, 0, 1, 0],
      [2, 0, 0, 0],
      [1, 0, 0, 0],
    ],
    live: { a: [3] },
  });
  const bars = barsPerSceneFromPatterns(project.scenes, project.patterns);
  const lanes = Object.fromEntries(
    GROUP_LETTERS.map((g) => [
      g,
      buildPadLanes(buildGroupTimelineEvents(project, g, bars), project.groups[g]),
    ]),
  ) as Record<GroupLetter, ReturnType<typeof buildPadLanes>>;
  const notesOf = (bytes: Uint8Array) =>
    execFileSync('midicsv', [written(bytes)])
      .toString()
      .split('\n')
      .filter((line) => line.includes('Note_on_c'))
      .map((line) => line.split(', ').slice(1, 2).concat(line.split(', ').slice(4)).map(Number));

  it('names files Pad1 … Pad12 for the whole project and by key label for selected pads', () => {
    expect(projectMidiFiles(project).map((f) => f.fileName)).toEqual([
      'A_Pad1_Kick_808 _hard_.mid',
      'A_Pad3_Loop.mid',
      'A_Pad10_Rim.mid',
      'A_Pad11_Clap.mid',
      'A_Pad12_Sound 9.mid',
      'C_Pad2_Sound 11.mid',
      'C_Pad4_Sound 12.mid',
    ]);
    const keys = ['a:9', 'a:10', 'a:11', 'a:0'];
    expect(selectedPadMidiFiles(project, lanes, keys, [0, 2]).map((f) => f.fileName)).toEqual([
      'A_Pad._Rim.mid',
      'A_Pad0_Clap.mid',
      'A_PadENTER_Sound 9.mid',
      'A_Pad7_Kick_808 _hard_.mid',
    ]);
    expect(sanitizeMidiName('')).toBe('Unknown');
  });

  it('exports a live pad as pattern notes for the whole project and as bar loops when selected', () => {
    const full = projectMidiFiles(project).find((f) => f.fileName.startsWith('A_Pad3'))!;
    // a01 (2 bars, its note at 400 included) in scenes 1 and 3; scene 2 plays a02 (1 bar),
    // which lacks pad 3: [file tick, key, velocity]
    expect(notesOf(full.bytes)).toEqual([
      [0, 60, 100],
      [1536, 60, 100],
    ]);
    const picked = selectedPadMidiFiles(project, lanes, ['a:2'], [0, 2])[0];
    expect(notesOf(picked.bytes)).toEqual(
      [0, 512, 1024, 1536, 2048].map((tick) => [tick, 64, 100]),
    );
  });

  it('keeps absolute ticks for a later scene range and skips pads without notes there', () => {
    const files = selectedPadMidiFiles(project, lanes, ['a:0', 'a:10', 'c:1'], [2, 2]);
    expect(files.map((f) => f.fileName)).toEqual(['A_Pad7_Kick_808 _hard_.mid', 'A_Pad0_Clap.mid']);
    // scene 3 starts after 2 + 1 bars (tick 1152 → 1536 file ticks); velocity 0 is written as 1
    expect(notesOf(files[0].bytes)).toEqual([
      [1536, 60, 100],
      [1536 + 533, 60, 1],
    ]);
    expect(() => midiZip(selectedPadMidiFiles(project, lanes, ['c:1'], [1, 2]))).toThrow(
      'No pad events to export',
    );
  });

  it('stores the files in a ZIP whose name cannot leave the chosen folder', () => {
    const zip = midiZip(projectMidiFiles(project));
    expect(Object.keys(unzipSync(zip))).toHaveLength(7);
    const file = join(mkdtempSync(join(tmpdir(), 'midizip-')), 'x.zip');
    writeFileSync(file, zip);
    execFileSync('unzip', ['-tq', file]);
    expect(midiZipName('Song/One')).toBe('Song_One_MIDI.zip');
    expect(midiZipName('..\\up:*?')).toBe('.._up____MIDI.zip');
    expect(midiZipName('')).toBe('Untitled Project_MIDI.zip');
  });

  it('preselects a pad, or every pad of a group that has notes', () => {
    expect(preselectedPads({ group: 'c', padIndex: -1 }, lanes)).toEqual(['c:1', 'c:3']);
    expect(preselectedPads({ group: 'a', padIndex: 9 }, lanes)).toEqual(['a:9']);
    expect(preselectedPads({ group: 'b', padIndex: -1 }, null)).toEqual([]);
  });
});
