#!/usr/bin/env python3
"""Writes hostile patch and audio files for the readers' bound and range tests.

Usage: make_hostile_fixtures.py OUT_DIR

Each file is small on disk and asks a reader for too much: nesting a million levels
deep, a hundred thousand regions, notes and loops out of range, a channel count or rate
no audio engine plays. Files are built from the formats' layouts with the helpers of
make_fixtures.py, independently of the readers under test.
"""
import json
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_fixtures import aiff_bytes, extended80, op1_appl, riff_chunk, tone, wav_bytes  # noqa: E402

DEEP = 1000000


def zip_write(path, entries):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def ramp_wav(frames, rate, channels=1):
    """A 16-bit WAV of a slow repeating ramp: cheap to build and to deflate."""
    period = bytes(b for i in range(100) for b in struct.pack('<h', (i - 50) * 300) * channels)
    data = (period * (frames // 100 + 1))[:frames * 2 * channels]
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * 2 * channels, 2 * channels, 16)
    body = b'WAVE' + riff_chunk('fmt ', fmt) + riff_chunk('data', data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def deep_json(prefix, depth=DEEP):
    return prefix + '[' * depth + ']' * depth + '}'


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    small = wav_bytes(tone(1000, 1), 46875)

    # Nesting a million levels deep (a hundred thousand in the uncompressed files), in each
    # reader that parses JSON.
    zip_write(os.path.join(out, 'opxy_deep.zip'), [
        ('patch.json', deep_json('{"platform":"OP-XY","type":"drum","regions":[],"x":'))])
    with open(os.path.join(out, 'op1_deep.aif'), 'wb') as f:
        f.write(aiff_bytes(tone(100, 1), 44100,
                           appl=[(b'op-1', deep_json('{"type":"drum","x":', DEEP // 10).encode())]))
    deep_tnge = deep_json('{"sound.playmode":"key","sample.mode":"single","x":',
                          DEEP // 10).encode() + b'\0'
    with open(os.path.join(out, 'tnge_deep.wav'), 'wb') as f:
        f.write(wav_bytes(tone(100, 1), 46875, extra=[
            ('LIST', b'INFO' + riff_chunk('TNGE', deep_tnge))]))

    # A hundred thousand regions naming one small sample.
    regions = ''.join('<region> sample=a.wav key=%d\n' % (i % 128) for i in range(100000))
    zip_write(os.path.join(out, 'sfz_many_regions.zip'),
              [('many.sfz', regions), ('a.wav', small)])
    many = {'platform': 'OP-XY', 'type': 'multisampler',
            'regions': [{'sample': 'a.wav', 'lokey': i % 128} for i in range(100000)]}
    zip_write(os.path.join(out, 'opxy_many_regions.zip'),
              [('patch.json', json.dumps(many)), ('a.wav', small)])

    # Notes and a loop far outside what a device holds, on a 1,000-frame zone.
    zip_write(os.path.join(out, 'sfz_out_of_range.zip'), [
        ('wild.sfz', '<region> sample=a.wav lokey=-100 hikey=100000 pitch_keycenter=999999999 '
                     'loop_mode=loop_continuous loop_start=10 loop_end=99999999999\n'
                     '<region> sample=a.wav lokey=70 hikey=60 pitch_keycenter=-5\n'),
        ('a.wav', small)])

    # Loops that must move with a rate change: 48 kHz and 44.1 kHz zones become 46,875 Hz.
    zip_write(os.path.join(out, 'sfz_resampled_loops.zip'), [
        ('rates.sfz', '<group> loop_mode=loop_continuous\n'
                      '<region> sample=a48.wav key=60 loop_start=4800 loop_end=24000\n'
                      '<region> sample=a44.wav key=62 loop_start=4410 loop_end=22050\n'),
        ('a48.wav', ramp_wav(48000, 48000)), ('a44.wav', ramp_wav(44100, 44100))])

    # A 50 s zone whose loop ends at 44 s: the 40 s cap must take the loop end with it.
    zip_write(os.path.join(out, 'sfz_long_loop.zip'), [
        ('long.sfz', '<region> sample=long.wav key=60 loop_mode=loop_continuous '
                     'loop_start=441000 loop_end=1940400\n'
                     '<region> sample=long.wav key=61 loop_mode=loop_continuous '
                     'loop_start=1800000 loop_end=1940400\n'),
        ('long.wav', ramp_wav(44100 * 50, 44100))])

    # An instrument in a folder of the archive, naming its sample beside it.
    zip_write(os.path.join(out, 'sfz_in_folder.zip'), [
        ('x/kit.SFZ', '<region> sample=a.wav key=60\n<region> sample=sub/b.wav key=61\n'),
        ('x/a.wav', small), ('x/sub/b.wav', small)])

    # Layouts no audio engine plays.
    wav = bytearray(wav_bytes(tone(10, 1), 44100))
    struct.pack_into('<HI', wav, 22, 65535, 4294967295)
    with open(os.path.join(out, 'wav_huge_layout.wav'), 'wb') as f:
        f.write(bytes(wav))
    aif = bytearray(aiff_bytes(tone(10, 1), 44100))
    at = aif.index(b'COMM') + 8 + 8
    aif[at:at + 10] = extended80(8.99e307)
    with open(os.path.join(out, 'aiff_huge_rate.aif'), 'wb') as f:
        f.write(bytes(aif))


if __name__ == '__main__':
    main()
