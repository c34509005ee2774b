#!/usr/bin/env python3
"""Checks that the documents tell the truth about the tool.

  docs_test.py recipes SOURCE_DIR TOOL   runs each README recipe as it stands
  docs_test.py links SOURCE_DIR TOOL     every relative link resolves
  docs_test.py options SOURCE_DIR TOOL   man page, --help and manual agree

A recipe is a fenced block after a line `<!-- recipe: NAME -->`. It runs
with bash -e in a scratch HOME that holds a forged collection in ~/intv and
a forged No-Intro DAT beside it; `noltintv` on PATH is a copy of TOOL in a
program folder of its own, and the emulators are stand-ins that check the
files their command line names. Where Debian's mame is installed, the
stand-in named `mame` hands MAME's own lines to it instead, so that MAME
judges the recipe as written: it verifies the machine and the cartridge a
start names, and the start runs for a second without window or sound and
must find every file. The recipes that take MAME's software list
are skipped where Debian's mame-data is not installed; then the collection
also holds each cartridge a recipe starts (`-cart ITEM`), forged from the
list's segments.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

# Examples of mistyped options that the documents show on purpose.
NOT_OPTIONS = {"--dry-rn"}

MAME_HASH = "/usr/share/games/mame/hash"
MAME_LIST = MAME_HASH + "/intv.xml"


def find_mame():
    """Debian's mame, or None; /usr/games may be missing from PATH."""
    for candidate in ("/usr/games/mame", "/usr/bin/mame"):
        if os.access(candidate, os.X_OK):
            return candidate
    return shutil.which("mame")

# The collection every recipe starts from: two known games, the console's
# Executive and Graphics ROMs, and an image no table knows.
IMAGES = [
    ("astro.bin", 8192, 0xFAB2992C),
    ("beam.bin", 8192, 0xEAF650CC),
    ("exec.bin", 8192, 0xCBCE86F7),
    ("grom.bin", 2048, 0x683A4158),
    ("mine.bin", 2048, 0x12345678),
]

NO_INTRO_DAT = """<?xml version="1.0"?>
<datafile>
  <header>
    <name>Mattel - Intellivision</name>
    <version>20260801-000000</version>
  </header>
  <game name="Astrosmash (USA, Europe)">
    <description>Astrosmash (USA, Europe)</description>
    <rom name="Astrosmash (USA, Europe).int" size="8192" crc="fab2992c"/>
  </game>
  <game name="Frogger (USA)">
    <description>Frogger (USA)</description>
    <rom name="Frogger (USA).int" size="4096" crc="d27495e9"/>
  </game>
</datafile>
"""

