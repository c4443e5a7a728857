#!/usr/bin/env python3
"""Builds a FAT32 card image whose deleted files lie split around live files,
as a camera leaves a card: files are written, some deleted, new ones fill the
holes first, and are deleted in their turn. Uses mkfs.vfat and mtools only.

usage: make-interleaved-card.py IMAGE SIZE_MIB FOLDER [--deleted N] [--live N]
                                [--live-share PERCENT] [--kinds png,pdf,zip] [--seed S]

FOLDER receives deleted/ (the files deleted last, to be recovered) and live/
(the files still on the card). Prints "deleted=N split=S live=L".
Deterministic: the same arguments give the same image."""

import argparse
import os
import random
import re
import subprocess
from pathlib import Path

# Real start signatures; the bodies are random bytes.
HEADERS = {
    "png": b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR",
    "pdf": b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n",
    "zip": b"PK\x03\x04\x14\x00\x00\x00\x08\x00",
    "jpg": b"\xff\xd8\xff\xe1\x00\x10Exif\x00\x00MM\x00\x2a",
}

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def run(*args):
    subprocess.run(args, check=True, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_files(folder, prefix, sizes, kinds, rnd):
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for i, size in enumerate(sizes):
        kind = kinds[i % len(kinds)]
        path = folder / f"{prefix}{i:04d}.{kind}"
        header = HEADERS[kind]
        path.write_bytes(header + rnd.randbytes(max(size - len(header), 0)))
        paths.append(path)
    return paths


def forget_next_free_hint(image):
    # FAT32's FSInfo sector keeps a "next free cluster" hint; unknown makes the
    # next writer take the first free clusters, as camera firmware does.
    with open(image, "r+b") as card:
        card.seek(512 + 492)
        card.write(b"\xff\xff\xff\xff")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("image")
    parser.add_argument("size_mib", type=int)
    parser.add_argument("folder")
    parser.add_argument("--deleted", type=int, default=12)
    parser.add_argument("--live", type=int, default=12)
    parser.add_argument("--live-share", type=int, default=13, help="percent of the card the live files take")
    parser.add_argument("--kinds", default="png,pdf,zip")
    parser.add_argument("--seed", type=int, default=16)
    args = parser.parse_args()

    rnd = random.Random(args.seed)
    kinds = args.kinds.split(",")
    image, folder = Path(args.image), Path(args.folder)
    size = args.size_mib << 20
    if image.exists():
        image.unlink()
    run("mkfs.vfat", "-F", "32", "-n", "CARD", "-C", str(image), str(args.size_mib * 1024))

    # Live files and, between them, files whose space the later ones reuse:
    # together 60% of the card, or more when the live files take more.
    fill = max(60, args.live_share + 30)
    pair = size * fill // 100 // args.live
    mean_live = pair * args.live_share / fill
    live_sizes = [int(mean_live * rnd.uniform(0.5, 1.5)) for _ in range(args.live)]
    hole_sizes = [pair - s for s in live_sizes]
    live = write_files(folder / "live", "live", live_sizes, kinds, rnd)
    holes = write_files(folder / "holes", "hole", hole_sizes, kinds, rnd)
    interleaved = [p for both in zip(live, holes) for p in both]
    run("mcopy", "-i", str(image), *map(str, interleaved), "::/")
    run("mdel", "-i", str(image), *[f"::/{p.name}" for p in holes])

    # The files deleted last fill the holes first, most of them split.
    total = sum(hole_sizes) * 9 // 10
    weights = [rnd.uniform(0.5, 1.5) for _ in range(args.deleted)]
    deleted_sizes = [int(total * w / sum(weights)) for w in weights]
    deleted = write_files(folder / "deleted", "del", deleted_sizes, kinds, rnd)
    forget_next_free_hint(image)
    run("mcopy", "-i", str(image), *map(str, deleted), "::/")
    chains = subprocess.run(["mshowfat", "-i", str(image), *[f"::/{p.name}" for p in deleted]], check=True,
                            env=ENV, capture_output=True, text=True).stdout
    split = sum(1 for line in chains.splitlines() if len(re.findall(r"<", line)) > 1)
    run("mdel", "-i", str(image), *[f"::/{p.name}" for p in deleted])
    for p in holes:
        p.unlink()
    (folder / "holes").rmdir()
    print(f"deleted={len(deleted)} split={split} live={len(live)}")


if __name__ == "__main__":
    main()
