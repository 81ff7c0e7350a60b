#!/usr/bin/env python3
"""Reads a TNGE multisample WAV on its own terms and checks what the EP devices need.

Usage: read_tnge.py FILE   -> prints one JSON object

The object holds the chunk order, the "fmt " fields, the frame count, the "smpl" unity
note, the record's keys in file order, the zones and a list of problems found (empty
for a good file): chunk order fmt/smpl/LIST/data, 16-bit PCM, the record's key order,
zones that tile the data, guards of digital silence before every zone but the first,
a unity note equal to the record's root note, keys and root notes that are MIDI notes
(0-127, low key not above high key) and loops (-1/-1 for none) that lie inside their
zone's audio with start before end.
"""
import json
import struct
import sys

RECORD_KEYS = ['sound.playmode', 'sound.rootnote', 'sound.pitch', 'sound.pan',
               'sound.amplitude', 'envelope.attack', 'envelope.release', 'time.mode',
               'sample.mode']
ZONE_KEYS = ['sample.start', 'sample.end', 'sample.lokey', 'sample.hikey', 'sound.rootnote',
             'sound.loopstart', 'sound.loopend']


def chunks(data, start, end):
    at = start
    while at + 8 <= end:
        cid = data[at:at + 4].decode('latin1')
        size = struct.unpack_from('<I', data, at + 4)[0]
        yield cid, data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)


def main():
    data = open(sys.argv[1], 'rb').read()
    problems = []
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        print(json.dumps({'problems': ['not RIFF/WAVE']}))
        return
    if struct.unpack_from('<I', data, 4)[0] != len(data) - 8:
        problems.append('RIFF size is not the file length - 8')
    found = list(chunks(data, 12, len(data)))
    order = [cid for cid, _ in found]
    if order != ['fmt ', 'smpl', 'LIST', 'data']:
        problems.append('chunk order %s' % order)
    body = dict(found)
    code, channels, rate, byte_rate, align, bits = struct.unpack_from('<HHIIHH', body['fmt '])
    if code != 1 or bits != 16:
        problems.append('not 16-bit PCM (code %d, %d bits)' % (code, bits))
    if byte_rate != rate * channels * 2 or align != channels * 2:
        problems.append('inconsistent byte rate or block align')
    unity = struct.unpack_from('<I', body['smpl'], 12)[0] if 'smpl' in body else None
    listing = body.get('LIST', b'')
    record = None
    if listing[:4] == b'INFO':
        for cid, sub in chunks(listing, 4, len(listing)):
            if cid == 'TNGE':
                text = sub.decode('utf-8').rstrip('\0')
                record = json.loads(text, object_pairs_hook=lambda pairs: pairs)
                break
    if record is None:
        print(json.dumps({'problems': problems + ['no TNGE record']}))
        return
    keys = [key for key, _ in record]
    values = dict(record)
    expected = RECORD_KEYS + (['regions'] if values.get('sample.mode') == 'multi' else [])
    if keys != expected:
        problems.append('record keys %s' % keys)
    def note(value):
        return isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= 127

    if not note(values.get('sound.rootnote')):
        problems.append('root note %r is not a MIDI note' % (values.get('sound.rootnote'),))
    if unity != values.get('sound.rootnote'):
        problems.append('smpl unity note %s is not the root note' % unity)
    samples = body['data']
    frames = len(samples) // (2 * channels)

    def silent(first, last):
        width = 2 * channels
        return all(b == 0 for b in samples[first * width:last * width])

    zones = []
    guard = int(0.02 * rate + 0.5)
    position = 0
    for index, pairs in enumerate(values.get('regions', [])):
        zone = dict(pairs)
        zones.append(zone)
        if [key for key, _ in pairs] != ZONE_KEYS:
            problems.append('zone %d keys %s' % (index, [key for key, _ in pairs]))
        if zone['sample.start'] != position:
            problems.append('zone %d starts at %d, not %d' % (index, zone['sample.start'], position))
        if not zone['sample.start'] < zone['sample.end'] <= frames:
            problems.append('zone %d bounds outside the data' % index)
        audio_start = zone['sample.start'] + (guard if index > 0 else 0)
        if index > 0 and not silent(zone['sample.start'], audio_start):
            problems.append('zone %d guard is not digital silence' % index)
        notes = [zone['sample.lokey'], zone['sample.hikey'], zone['sound.rootnote']]
        if not all(note(n) for n in notes) or notes[0] > notes[1]:
            problems.append('zone %d keys or root %s are not MIDI notes in order' % (index, notes))
        loop = (zone['sound.loopstart'], zone['sound.loopend'])
        if loop != (-1, -1) and not audio_start <= loop[0] < loop[1] <= zone['sample.end']:
            problems.append('zone %d loop %s lies outside its audio %d-%d'
                            % (index, list(loop), audio_start, zone['sample.end']))
        position = zone['sample.end']
    if zones and position != frames:
        problems.append('zones end at %d, data holds %d frames' % (position, frames))
    print(json.dumps({'chunks': order, 'channels': channels, 'rate': rate, 'bits': bits,
                      'frames': frames, 'unity': unity, 'keys': keys,
                      'record': {key: value for key, value in record if key != 'regions'},
                      'zones': zones, 'guard': guard, 'problems': problems}))


if __name__ == '__main__':
    main()
