#!/usr/bin/env python3
"""Writes the patch fixtures the conversion tests read: OP-1 kits and sampler patches,
OP-XY and SFZ archives, a WAV bundle and TNGE multisamples.

Usage: make_fixtures.py OUT_DIR

Every file is built byte by byte from the formats' own layouts (RIFF little-endian,
AIFF big-endian, ZIP through the standard library), independently of the readers
under test. Audio is a cosine with a per-file pitch, so no zone starts on a zero.
"""
import json
import math
import os
import struct
import sys
import zipfile


def tone(frames, channels, period=50.0, level=0.5):
    """Planar samples: channel c is a cosine of the given period, phase-shifted by c."""
    return [[level * math.cos(2 * math.pi * (i / period) + c * 0.7) for i in range(frames)]
            for c in range(channels)]


def quantise(value, bits):
    full = 1 << (bits - 1)
    return max(-full, min(full - 1, int(round(value * full))))


def interleave(planar, bits, little):
    out = bytearray()
    width = (bits + 7) // 8
    order = 'little' if little else 'big'
    for frame in range(len(planar[0])):
        for channel in planar:
            out += quantise(channel[frame], bits).to_bytes(width, order, signed=True)
    return bytes(out)


# ---------------------------------------------------------------- RIFF / WAVE

def riff_chunk(cid, body):
    pad = b'\0' if len(body) % 2 else b''
    return cid.encode('ascii') + struct.pack('<I', len(body)) + body + pad


