#!/bin/sh
# Makes the MP3 samples of tests/fixtures/formats that have no tag and no
# Info frame, one of each kind of frame the catalogue has a format for beyond
# plain MPEG-1 and MPEG-2 frames: a tenth of a second of a 440 Hz tone written
# by Python's wave module, encoded by LAME (`lame`) with -t (no Info frame):
#   crc44k.mp3       MPEG-1, 44.1 kHz stereo, 128 kbit/s, CRC-protected (-p)
#   crc24k.mp3       MPEG-2, 24 kHz mono, 32 kbit/s, CRC-protected
#   crc32k.mp3, crc16k.mp3, crc11k.mp3, crc8k.mp3  CRC-protected too: MPEG-1
#                    at 32 kHz (96 kbit/s), MPEG-2 at 16 kHz, MPEG-2.5 at
#                    11.025 and 8 kHz (24, 16 and 16 kbit/s), mono
#   untagged16k.mp3  MPEG-2, 16 kHz mono, 24 kbit/s
#   mpeg25-8k.mp3, mpeg25-11k.mp3, mpeg25-12k.mp3  MPEG-2.5 at 8, 11.025 and
#                    12 kHz mono, 16, 16 and 24 kbit/s
#   padded24k.mp3    MPEG-2, 24 kHz mono, 64 kbit/s without the bit reservoir
#                    (--nores), then each frame's padding bit set and its one
#                    padding byte (zero) added: LAME never pads at 24 kHz, whose
#                    frames have whole lengths, but other encoders may.
# usage: scripts/make-mp3-samples.sh [OUTPUT_FOLDER]
set -eu
OUT=$(cd "${1:-$(dirname "$0")/../tests/fixtures/formats}" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
python3 - <<'PY'
import math, struct, wave
for rate, channels in ((44100, 2), (32000, 1), (24000, 1), (16000, 1), (12000, 1), (11025, 1), (8000, 1)):
    with wave.open(f"tone{rate}.wav", "wb") as tone:
        tone.setnchannels(channels)
        tone.setsampwidth(2)
        tone.setframerate(rate)
        sample = lambda i: int(8000 * math.sin(2 * math.pi * 440 * i / rate))
        tone.writeframes(b"".join(struct.pack("<" + "h" * channels, *[sample(i)] * channels)
                                  for i in range(rate // 10)))
PY
encode() {  # INPUT_RATE OUTPUT_KHZ OUTPUT [LAME OPTIONS...]
  input=$1 khz=$2 output=$3
  shift 3
  lame --quiet -t --noreplaygain --resample "$khz" "$@" "tone$input.wav" "$output"
}
encode 44100 44.1 "$OUT/crc44k.mp3" -p -b 128 -m j
encode 24000 24 "$OUT/crc24k.mp3" -p -b 32 -m m
encode 32000 32 "$OUT/crc32k.mp3" -p -b 96 -m m
encode 16000 16 "$OUT/crc16k.mp3" -p -b 24 -m m
encode 11025 11.025 "$OUT/crc11k.mp3" -p -b 16 -m m
encode 8000 8 "$OUT/crc8k.mp3" -p -b 16 -m m
encode 16000 16 "$OUT/untagged16k.mp3" -b 24 -m m
encode 8000 8 "$OUT/mpeg25-8k.mp3" -b 16 -m m
encode 11025 11.025 "$OUT/mpeg25-11k.mp3" -b 16 -m m
encode 12000 12 "$OUT/mpeg25-12k.mp3" -b 24 -m m
encode 24000 24 plain24k.mp3 --nores -b 64 -m m
python3 - "$OUT/padded24k.mp3" <<'PY'
import sys
frames, data, at = b"", open("plain24k.mp3", "rb").read(), 0
while at < len(data):
    length = 72 * 64000 // 24000  # every frame: 64 kbit/s at 24 kHz
    assert data[at:at + 3] == b"\xFF\xF3\x84", data[at:at + 3]
    frames += b"\xFF\xF3\x86" + data[at + 3:at + length] + b"\x00"
    at += length
open(sys.argv[1], "wb").write(frames)
PY