# The stand-in emulators: each checks that what its command line names is
# there (a folder, a file, a set of system ROMs) and logs the call. With
# NOLT_REAL_MAME set, `mame` runs that MAME on the same command line, with
# no ini file, Debian's hash folder, SDL's dummy drivers and a HOME and
# working folder of its own: its status must be 0, and it must find every
# file. A start first has MAME verify the machine and the cartridge on its
# rom path, then runs for one second without video, sound or mouse.
EMULATOR = r"""#!/usr/bin/env python3
import os, subprocess, sys
name = os.path.basename(sys.argv[0])
args = sys.argv[1:]
def fail(why):
    sys.exit(name + ": " + why)
def log_call():
    with open(os.path.join(os.environ["HOME"], "emulators.log"), "a") as log:
        log.write(name + " " + " ".join(args) + "\n")
real = os.environ.get("NOLT_REAL_MAME")
def judge(arguments):
    home = os.environ["NOLT_MAME_HOME"]
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy")
    done = subprocess.run([real, "-noreadconfig", "-hashpath",
                           os.environ["NOLT_MAME_HASH"]] + arguments, cwd=home,
                          env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    said = done.stdout + done.stderr
    if done.returncode != 0 or "NOT FOUND" in said:
        fail("MAME ended with status %d on %s:\n%s"
             % (done.returncode, " ".join(arguments), said))
    return said
if name == "mame" and real:
    judged = list(args)
    for i, arg in enumerate(judged[:-1]):
        if arg in ("-rompath", "-cart") and os.path.exists(judged[i + 1]):
            judged[i + 1] = os.path.abspath(judged[i + 1])
    if "-verifysoftlist" in args:
        if " is good" not in judge(judged):
            fail("MAME calls no item good")
    elif "-verifyroms" in args:
        judge(judged)
    else:
        # Before the start, MAME checks the rom path the start names: the
        # machine's set and the cartridge's item must both be good.
        machine = judged[0]
        rom_path = ["-rompath", judged[judged.index("-rompath") + 1]]
        good = {"-verifyroms": "romset %s is good" % machine,
                "-verifysoftlist": "romset %s:%s is good"
                                   % (machine, judged[judged.index("-cart") + 1])}
        for check, line in good.items():
            said = judge([check, machine] + rom_path)
            if line not in said:
                fail("MAME does not say %r:\n%s" % (line, said))
        judge(judged + ["-video", "none", "-sound", "none", "-nomouse",
                        "-seconds_to_run", "1"])
    log_call()
    sys.exit(0)
def value(option):
    if option not in args or args.index(option) + 1 >= len(args):
        fail("no " + option)
    return args[args.index(option) + 1]
if name == "jzintv":
    rom_path = value("-p")
    for rom in ("exec.bin", "grom.bin"):
        if not os.path.isfile(os.path.join(rom_path, rom)):
            fail(rom_path + " lacks " + rom)
    if not os.path.isfile(args[-1]):
        fail("no game " + args[-1])
elif "-verifysoftlist" in args:
    if value("-verifysoftlist") != "intv":
        fail("not the intv list")
    sets = os.path.join(value("-rompath"), "intv")
    if not os.path.isdir(sets) or not os.listdir(sets):
        fail("no software list set in " + sets)
else:
    rom_path = value("-rompath")
    for rom in ("intv/exec.bin", "stic/ro-3-9503-003.u21"):
        if not os.path.isfile(os.path.join(rom_path, rom)):
            fail(rom_path + " lacks " + rom)
    cart = value("-cart")
    item = os.path.join(rom_path, "intv", cart)
    if args[0] != "intv" or not (
            os.path.isfile(cart) or os.path.isdir(item) and os.listdir(item)):
        fail("no intv game in " + " ".join(args))
log_call()
"""


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def recipes(readme):
    """(name, commands) of each marked fenced block of the README."""
    found = re.findall(r"<!-- recipe: ([\w-]+) -->\n```[a-z]*\n(.*?)```",
                       readme, re.S)
    return found


def item_segments(item):
    """(size, crc) of each rom of the software list's ITEM, in address order."""
    for software in ElementTree.parse(MAME_LIST).getroot().iter("software"):
        if software.get("name") != item:
            continue
        areas = sorted(software.iter("dataarea"),
                       key=lambda area: int(area.get("name"), 16))
        return [(int(rom.get("size"), 0), int(rom.get("crc"), 16))
                for area in areas for rom in area.iter("rom")]
    raise ValueError("the software list has no item " + item)


