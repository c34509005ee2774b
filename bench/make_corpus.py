#!/usr/bin/env python3
"""Writes the benchmark's collection: deterministic, made-up images only.

  make_corpus.py SOURCE_ROOT OUT_FOLDER

OUT_FOLDER/images     20,000 images of 222..50,176 bytes (".bin", ".int",
                      some with upper-case extensions), unrelated files and
                      sub-folders (a hidden one, one named like an image).
OUT_FOLDER/archives   2,000 ZIP archives of one deflated image each, whose
                      CRC-32 is one of the tool's known images, so that list
                      mode can take them from the central directory.
OUT_FOLDER/archives_unknown
                      2,000 such archives of images the tool does not know,
                      which list mode has to unpack.
OUT_FOLDER/many       200,000 empty unrelated files and 100 images: a large
                      folder, for the tool's peak memory.

The image bytes are pseudo-random 10-bit words stored big-endian in 16-bit
words, so that they compress about as real images do. A known CRC-32 is
given to an image by choosing its last four bytes.
"""

import os
import random
import re
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "scripts"))
from make_sample import forge_tail  # noqa: E402

SEED = 20240601
IMAGE_COUNT = 20000
ARCHIVE_COUNT = 2000
MANY_COUNT = 200000
MIN_SIZE = 222
MAX_SIZE = 50176

# Top byte of each big-endian word keeps two bits.
_TOP_BITS = bytes(b & 0x03 for b in range(256))

def image_bytes(rng, size, wanted=None):
    data = bytearray(rng.randbytes(size))
    data[0::2] = bytes(data[0::2]).translate(_TOP_BITS)
    if wanted is not None:
        data[-4:] = forge_tail(bytes(data[:-4]), wanted)
        assert zlib.crc32(data) == wanted
    return bytes(data)


def known_crcs(source_root):
    path = os.path.join(source_root, "catalog", "known_table.cc")
    with open(path, encoding="utf-8") as f:
        crcs = [int(m, 16) for m in re.findall(r'^\s*"([0-9a-f]{8}) ', f.read(),
                                                  re.M)]
    if len(crcs) < 100:
        sys.exit("make_corpus: cannot read the known table from " + path)
    return crcs


WORDS = ["Space", "Night", "Star", "Jungle", "River", "Castle", "Robot",
         "Tennis", "Racing", "Dragon", "Treasure", "Battle", "Maze", "Ocean",
         "Tower", "Hockey", "Chess", "Rocket", "Canyon", "Frog"]
MAKERS = ["Nolt Soft", "Blue Sky", "Harbor", "PD", "Intv Club", "Ranger"]


def title(rng, index):
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))
    return "%s %05d (%d) (%s)" % (words, index, rng.randint(1978, 2005),
                                  rng.choice(MAKERS))


def image_extension(rng):
    r = rng.random()
    if r < 0.65:
        return ".bin"
    if r < 0.85:
        return ".int"
    return rng.choice([".BIN", ".INT", ".Bin", ".iNT"])


def image_size(rng, index):
    if index == 0:
        return MIN_SIZE
    if index == 1:
        return MAX_SIZE
    return rng.randint(MIN_SIZE, MAX_SIZE)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_images(folder, rng, known):
    os.makedirs(folder)
    for i in range(IMAGE_COUNT):
        # One image in twenty carries a known CRC-32, so the listing names
        # some of them.
        wanted = known[i % len(known)] if i % 20 == 0 else None
        name = title(rng, i) + image_extension(rng)
        write(os.path.join(folder, name), image_bytes(rng, image_size(rng, i),
                                                      wanted))
    # Unrelated files the walk passes over without reading.
    for i in range(1000):
        ext = rng.choice([".txt", ".cfg", ".png", ".rom", ".bin.bak", ".binx",
                          ".nfo", ""])
        write(os.path.join(folder, "notes %04d%s" % (i, ext)),
              rng.randbytes(rng.randint(0, 4096)))
    # Sub-folders, which `scan` does not enter.
    subs = ["Sub %02d" % i for i in range(20)] + [".hidden", "Folder.bin"]
    for s in subs:
        sub = os.path.join(folder, s)
        os.makedirs(sub)
        for j in range(50):
            write(os.path.join(sub, "Inner %02d.bin" % j),
                  image_bytes(rng, rng.randint(MIN_SIZE, 8192)))


def make_archives(folder, rng, known, use_known):
    os.makedirs(folder)
    for i in range(ARCHIVE_COUNT):
        base = title(rng, i)
        wanted = known[i % len(known)] if use_known else None
        data = image_bytes(rng, rng.randint(4096, MAX_SIZE), wanted)
        info = zipfile.ZipInfo(base + ".bin", date_time=(2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0
        with zipfile.ZipFile(os.path.join(folder, base + ".zip"), "w") as z:
            z.writestr(info, data, compresslevel=6)


def make_many(folder, rng):
    os.makedirs(folder)
    for i in range(MANY_COUNT):
        open(os.path.join(folder, "unrelated file %06d.txt" % i), "wb").close()
    for i in range(100):
        write(os.path.join(folder, "Image %03d.bin" % i),
              image_bytes(rng, rng.randint(MIN_SIZE, MAX_SIZE)))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_corpus.py SOURCE_ROOT OUT_FOLDER")
    source_root, out = sys.argv[1], sys.argv[2]
    known = known_crcs(source_root)
    os.makedirs(out, exist_ok=True)
    make_images(os.path.join(out, "images"), random.Random(SEED), known)
    make_archives(os.path.join(out, "archives"), random.Random(SEED + 1),
                  known, True)
    make_archives(os.path.join(out, "archives_unknown"),
                  random.Random(SEED + 2), known, False)
    make_many(os.path.join(out, "many"), random.Random(SEED + 3))


if __name__ == "__main__":
    main()