def wav_bytes(planar, rate, bits=16, code=1, extra=(), smpl_root=None):
    channels = len(planar)
    block = channels * ((bits + 7) // 8)
    if code == 3:
        data = b''.join(struct.pack('<' + 'f' * channels, *[ch[i] for ch in planar])
                        for i in range(len(planar[0])))
    elif bits == 8:
        data = bytes(max(0, min(255, int(round(ch[i] * 128)) + 128))
                     for i in range(len(planar[0])) for ch in planar)
    else:
        data = interleave(planar, bits, True)
    fmt = struct.pack('<HHIIHH', code, channels, rate, rate * block, block, bits)
    chunks = [riff_chunk('fmt ', fmt)]
    if smpl_root is not None:
        smpl = bytearray(36)
        struct.pack_into('<I', smpl, 12, smpl_root)
        chunks.append(riff_chunk('smpl', bytes(smpl)))
    chunks += [riff_chunk(cid, body) for cid, body in extra]
    chunks.append(riff_chunk('data', data))
    body = b'WAVE' + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def tnge_list(record):
    text = json.dumps(record, separators=(',', ':')).encode('utf-8') + b'\0'
    sub = b'TNGE' + struct.pack('<I', len(text)) + text + (b'\0' if len(text) % 2 else b'')
    return ('LIST', b'INFO' + sub)


# ---------------------------------------------------------------- AIFF

def extended80(value):
    """IEEE 754 80-bit extended, big-endian: sign+exponent, 64-bit mantissa with the
    explicit integer bit."""
    if value == 0:
        return b'\0' * 10
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(round(value / (2 ** exponent) * (1 << 63)))
    return struct.pack('>HQ', exponent + 16383, mantissa)


def aiff_chunk(cid, body):
    pad = b'\0' if len(body) % 2 else b''
    return cid.encode('ascii') + struct.pack('>I', len(body)) + body + pad


def aiff_bytes(planar, rate, bits=16, compression=None, appl=(), comm_frames=None,
               markers=()):
    channels = len(planar)
    frames = len(planar[0])
    data = interleave(planar, bits, compression == b'sowt')
    comm = struct.pack('>hIh', channels, frames if comm_frames is None else comm_frames, bits)
    comm += extended80(rate)
    if compression is not None:
        name = b'not compressed'
        pstring = bytes([len(name)]) + name
        comm += compression + pstring + (b'\0' if len(pstring) % 2 else b'')
    chunks = [aiff_chunk('COMM', comm)]
    if markers:
        mark = struct.pack('>H', len(markers))
        for mid, position, name in markers:
            record = struct.pack('>HIB', mid, position, len(name)) + name
            mark += record + (b'\0' if len(record) % 2 else b'')
        chunks.append(aiff_chunk('MARK', mark))
    for signature, body in appl:
        chunks.append(aiff_chunk('APPL', signature + body))
    chunks.append(aiff_chunk('SSND', struct.pack('>II', 0, 0) + data))
    form = (b'AIFC' if compression is not None else b'AIFF') + b''.join(chunks)
    if compression is not None:
        form = form[:4] + aiff_chunk('FVER', struct.pack('>I', 0xA2805140)) + form[4:]
    return b'FORM' + struct.pack('>I', len(form)) + form


def op1_appl(record, lead=b'op-1'):
    """The record as the device stores it: text before the JSON and a trailing NUL."""
    return (b'op-1', lead + json.dumps(record).encode('utf-8') + b'\n\0')


SCALE_MONO = 2147483646 / (44100 * 12)
SCALE_STEREO = 2147483646 / (44100 * 20)


def drum_record(slices, scale, name):
    start = [0] * 24
    end = [0] * 24
    for slot, (first, last) in slices.items():
        start[slot] = int(round(first * scale))
        end[slot] = int(round(last * scale))
    playmode = [12288] * 24
    playmode[1] = 4096
    playmode[2] = 28672
    reverse = [8192] * 24
    reverse[1] = 24576
    pan = [16384] * 24
    pan[1] = 0
    pitch = [0] * 24
    pitch[1] = 512 * 12 * 2
    return {'type': 'drum', 'name': name, 'start': start, 'end': end, 'playmode': playmode,
            'reverse': reverse, 'pan': pan, 'pitch': pitch, 'volume': [8192] * 24,
            'fx_params': [8000] * 8, 'note': 'braces } { and "quotes" in a string'}


def op1_fixtures(out):
    mono_slices = {0: (500, 500), 1: (10000, 15000), 2: (15000, 22050)}
    record = drum_record(mono_slices, SCALE_MONO, 'boom\u0007kit')
    record['start'][3] = 0
    record['end'][3] = 40579812
    # A control character inside a string and a brace inside a value.
    appl = (b'op-1', b'op-1\x01' + json.dumps(record).replace('boom\\u0007kit', 'boom\x07kit')
            .encode('utf-8') + b'\0\0')
    write(out, 'op1_drum_mono.aif', aiff_bytes(tone(30000, 1), 44100, appl=[appl],
                                               markers=[(1, 100, b'start'), (2, 200, b'end')]))

    stereo = drum_record({0: (0, 4410), 5: (4410, 8820)}, SCALE_STEREO, 'wide kit')
    write(out, 'op1_drum_stereo_sowt.aif',
          aiff_bytes(tone(9000, 2), 44100, compression=b'sowt', appl=[op1_appl(stereo)]))

    empty = drum_record({}, SCALE_MONO, 'empty')
    write(out, 'op1_drum_empty.aif', aiff_bytes(tone(100, 1), 44100, appl=[op1_appl(empty)]))

    sampler = {'type': 'sampler', 'name': 'keys', 'base_freq': 261.63,
               'adsr': [64, 10, 10, 10, 10, 10, 10, 10]}
    write(out, 'op1_sampler_mono.aif',
          aiff_bytes(tone(22050, 1, period=100), 44100, appl=[op1_appl(sampler)]))
    write(out, 'op1_sampler_stereo_sowt.aif',
          aiff_bytes(tone(22050, 2, period=100), 44100, compression=b'sowt',
                     appl=[op1_appl(dict(sampler, base_freq=880))]))
    write(out, 'op1_sampler_48k_24bit.aif',
          aiff_bytes(tone(4800, 1), 48000, bits=24, appl=[op1_appl(dict(sampler, base_freq=0))]))
    # A "ulaw" AIFF-C: the header is valid, the compression is not one the reader decodes.
    write(out, 'op1_sampler_ulaw.aif',
          aiff_bytes(tone(1000, 1), 44100, compression=b'ulaw', appl=[op1_appl(sampler)]))
    write(out, 'op1_synth_fm.aif', aiff_bytes(tone(100, 1), 44100,
                                              appl=[op1_appl({'type': 'fm', 'name': 'bell'})]))
    for name, kind in (('op1_fx_dbox.aif', 'dbox'), ('op1_unknown_type.aif', 'mystery')):
        write(out, name, aiff_bytes(tone(100, 1), 44100, appl=[op1_appl({'type': kind})]))
    write(out, 'plain.aif', aiff_bytes(tone(1000, 2), 22050))
    write(out, 'short_ssnd.aif', aiff_bytes(tone(800, 1), 44100, comm_frames=1000))


# ---------------------------------------------------------------- archives

def zip_bytes(path, entries, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, 'w', compression) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def opxy_fixtures(out):
    small = lambda period: wav_bytes(tone(441, 1, period=period), 44100)
    drum_regions = []
    entries = []
    for pad in range(24):
        name = 'pad%02d.wav' % pad
        # Half the pads name their sample by a sub-path that only matches by its last part.
        sample = name if pad % 2 == 0 else 'kit/samples/' + name
        entries.append((name, small(20 + pad)))
        drum_regions.append({'sample': sample, 'lokey': 53 + pad, 'hikey': 53 + pad,
                             'playmode': 'oneshot', 'volume': 16384, 'reverse': False})
    drum_regions[0]['playmode'] = 'loop'
    patch = {'platform': 'OP-XY', 'type': 'drum', 'name': 'xy kit', 'regions': drum_regions}
    zip_bytes(os.path.join(out, 'opxy_drum.zip'), [('patch.json', json.dumps(patch))] + entries)

    sampler = {'platform': 'OP-XY', 'type': 'sampler', 'name': 'one',
               'regions': [{'sample': 'one.wav', 'pitch.keycenter': 57, 'lokey': 0, 'hikey': 127,
                            'loop.start': 100, 'loop.end': 400, 'loop.enabled': True}]}
    zip_bytes(os.path.join(out, 'opxy_sampler.zip'),
              [('patch.json', json.dumps(sampler)), ('one.wav', small(30))])

    multi = {'platform': 'OP-XY', 'type': 'multisampler', 'name': 'multi', 'regions': [
        {'sample': 'low.wav', 'pitch.keycenter': 48},
        {'sample': 'gone.wav', 'lokey': 60, 'hikey': 64},
        {'sample': 'samples/mid.wav', 'lokey': 65, 'hikey': 70, 'pitch.keycenter': 67,
         'playmode': 'legato', 'gain': -3},
        {'sample': 'high.wav'},
    ]}
    zip_bytes(os.path.join(out, 'opxy_multisampler.zip'), [
        ('patch.json', json.dumps(multi)), ('low.wav', small(40)),
        ('samples/mid.wav', wav_bytes(tone(882, 2), 48000, bits=24)), ('high.wav', small(10)),
    ])

    wavetable = {'platform': 'OP-XY', 'type': 'wavetable', 'name': 'pad', 'regions': []}
    zip_bytes(os.path.join(out, 'opxy_wavetable.zip'), [('patch.json', json.dumps(wavetable))])


SFZ_TEXT = r'''// a piano of three zones
/* block comment
   <region> sample=ignored.wav
*/
<control> default_path=unused/
<global> volume=-6 ; trailing comment
<group> loop_mode=one_shot lovel=1 hivel=127
<region> sample=Grand Piano C4.wav lokey=c4 hikey=e4 pitch_keycenter=d4 pan=-50
<region> sample=samples\Grand Piano F4.wav key=f4 tune=12
<region> lokey=g4 hikey=g4
<region> sample=missing one.wav key=a4
<group> loop_mode=loop_continuous
<region> sample=loops/pad loop.wav key=c5 loop_start=100 loop_end=900 transpose=-12
'''


def sfz_fixtures(out):
    zip_bytes(os.path.join(out, 'sfz_piano.zip'), [
        ('piano.sfz', SFZ_TEXT.encode('utf-8')),
        ('Grand Piano C4.wav', wav_bytes(tone(1000, 1), 44100)),
        ('samples/Grand Piano F4.wav', wav_bytes(tone(1000, 1, period=30), 44100)),
        ('loops/pad loop.wav', wav_bytes(tone(1000, 2), 44100, bits=24)),
    ])
    regions = ['<region> sample=zone %02d.wav lokey=%d hikey=%d pitch_keycenter=%d'
               % (i, 36 + 4 * i, 39 + 4 * i, 37 + 4 * i) for i in range(12)]
    entries = [('twelve.sfz', '<group> loop_mode=one_shot\n' + '\n'.join(regions) + '\n')]
    rates = [44100, 48000]
    entries += [('zone %02d.wav' % i, wav_bytes(tone(2000 + 10 * i, 1 + i % 2, period=20 + i),
                                                rates[i % 2], bits=24 if i % 3 else 16))
                for i in range(12)]
    zip_bytes(os.path.join(out, 'sfz_twelve.zip'), entries)


def bundle_fixtures(out):
    zip_bytes(os.path.join(out, 'wav_bundle.zip'), [
        ('manifest.json', json.dumps({'format': 'vl-wav-bundle', 'samples': ['a.wav']})),
        ('a.wav', wav_bytes(tone(500, 1), 44100)),
    ])
    # Both markers: the manifest has another format, so the OP-XY record decides.
    zip_bytes(os.path.join(out, 'bundle_and_opxy.zip'), [
        ('manifest.json', json.dumps({'format': 'something-else'})),
        ('patch.json', json.dumps({'platform': 'OP-XY', 'type': 'sampler',
                                   'regions': [{'sample': 'a.wav'}]})),
        ('a.wav', wav_bytes(tone(500, 1), 44100)),
    ])


# ---------------------------------------------------------------- TNGE

def tnge_record(mode, playmode, root, regions=None):
    record = {'sound.playmode': playmode, 'sound.rootnote': root, 'sound.pitch': 0,
              'sound.pan': 0, 'sound.amplitude': 100, 'envelope.attack': 0,
              'envelope.release': 15, 'time.mode': 'off', 'sample.mode': mode}
    if regions is not None:
        record['regions'] = regions
    return record


def tnge_fixtures(out):
    rate = 46875
    guard = int(math.floor(0.02 * rate + 0.5))
    zones = [tone(1000, 1, period=30)[0], tone(1200, 1, period=40)[0], tone(800, 1, period=50)[0]]
    data = list(zones[0])
    regions = []
    position = 0
    for index, zone in enumerate(zones):
        lead = 0 if index == 0 else guard
        start = position
        if lead:
            data += [0.0] * lead
        if index:
            data += zone
        end = position + lead + len(zone)
        loop = (start + lead + 100, start + lead + 700) if index == 1 else (-1, -1)
        regions.append({'sample.start': start, 'sample.end': end, 'sample.lokey': 48 + 12 * index,
                        'sample.hikey': 59 + 12 * index, 'sound.rootnote': 52 + 12 * index,
                        'sound.loopstart': loop[0], 'sound.loopend': loop[1]})
        position = end
    record = tnge_record('multi', 'key', 52, regions)
    write(out, 'tnge_multi.wav', wav_bytes([data], rate, extra=[tnge_list(record)], smpl_root=52))
    for playmode in ('legato', 'oneshot'):
        write(out, 'tnge_single_%s.wav' % playmode,
              wav_bytes(tone(500, 2), 44100, smpl_root=64,
                        extra=[tnge_list(tnge_record('single', playmode, 64))]))


def wav_fixtures(out):
    write(out, 'plain.wav', wav_bytes(tone(1000, 1), 44100))
    write(out, 'junk_chunk.wav', wav_bytes(tone(100, 1), 44100, extra=[('junk', b'abc')]))
    write(out, 'float32.wav', wav_bytes(tone(100, 1), 44100, bits=32, code=3))
    write(out, 'int32.wav', wav_bytes(tone(100, 1), 44100, bits=32))
    write(out, 'pcm8.wav', wav_bytes(tone(100, 1), 22050, bits=8))


def write(out, name, data):
    with open(os.path.join(out, name), 'wb') as handle:
        handle.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    op1_fixtures(out)
    opxy_fixtures(out)
    sfz_fixtures(out)
    bundle_fixtures(out)
    tnge_fixtures(out)
    wav_fixtures(out)


if __name__ == '__main__':
    main()
