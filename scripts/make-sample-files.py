#!/usr/bin/env python3
"""Writes real files of several formats (pictures, documents, archives, audio)
into a folder, for the demo card and the whole-program tests. Deterministic:
the same seed gives the same bytes."""

import gzip
import io
import math
import random
import struct
import sys
import wave
import zipfile
import zlib
from pathlib import Path


def png(width, height, rnd):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(((x * 255) // width, (y * 255) // height, rnd.randrange(256)))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 6))
            + chunk(b"IEND", b""))


def pdf(lines):
    text = "BT /F1 12 Tf 72 720 Td 14 TL " + " ".join("(%s) '" % line for line in lines) + " ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text.encode()),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = io.BytesIO()
    out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(out.tell())
        out.write(b"%d 0 obj\n%s\nendobj\n" % (number, body))
    xref = out.tell()
    out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
    for offset in offsets:
        out.write(b"%010d 00000 n \n" % offset)
    out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    return out.getvalue()


def words(rnd, count):
    vocabulary = ["card", "photo", "holiday", "beach", "report", "budget", "quarter", "sector", "recover",
                  "archive", "summer", "winter", "meeting", "notes", "camera", "family", "garden"]
    return " ".join(rnd.choice(vocabulary) for _ in range(count))


def zip_archive(rnd):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("notes.txt", words(rnd, 1500))
        archive.writestr("photo.png", png(40, 30, rnd))
        archive.writestr("budget.csv", "\n".join("%d,%d" % (i, rnd.randrange(10000)) for i in range(400)))
    return out.getvalue()


def wav(rnd):
    out = io.BytesIO()
    with wave.open(out, "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(8000)
        frames = bytearray()
        for i in range(4000):
            value = int(12000 * math.sin(2 * math.pi * 440 * i / 8000)) + rnd.randrange(-200, 200)
            frames += struct.pack("<h", value)
        sound.writeframes(bytes(frames))
    return out.getvalue()


def main():
    if len(sys.argv) < 2:
        print("usage: make-sample-files.py FOLDER [SEED]", file=sys.stderr)
        return 2
    folder = Path(sys.argv[1])
    rnd = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    folder.mkdir(parents=True, exist_ok=True)
    files = {
        "beach.png": png(120, 90, rnd),
        "garden.png": png(64, 64, rnd),
        "report.pdf": pdf([words(rnd, 8) for _ in range(40)]),
        "minutes.pdf": pdf([words(rnd, 6) for _ in range(12)]),
        "holiday.zip": zip_archive(rnd),
        "notes.txt.gz": gzip.compress(words(rnd, 3000).encode(), mtime=0),
        "tone.wav": wav(rnd),
    }
    for name, data in files.items():
        (folder / name).write_bytes(data)
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
