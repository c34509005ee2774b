#!/usr/bin/env python3
"""Builds the sample collection that the README's first command runs on.

Every image is synthetic: pseudo-random bytes whose last four bytes are
solved so that the CRC-32 comes out as one of the known table's values (or
as no known value at all). No real cartridge content is involved.

Usage: make_sample.py FOLDER   (FOLDER/collection is the start folder,
FOLDER/prog receives NoltInfo.cfg beside the executable)
"""

import os
import random
import struct
import sys
import zipfile
import zlib

_TABLE = []
for _i in range(256):
    _c = _i
    for _ in range(8):
        _c = (_c >> 1) ^ 0xEDB88320 if _c & 1 else _c >> 1
    _TABLE.append(_c)
_BY_TOP_BYTE = {t >> 24: k for k, t in enumerate(_TABLE)}


def forge_tail(prefix, crc):
    """The four bytes that give prefix + those bytes the CRC-32 crc."""
    # Walk back from the wanted register to find the four table indices,
    # then forward from the prefix's register to the bytes that pick them.
    reg = zlib.crc32(prefix) ^ 0xFFFFFFFF
    indices = []
    r = crc ^ 0xFFFFFFFF
    for _ in range(4):
        k = _BY_TOP_BYTE[r >> 24]
        indices.append(k)
        r = ((r ^ _TABLE[k]) << 8) & 0xFFFFFFFF
    tail = bytearray()
    for k in reversed(indices):
        tail.append((reg ^ k) & 0xFF)
        reg = (reg >> 8) ^ _TABLE[k]
    return bytes(tail)


def forge(size, crc, seed):
    """size bytes of filler from seed whose CRC-32 is crc."""
    rng = random.Random(seed)
    body = bytes(rng.getrandbits(8) for _ in range(size - 4))
    image = body + forge_tail(body, crc)
    assert zlib.crc32(image) == crc
    return image


def write(path, data):
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def add_zip(path, members, compression=zipfile.ZIP_DEFLATED):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
            info.compress_type = compression
            z.writestr(info, data)


CONFIG = """# NoltINTV grouping rules for the sample collection
[INTV]
(Activision):Activision;rom
(Imagic):Imagic
Baseball*(Mattel):Mattel\\Sports
(Mattel):Mattel
(PD):Public Domain;;N
"""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    col = os.path.join(root, "collection")
    write(os.path.join(root, "prog", "NoltInfo.cfg"), CONFIG.encode())
    # Known images as plain files, in the odd names collections grow.
    write(os.path.join(col, "astro.BIN"), forge(8192, 0xFAB2992C, 1))
    write(os.path.join(col, "pitfall.int"), forge(8192, 0x9C75EFCC, 2))
    write(os.path.join(col, "Baseball (1978).bin"), forge(4096, 0xDAB36628, 3))
    write(os.path.join(col, "tetris.bin"), forge(4096, 0xD43FD410, 4))
    # A companion file that follows its image.
    write(os.path.join(col, "atlantis.bin"), forge(4096, 0x13FF363C, 5))
    write(os.path.join(col, "atlantis.cfg"), b"[mapping]\n$0000 - $1FFF = $5000\n")
    # A second copy of Astrosmash, with other bytes but the same CRC-32:
    # it goes to INTVDupes.
    write(os.path.join(col, "astrosmash copy.bin"), forge(8192, 0xFAB2992C, 9))
    # Images the table does not know.
    write(os.path.join(col, "homebrew.bin"), forge(6000, 0x12345678, 6))
    write(os.path.join(col, "Sub", "demo.int"), forge(3000, 0x0BADF00D, 7))
    # Files the walk passes over or rejects.
    write(os.path.join(col, "readme.txt"), b"not an image\n")
    write(os.path.join(col, "tiny.bin"), b"\0" * 100)
    # Archives: one image each (identified from the directory), several
    # images, an emulator distribution, no image at all, and a broken one.
    add_zip(os.path.join(col, "beam.zip"),
            [("beamrider.bin", forge(8192, 0xEAF650CC, 11))])
    add_zip(os.path.join(col, "Zaxxon.ZIP"),
            [("zaxxon.int", forge(8192, 0x15C65DC5, 12)),
             ("zaxxon.txt", b"Zaxxon notes\n")], zipfile.ZIP_STORED)
    add_zip(os.path.join(col, "pack.zip"),
            [("a.bin", forge(4096, 0x8AD19AB3, 13)),
             ("b.bin", forge(4096, 0x43806375, 14))])
    add_zip(os.path.join(col, "emu.zip"),
            [("emu.exe", b"MZ" + bytes(200)),
             ("dig dug.bin", forge(4096, 0x159AF7F7, 15))])
    add_zip(os.path.join(col, "docs.zip"), [("manual.txt", b"manual\n")])
    write(os.path.join(col, "broken.zip"), b"PK\x03\x04 this archive was cut short")
    print("sample collection written to", col)


if __name__ == "__main__":
    main()