def make_home(root, source_dir, tool, items):
    sys.path.insert(0, os.path.join(source_dir, "scripts"))
    from make_sample import forge, write

    prog = os.path.join(root, "prog")
    bin_dir = os.path.join(root, "bin")
    home = os.path.join(root, "home")
    for d in (prog, bin_dir, home):
        os.makedirs(d)
    shutil.copy2(tool, os.path.join(prog, "noltintv"))
    shutil.copy2(os.path.join(source_dir, "packaging", "NoltInfo.cfg"), prog)
    os.symlink(os.path.join(prog, "noltintv"), os.path.join(bin_dir, "noltintv"))
    for name in ("jzintv", "mame"):
        path = os.path.join(bin_dir, name)
        with open(path, "w") as f:
            f.write(EMULATOR)
        os.chmod(path, 0o755)
    for seed, (name, size, crc) in enumerate(IMAGES, 1):
        write(os.path.join(home, "intv", name), forge(size, crc, seed))
    for seed, item in enumerate(items, len(IMAGES) + 1):
        image = b"".join(forge(size, crc, seed)
                         for size, crc in item_segments(item))
        write(os.path.join(home, "intv", item + ".bin"), image)
    dat = os.path.join(home, "Mattel - Intellivision (20260801-000000).zip")
    with zipfile.ZipFile(dat, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Mattel - Intellivision (20260801-000000).dat", NO_INTRO_DAT)
    return bin_dir, home


# What each recipe must leave, relative to HOME; and the emulators it calls.
EXPECTED = {
    "sort": (["intv/INTVRen/Mattel/Astrosmash (1981) (Mattel).bin",
              "intv/INTVRen/Activision/BeamRider (1983) (Activision).bin",
              "intv/INTVLog.txt", "intv/INTVHave.txt", "intv/INTVMiss.txt"],
             []),
    "dat": (["intv/INTVRen/Astrosmash (USA, Europe).int", "intv/INTVMiss.dat",
             "intv/beam.bin"],
            []),
    "play": (["intv-roms/intv/exec.bin", "intv-roms/stic/ro-3-9503-003.u21",
              "intv-roms/exec.bin", "intv-roms/grom.bin",
              "intv-roms/intv/bnj/bump n jump.50",
              "intv/INTVRen/Mattel/"
              "Bump 'n' Jump (1983) (Mattel Electronics).bin",
              ".config/retroarch/playlists/Mattel - Intellivision.lpl"],
             ["mame"]),
    "mame": (["mame-roms/intv/astrosms/astro smash.50"], ["mame"]),
}


def playlist_faults(name, path):
    """RetroArch finds box art by db_name, whatever the playlist's name."""
    items = json.loads(read(path)).get("items", [])
    wrong = [item.get("label") for item in items
             if item.get("db_name") != "Mattel - Intellivision.lpl"]
    if not items or wrong:
        return ["recipe %s: %s holds %d items, with a wrong db_name: %s"
                % (name, path, len(items), wrong)]
    return []


def run_recipes(source_dir, tool):
    found = recipes(read(os.path.join(source_dir, "README.md")))
    names = [name for name, _ in found]
    failures = []
    if sorted(names) != sorted(EXPECTED):
        failures.append("the README's recipes are %s, the test knows %s"
                        % (names, sorted(EXPECTED)))
    real_mame = find_mame()
    for name, commands in found:
        if MAME_LIST in commands and not os.path.isfile(MAME_LIST):
            print("recipe %s: SKIPPED, %s is not installed" % (name, MAME_LIST))
            continue
        with tempfile.TemporaryDirectory() as root:
            items = re.findall(r"-cart ([\w-]+)\s", commands)
            bin_dir, home = make_home(root, source_dir, tool, items)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("XDG_STATE_HOME", "XDG_CONFIG_HOME")}
            env["HOME"] = home
            env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")
            if real_mame and os.path.isfile(MAME_LIST):
                env["NOLT_REAL_MAME"] = real_mame
                env["NOLT_MAME_HASH"] = MAME_HASH
                env["NOLT_MAME_HOME"] = os.path.join(root, "mame-home")
                os.makedirs(env["NOLT_MAME_HOME"])
            done = subprocess.run(["bash", "-e", "-c", commands], cwd=home,
                                  env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True)
            if done.returncode != 0:
                failures.append("recipe %s ended with status %d:\n%s%s"
                                % (name, done.returncode, done.stdout,
                                   done.stderr))
                continue
            files, emulators = EXPECTED.get(name, ([], []))
            for f in files:
                if not os.path.exists(os.path.join(home, f)):
                    failures.append("recipe %s left no %s" % (name, f))
                elif f.endswith(".lpl"):
                    failures += playlist_faults(name, os.path.join(home, f))
            log_path = os.path.join(home, "emulators.log")
            log = read(log_path) if os.path.exists(log_path) else ""
            called = [line.split(" ")[0] for line in log.splitlines()]
            if sorted(called) != sorted(emulators):
                failures.append("recipe %s called %s, not %s"
                                % (name, called, emulators))
        judge = "NOLT_REAL_MAME" in env and "mame" in emulators
        print("recipe %s: ran%s" % (name, " with Debian's MAME" if judge else ""))
    return failures


