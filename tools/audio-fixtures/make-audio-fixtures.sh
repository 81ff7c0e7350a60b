#!/usr/bin/env bash
# Makes the table of audio files every tool's reader is tested with, using sox and ffmpeg (and a
# few lines of Python to add the chunks neither writes: smpl, cue, LIST, PEAK, the device
# record, an odd-sized chunk). Small files, a quarter second of tone each unless said.
# Usage: make-audio-fixtures.sh <output folder>. Writes manifest.json there: one record per
# file with what it was made as (rate, bits, channels, frames, root note), or the start of the
# text it must be refused with.
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }
tone() { # tone <file> <rate> <bits> <channels> [encoding] [seconds]
  sox -n -r "$2" -b "$3" -c "$4" ${5:+-e "$5"} "$1" synth "${6:-0.25}" sine 440 vol -6dB
}
ff() { q ffmpeg -hide_banner -nostdin -y "$@"; }
lavfi() { # lavfi <rate> <layout> <seconds>: a 440 Hz tone at -6 dB in every channel
  echo "aevalsrc=exprs=0.5*sin(2*PI*440*t):s=$1:d=$3:c=$2"
}

# WAV: every integer width, IEEE float, extensible surround, odd chunks and the metadata chunks.
tone wav-u8-mono-8k.wav 8000 8 1 unsigned-integer
tone wav-s16-stereo-44k.wav 44100 16 2
tone wav-s24-mono-48k.wav 48000 24 1
tone wav-s32-stereo-96k.wav 96000 32 2
tone wav-f32-stereo-48k.wav 48000 32 2 floating-point
tone wav-f64-mono-22k.wav 22050 64 1 floating-point
tone wav-s16-mono-192k.wav 192000 16 1
tone wav-s16-quad-44k.wav 44100 16 4
tone wav-s16-2s-48k.wav 48000 16 1 '' 2
ff -f lavfi -i "$(lavfi 48000 5.1 0.25)" -c:a pcm_s16le wav-s16-6ch-48k.wav
ff -f lavfi -i "$(lavfi 44100 7.1 0.25)" -c:a pcm_s24le wav-s24-8ch-44k.wav
ff -f lavfi -i "$(lavfi 44100 mono 0.25)" -ar 8000 -c:a pcm_alaw wav-alaw-mono-8k.wav
tone tnge-src.wav 44100 16 1
tone smpl-src.wav 44100 16 2
tone f32-src.wav 48000 32 2 floating-point
python3 - <<'PY'
import json, struct
def chunks(path):
    data = open(path, 'rb').read()
    out, at = [], 12
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        out.append((cid, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return out
def write(path, parts):
    body = b''.join(cid + struct.pack('<I', len(d)) + d + (b'\0' if len(d) & 1 else b'') for cid, d in parts)
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body)
def smpl(note, loop=None):
    head = struct.pack('<9I', 0, 0, 22676, note, 0, 0, 0, 1 if loop else 0, 0)
    return head + (struct.pack('<6I', 0, 0, loop[0], loop[1], 0, 0) if loop else b'')
fmt, data = chunks('smpl-src.wav')[0], chunks('smpl-src.wav')[-1]
cue = struct.pack('<I', 1) + struct.pack('<II4sIII', 1, 0, b'data', 0, 0, 2000)
info = b'INFO' + b'INAM' + struct.pack('<I', 5) + b'tone\0' + b'\0'
write('wav-smpl-root48-stereo.wav', [fmt, (b'smpl', smpl(48, (1000, 9000))), (b'cue ', cue), (b'LIST', info), (b'junk', b'odd'), data])
fmt, data = chunks('tnge-src.wav')[0], chunks('tnge-src.wav')[-1]
record = json.dumps({'sound.playmode': 'key', 'sound.rootnote': 50}, separators=(',', ':')).encode() + b'\0'
record += b'\0' * (len(record) & 1)
write('wav-tnge-root50-mono.wav', [fmt, (b'LIST', b'INFO' + b'TNGE' + struct.pack('<I', len(record)) + record), data])
parts = chunks('f32-src.wav')
peak = struct.pack('<II', 1, 0) + struct.pack('<fI', 0.5, 10) * 2
write('wav-f32-peak-stereo-48k.wav', [parts[0], parts[1], (b'PEAK', peak), parts[-1]])
open('wav-damaged.wav', 'wb').write(open('tnge-src.wav', 'rb').read()[:30])
PY
rm -f tnge-src.wav smpl-src.wav f32-src.wav

# AIFF and AIFF-C: NONE, sowt, fl32, fl64.
tone aiff-s16-stereo-44k.aiff 44100 16 2
tone aif-s24-mono-48k.aif 48000 24 1
tone aifc-none-s16-mono-44k.aifc 44100 16 1
ff -f lavfi -i "$(lavfi 48000 stereo 0.25)" -c:a pcm_s16le -f aiff aifc-sowt-stereo-48k.aifc
ff -f lavfi -i "$(lavfi 44100 mono 0.25)" -c:a pcm_f32be -f aiff aifc-fl32-mono-44k.aifc
ff -f lavfi -i "$(lavfi 96000 stereo 0.25)" -c:a pcm_f64be -f aiff aifc-fl64-stereo-96k.aifc

# What the platform's decoder reads.
ff -f lavfi -i "$(lavfi 44100 stereo 0.25)" -c:a flac -sample_fmt s16 flac-s16-stereo-44k.flac
ff -f lavfi -i "$(lavfi 96000 mono 0.25)" -c:a flac -sample_fmt s32 -bits_per_raw_sample 24 flac-s24-mono-96k.flac
ff -f lavfi -i "$(lavfi 44100 stereo 0.25)" -c:a libmp3lame -b:a 128k mp3-stereo-44k.mp3
ff -f lavfi -i "$(lavfi 48000 mono 0.25)" -c:a libmp3lame -b:a 64k mp3-mono-48k.mp3
# Vorbis shorter than one Ogg page (its only audio page is its last), at 44.1 and 48 kHz.
ff -f lavfi -i "$(lavfi 44100 stereo 0.25)" -c:a libvorbis ogg-vorbis-stereo-44k.ogg
ff -f lavfi -i "$(lavfi 48000 mono 0.1)" -c:a libvorbis ogg-vorbis-mono-48k-short.ogg
ff -f lavfi -i "$(lavfi 48000 stereo 0.25)" -c:a libopus opus-stereo-48k.opus
ff -f lavfi -i "$(lavfi 48000 mono 0.25)" -c:a libopus -f ogg ogg-opus-mono-48k.ogg
ff -f lavfi -i "$(lavfi 44100 stereo 0.25)" -c:a aac -b:a 128k m4a-aac-stereo-44k.m4a
ff -f lavfi -i "$(lavfi 48000 5.1 0.25)" -c:a flac -sample_fmt s16 flac-6ch-48k.flac
# Two seconds of each lossy codec at 44.1 and 48 kHz, a few KB each: the encoders add delay and
# padding that the files declare, and every reader must give exactly the source's frames.
for rate in 44100 48000; do
  k=$((rate / 1000))
  ff -f lavfi -i "$(lavfi $rate mono 2)" -c:a libvorbis -q:a 0 lossy-2s-vorbis-$k.ogg
  ff -f lavfi -i "$(lavfi $rate mono 2)" -c:a libmp3lame -b:a 32k lossy-2s-mp3-$k.mp3
  ff -f lavfi -i "$(lavfi $rate stereo 2)" -c:a aac -b:a 32k lossy-2s-aac-$k.m4a
done
ff -f lavfi -i "$(lavfi 48000 mono 2)" -c:a libopus -b:a 16k lossy-2s-opus-48.opus
# AAC whose priming and padding only iTunes gapless data names (no edit list): 1,024 frames of
# delay, 888 of padding, 88,200 of song.
ff -f lavfi -i "$(lavfi 44100 stereo 2)" -c:a aac -b:a 32k -use_editlist 0 -movflags use_metadata_tags \
  -metadata 'iTunSMPB= 00000000 00000400 00000378 0000000000015888' lossy-2s-aac-itunes-44.m4a

# Files that are not audio.
printf 'not audio\n' >notes.txt
printf 'plain text under an audio name\n' >text-named.wav

python3 - <<'PY'
import json
# name: [container, own rate, bits, own channels, frames, root] (bits None for lossy; frames
# the source's, None where the test does not know them)
ok = {
  'wav-u8-mono-8k.wav': ['wav', 8000, 8, 1, 2000, None],
  'wav-s16-stereo-44k.wav': ['wav', 44100, 16, 2, 11025, None],
  'wav-s24-mono-48k.wav': ['wav', 48000, 24, 1, 12000, None],
  'wav-s32-stereo-96k.wav': ['wav', 96000, 32, 2, 24000, None],
  'wav-f32-stereo-48k.wav': ['wav', 48000, 32, 2, 12000, None],
  'wav-f64-mono-22k.wav': ['wav', 22050, 64, 1, 5512, None],
  'wav-s16-mono-192k.wav': ['wav', 192000, 16, 1, 48000, None],
  'wav-s16-quad-44k.wav': ['wav', 44100, 16, 4, 11025, None],
  'wav-s16-2s-48k.wav': ['wav', 48000, 16, 1, 96000, None],
  'wav-s16-6ch-48k.wav': ['wav', 48000, 16, 6, 12000, None],
  'wav-s24-8ch-44k.wav': ['wav', 44100, 24, 8, 11025, None],
  'wav-smpl-root48-stereo.wav': ['wav', 44100, 16, 2, 11025, 48],
  'wav-tnge-root50-mono.wav': ['wav', 44100, 16, 1, 11025, 50],
  'wav-f32-peak-stereo-48k.wav': ['wav', 48000, 32, 2, 12000, None],
  'aiff-s16-stereo-44k.aiff': ['aiff', 44100, 16, 2, 11025, None],
  'aif-s24-mono-48k.aif': ['aiff', 48000, 24, 1, 12000, None],
  'aifc-none-s16-mono-44k.aifc': ['aiff', 44100, 16, 1, 11025, None],
  'aifc-sowt-stereo-48k.aifc': ['aiff', 48000, 16, 2, 12000, None],
  'aifc-fl32-mono-44k.aifc': ['aiff', 44100, 32, 1, 11025, None],
  'aifc-fl64-stereo-96k.aifc': ['aiff', 96000, 64, 2, 24000, None],
  'flac-s16-stereo-44k.flac': ['flac', 44100, 16, 2, 11025, None],
  'flac-s24-mono-96k.flac': ['flac', 96000, 24, 1, 24000, None],
  'flac-6ch-48k.flac': ['flac', 48000, 16, 6, 12000, None],
  'mp3-stereo-44k.mp3': ['mp3', 44100, None, 2, None, None],
  'mp3-mono-48k.mp3': ['mp3', 48000, None, 1, None, None],
  'ogg-vorbis-stereo-44k.ogg': ['ogg-vorbis', 44100, None, 2, 11025, None],
  'ogg-vorbis-mono-48k-short.ogg': ['ogg-vorbis', 48000, None, 1, 4800, None],
  'opus-stereo-48k.opus': ['ogg-opus', 48000, None, 2, 12000, None],
  'ogg-opus-mono-48k.ogg': ['ogg-opus', 48000, None, 1, 12000, None],
  'm4a-aac-stereo-44k.m4a': ['m4a', 44100, None, 2, None, None],
  'lossy-2s-vorbis-44.ogg': ['ogg-vorbis', 44100, None, 1, 88200, None],
  'lossy-2s-vorbis-48.ogg': ['ogg-vorbis', 48000, None, 1, 96000, None],
  'lossy-2s-mp3-44.mp3': ['mp3', 44100, None, 1, 88200, None],
  'lossy-2s-mp3-48.mp3': ['mp3', 48000, None, 1, 96000, None],
  'lossy-2s-aac-44.m4a': ['m4a', 44100, None, 2, 88200, None],
  'lossy-2s-aac-48.m4a': ['m4a', 48000, None, 2, 96000, None],
  'lossy-2s-opus-48.opus': ['ogg-opus', 48000, None, 1, 96000, None],
  'lossy-2s-aac-itunes-44.m4a': ['m4a', 44100, None, 2, 88200, None],
}
refused = {
  'wav-alaw-mono-8k.wav': 'This WAV is compressed (format code 6)',
  'wav-damaged.wav': 'The WAV header is damaged',
  'notes.txt': 'Not a format this program reads',
  'text-named.wav': 'Its contents are not audio in any format this program reads',
}
files = [dict(zip(['file', 'container', 'rate', 'bits', 'channels', 'frames', 'root'], [n] + v))
         for n, v in ok.items()]
files += [{'file': n, 'refused': r} for n, r in refused.items()]
json.dump({'files': files}, open('manifest.json', 'w'), indent=1)
PY
