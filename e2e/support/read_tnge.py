"""Reads the device record of a TNGE WAV (its LIST/INFO/TNGE chunk) and prints it as JSON.

Written apart from the UI's own reader, so a test can check the files the UI writes with it.
Usage: python3 read_tnge.py FILE.wav
"""
import json
import struct
import sys


def read_tnge(path):
    data = open(path, "rb").read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"LIST" and body[0:4] == b"INFO":
            inner = 4
            while inner + 8 <= len(body):
                sub, sub_size = body[inner:inner + 4], struct.unpack("<I", body[inner + 4:inner + 8])[0]
                if sub == b"TNGE":
                    text = body[inner + 8:inner + 8 + sub_size].rstrip(b"\0").decode("utf-8")
                    return json.loads(text)
                inner += 8 + sub_size + (sub_size & 1)
        at += 8 + size + (size & 1)
    raise ValueError("no TNGE chunk")


if __name__ == "__main__":
    print(json.dumps(read_tnge(sys.argv[1])))
