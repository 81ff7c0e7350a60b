// One pad's notes as a Standard MIDI File: a tempo track and a note track, 128 ticks per
// quarter, every event with its own status byte.
import { TICKS_PER_BEAT, normalizeProjectBpm } from '../../../project-codec';
import type { TimelineNoteEvent } from '../../model/timelineEvents';

export const MIDI_DIVISION = 128;

const toFileTicks = (ticks: number) => Math.round((ticks * MIDI_DIVISION) / TICKS_PER_BEAT);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(v)));

function variableLength(value: number): number[] {
  let v = Math.max(0, Math.floor(value));
  const bytes = [v & 0x7f];
  v = Math.floor(v / 128);
  while (v > 0) {
    bytes.unshift((v & 0x7f) | 0x80);
    v = Math.floor(v / 128);
  }
  return bytes;
}

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0) & 0xff);
const u32 = (v: number) => [(v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
const nameMeta = (text: string) => [0xff, 0x03, ...variableLength(text.length), ...ascii(text)];

function chunk(type: string, body: number[]): number[] {
  return [...ascii(type), ...u32(body.length), ...body];
}

interface TrackEvent {
  tick: number;
  bytes: number[];
}

/** Inserts after every event whose tick is not later, so simultaneous events keep arrival order. */
function place(track: TrackEvent[], event: TrackEvent): void {
  let at = track.length;
  while (at > 0 && track[at - 1].tick > event.tick) at--;
  track.splice(at, 0, event);
}

function trackBody(events: TrackEvent[]): number[] {
  const body: number[] = [];
  let last = 0;
  for (const event of events) {
    body.push(...variableLength(event.tick - last), ...event.bytes);
    last = event.tick;
  }
  body.push(0x00, 0xff, 0x2f, 0x00);
  return body;
}

export function buildPadMidiFile(
  events: readonly TimelineNoteEvent[],
  tempo: number,
  trackName: string,
): Uint8Array {
  const microsPerQuarter = Math.round(60_000_000 / normalizeProjectBpm(tempo));
  const tempoTrack = trackBody([
    {
      tick: 0,
      bytes: [
        0xff,
        0x51,
        0x03,
        (microsPerQuarter >> 16) & 0xff,
        (microsPerQuarter >> 8) & 0xff,
        microsPerQuarter & 0xff,
      ],
    },
    { tick: 0, bytes: nameMeta(`${trackName} - Tempo`) },
  ]);
  const notes: TrackEvent[] = [{ tick: 0, bytes: nameMeta(trackName) }];
  const ordered = events
    .map((event, index) => ({ event, index }))
    .sort((x, y) => x.event.tick - y.event.tick || x.index - y.index);
  for (const { event } of ordered) {
    const start = toFileTicks(event.tick);
    const length = Math.max(1, toFileTicks(event.duration));
    const key = clamp(event.midiNote, 0, 127);
    const velocity = clamp(event.velocity, 1, 127);
    place(notes, { tick: start, bytes: [0x90, key, velocity] });
    place(notes, { tick: start + length, bytes: [0x80, key, velocity] });
  }
  const header = chunk('MThd', [0, 1, 0, 2, 0, MIDI_DIVISION]);
  return Uint8Array.from([
    ...header,
    ...chunk('MTrk', tempoTrack),
    ...chunk('MTrk', trackBody(notes)),
  ]);
}
