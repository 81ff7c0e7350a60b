#!/usr/bin/env python3
"""Reads a WAV's layout and its metadata chunks on its own terms, for tests to compare with.

Usage: read_wav_meta.py FILE  -> one JSON object: chunk ids in order, the "fmt " fields
(code, channels, rate, bits), frames in "data", the "smpl" unity note (or null) and the
"LIST"/"INFO"/"TNGE" record (or null).
"""
import json
import struct
import sys


def chunks(data, start, end):
    at = start
    while at + 8 <= end:
        cid = data[at:at + 4].decode('latin1')
        size = struct.unpack_from('<I', data, at + 4)[0]
        yield cid, data[at + 8:min(end, at + 8 + size)]
        at += 8 + size + (size & 1)


def main():
    data = open(sys.argv[1], 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        print(json.dumps({'error': 'not RIFF/WAVE'}))
        return
    found = list(chunks(data, 12, len(data)))
    body = dict(found)
    code, channels, rate, _, align, bits = struct.unpack_from('<HHIIHH', body['fmt '])
    unity = struct.unpack_from('<I', body['smpl'], 12)[0] if 'smpl' in body else None
    record = None
    info = body.get('LIST', b'')
    if info[:4] == b'INFO':
        for cid, sub in chunks(info, 4, len(info)):
            if cid == 'TNGE':
                record = json.loads(sub.rstrip(b'\0').decode('utf-8'))
                break
    print(json.dumps({
        'chunks': [cid for cid, _ in found],
        'code': code, 'channels': channels, 'rate': rate, 'bits': bits,
        'frames': len(body.get('data', b'')) // align if align else 0,
        'unity': unity, 'record': record,
    }))


main()