def slug(heading):
    """The anchor a Markdown renderer gives a heading."""
    text = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip())
    text = re.sub(r"[^\w\- ]", "", text.lower())
    return text.replace(" ", "-")


def anchors(markdown):
    seen = {}
    result = set()
    in_fence = False
    for line in markdown.splitlines():
        if line.startswith("```"):
            in_fence = not in_fence
        if in_fence or not re.match(r"#{1,6} ", line):
            continue
        base = slug(line.lstrip("#"))
        n = seen.get(base, 0)
        seen[base] = n + 1
        result.add(base if n == 0 else "%s-%d" % (base, n))
    return result


def documents(source_dir):
    docs = ["README.md", "bench/README.md"]
    docs += sorted("docs/" + f for f in os.listdir(os.path.join(source_dir, "docs"))
                   if f.endswith(".md"))
    return docs


def run_links(source_dir, tool):
    failures = []
    mentions_man = mentions_help = False
    for doc in documents(source_dir):
        path = os.path.join(source_dir, doc)
        text = read(path)
        mentions_man |= "man noltintv" in text
        mentions_help |= "--help" in text
        prose = re.sub(r"```.*?```", "", text, flags=re.S)
        for target in re.findall(r"\]\(([^)\s]+)\)", prose):
            if re.match(r"[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            target_path = (os.path.normpath(os.path.join(os.path.dirname(path),
                                                         file_part))
                           if file_part else path)
            if not os.path.exists(target_path):
                failures.append("%s: %s does not exist" % (doc, target))
            elif anchor and target_path.endswith(".md"):
                if anchor not in anchors(read(target_path)):
                    failures.append("%s: %s names no heading" % (doc, target))
    if mentions_man and not os.path.isfile(
            os.path.join(source_dir, "packaging", "noltintv.1")):
        failures.append("the documents send readers to man noltintv, "
                        "but packaging/noltintv.1 is missing")
    if mentions_help:
        done = subprocess.run([tool, "--help"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0 or "--help" not in done.stdout:
            failures.append("the documents name --help, but it ended with "
                            "status %d" % done.returncode)
    return failures


def option_names(text):
    text = re.sub(r"\]\([^)]*\)", "]", text)  # link targets are no text
    return set(re.findall(r"--[a-z][a-z0-9]*(?:-[a-z0-9]+)*", text)) - NOT_OPTIONS


def run_options(source_dir, tool):
    man = read(os.path.join(source_dir, "packaging", "noltintv.1"))
    man = man.replace("\\-", "-").replace("\\(em", "")
    done = subprocess.run([tool, "--help"], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    manual = read(os.path.join(source_dir, "docs", "manual.md"))
    sets = {"the man page": option_names(man),
            "--help": option_names(done.stdout),
            "docs/manual.md": option_names(manual)}
    every = set().union(*sets.values())
    failures = []
    for where, names in sets.items():
        missing = sorted(every - names)
        if missing:
            failures.append("%s does not name %s" % (where, ", ".join(missing)))
    return failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    check, source_dir, tool = sys.argv[1:]
    failures = {"recipes": run_recipes, "links": run_links,
                "options": run_options}[check](source_dir, tool)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
