#!/usr/bin/env python3
"""Builds a FAT32 card image whose deleted real files lie split around live
plain-text files, as a well-used card leaves them: small text files are
written with other files between them, those others deleted, the real files
then fill the holes first (one-sector clusters: they split wherever a hole
ends) and are deleted in their turn. Uses mkfs.vfat and mtools only.

usage: make-text-split-card.py IMAGE SAMPLES FOLDER [--seed S]

SAMPLES: a folder of real files (the format samples). FOLDER receives
deleted/ (copies of the files deleted last) and whole.txt (the names of those
that lie in one piece). Prints "deleted=N split=S".
Deterministic: the same arguments give the same image."""

import argparse
import os
import random
import re
import shutil
import subprocess
from pathlib import Path

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
CARD_KIB = 36000  # mtools sees FAT32 from 65525 clusters on
WORDS = ("the quick brown fox jumps over a lazy dog while notes lists letters and "
         "minutes of the meeting say that everyone agreed to meet again next week").split()


def run(*args):
    subprocess.run(args, check=True, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def text(size, rnd):
    lines = []
    while sum(map(len, lines)) < size:
        lines.append(" ".join(rnd.choice(WORDS) for _ in range(rnd.randint(4, 12))).capitalize() + ".\n")
    return "".join(lines)[:size].encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("image")
    parser.add_argument("samples")
    parser.add_argument("folder")
    parser.add_argument("--seed", type=int, default=20)
    args = parser.parse_args()

    rnd = random.Random(args.seed)
    image, folder = Path(args.image), Path(args.folder)
    samples = sorted(p for p in Path(args.samples).iterdir()
                     if p.is_file() and p.suffix not in (".md", ".sh", ".py"))
    rnd.shuffle(samples)
    if image.exists():
        image.unlink()
    run("mkfs.vfat", "-F", "32", "-n", "CARD", "-C", str(image), str(CARD_KIB))

    # Live text files with deleted text files between them, the holes a
    # little more than the real files need all together.
    staging = folder / "staging"
    staging.mkdir(parents=True, exist_ok=True)
    need = sum(p.stat().st_size for p in samples) * 5 // 4
    interleaved, holes, have, n = [], [], 0, 0
    while have < need:
        live = staging / f"live{n:04d}.txt"
        live.write_bytes(text(rnd.randint(300, 2500), rnd))
        hole = staging / f"hole{n:04d}.txt"
        size = rnd.randint(512, 3500)
        hole.write_bytes(text(size, rnd))
        interleaved += [live, hole]
        holes.append(hole)
        have += size
        n += 1
    run("mcopy", "-i", str(image), *map(str, interleaved), "::/")
    run("mdel", "-i", str(image), *[f"::/{p.name}" for p in holes])

    # The real files fill the holes first, most of them split, then go.
    deleted = folder / "deleted"
    deleted.mkdir(parents=True, exist_ok=True)
    copies = []
    for i, sample in enumerate(samples):
        copy = deleted / f"d{i:03d}-{sample.name}"
        shutil.copyfile(sample, copy)
        copies.append(copy)
    with open(image, "r+b") as card:  # no "next free cluster" hint: the first free ones are taken
        card.seek(512 + 492)
        card.write(b"\xff\xff\xff\xff")
    run("mcopy", "-i", str(image), *map(str, copies), "::/")
    chains = subprocess.run(["mshowfat", "-i", str(image), *[f"::/{p.name}" for p in copies]], check=True,
                            env=ENV, capture_output=True, text=True).stdout
    whole = []
    split = 0
    for line in chains.splitlines():
        name = line.split(" ", 1)[0].strip().removeprefix("::/")
        if len(re.findall(r"<", line)) > 1:
            split += 1
        else:
            whole.append(name)
    run("mdel", "-i", str(image), *[f"::/{p.name}" for p in copies])
    shutil.rmtree(staging)
    (folder / "whole.txt").write_text("".join(f"{name}\n" for name in whole))
    print(f"deleted={len(copies)} split={split}")


if __name__ == "__main__":
    main()
