#!/usr/bin/env python3
"""Writes the made-up DAT files of the benchmark, in Logiqx XML form.

  make_dat.py collection FOLDER OUT   252 entries: the CRC-32 and size of
                                      images of FOLDER (from its INTVScan.txt,
                                      which a scan wrote), the rest made up,
                                      with the No-Intro DAT's long names
  make_dat.py large GAMES OUT         GAMES made-up games with md5 and sha1,
                                      about 300 bytes each, as a large
                                      MAME-style DAT is
  make_dat.py archives FOLDER OUT     one game for the member of each ZIP
                                      archive of FOLDER, with its real size,
                                      CRC-32 and SHA-1 (for list --verify)

Fixed seeds; no real DAT enters the benchmark.
"""

import hashlib
import os
import random
import sys
import zipfile
import zlib
from xml.sax.saxutils import escape

HEADER = (
    '<?xml version="1.0"?>\n'
    '<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" '
    '"http://www.logiqx.com/Dats/datafile.dtd">\n'
    "<datafile>\n\t<header>\n\t\t<name>{name}</name>\n"
    "\t\t<description>{name}</description>\n"
    "\t\t<version>20260801-000000</version>\n\t</header>\n"
)
REGIONS = ["USA", "USA, Europe", "Europe", "World", "Japan"]


def game(name, ext, size, crc, rng, digests):
    rom = f'<rom name="{name}{ext}" size="{size}" crc="{crc:08x}"'
    if digests:
        rom += f' md5="{rng.getrandbits(128):032x}"'
        rom += f' sha1="{rng.getrandbits(160):040x}"'
    return (
        f'\t<game name="{name}">\n\t\t<description>{name}</description>\n'
        f"\t\t{rom}/>\n\t</game>\n"
    )


def title(rng, index):
    words = ["Space", "Battle", "Night", "Super", "Pro", "Tennis", "Castle",
             "Dragon", "Quest", "River", "Thunder", "Chase", "Golf", "Star"]
    region = rng.choice(REGIONS)
    return (f"{' '.join(rng.choice(words) for _ in range(3))} {index} "
            f"&amp; Co's ({region})")


def collection(folder, out):
    rng = random.Random(252)
    images = []
    with open(os.path.join(folder, "INTVScan.txt"), encoding="utf-8") as scan:
        for line in scan:
            crc, name = line[1:9], line[10:].rstrip().rstrip('",')
            for ext in (".bin", ".int", ".BIN", ".Int", ".INT", ".bIN"):
                path = os.path.join(folder, name + ext)
                if os.path.exists(path):
                    images.append((int(crc, 16), os.path.getsize(path)))
                    break
            if len(images) == 200:
                break
    with open(out, "w", encoding="utf-8") as dat:
        dat.write(HEADER.format(name="Mattel - Intellivision"))
        for i in range(252):
            if i < len(images):
                crc, size = images[i]
            else:
                crc, size = rng.getrandbits(32), rng.randrange(222, 416955)
            ext = ".int" if i % 5 else ".bin"
            dat.write(game(title(rng, i), ext, size, crc, rng, True))
        dat.write("</datafile>\n")


def large(games, out):
    rng = random.Random(60000)
    with open(out, "w", encoding="utf-8") as dat:
        dat.write(HEADER.format(name="Large made-up set"))
        for i in range(games):
            dat.write(game(title(rng, i), ".bin", rng.randrange(222, 50177),
                           rng.getrandbits(32), rng, True))
        dat.write("</datafile>\n")


def archives(folder, out):
    seen = set()
    with open(out, "w", encoding="utf-8") as dat:
        dat.write(HEADER.format(name="The benchmark's archives"))
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".zip"):
                continue
            with zipfile.ZipFile(os.path.join(folder, name)) as z:
                member = z.infolist()[0]
                data = z.read(member)
            crc = zlib.crc32(data)
            # The tool takes the first entry of a CRC-32 and size; a second
            # one would be another image to it.
            if (crc, len(data)) in seen:
                continue
            seen.add((crc, len(data)))
            game_name = escape(name[:-4], {'"': "&quot;"})
            dat.write(
                f'\t<game name="{game_name}">\n'
                f"\t\t<description>{game_name}</description>\n"
                f'\t\t<rom name="{game_name}.bin" size="{len(data)}" '
                f'crc="{crc:08x}" sha1="{hashlib.sha1(data).hexdigest()}"/>\n'
                "\t</game>\n")
        dat.write("</datafile>\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "collection":
        collection(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "archives":
        archives(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "large":
        large(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
