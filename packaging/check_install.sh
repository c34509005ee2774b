#!/usr/bin/env bash
# Checks an installed NoltINTV as a collector meets it: `noltintv` from PATH,
# started in a scratch collection of forged images (no real cartridge
# content). Usage:
#
#   check_install.sh PREFIX [USER]
#
# PREFIX is the install prefix (/usr for the Debian package). With USER (a
# user number; needs root and setpriv) the tool runs as that user, so that
# the program folder is not the user's to write. Checks that the installed
# NoltInfo.cfg is found, that `rename dirs changes` and `list` leave the
# expected folders, lists and database in the collection's own folder, that
# nothing is written below PREFIX or in HOME, that a second collection never
# sees the first one's images, and that the MESS export starts with its own
# first line. Prints "N passed, N failed" and exits non-zero on a failure.
set -uo pipefail
prefix=$1
user=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
noltintv=$(command -v noltintv) || { echo "noltintv is not on PATH" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nolt-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -p "$scratch/home" "$scratch/a" "$scratch/b"
python3 - "$here/../scripts" "$scratch" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from make_sample import forge, write
root = sys.argv[2]
write(root + "/a/astro.BIN", forge(8192, 0xFAB2992C, 1))   # Astrosmash, Mattel
write(root + "/a/tris.bin", forge(4096, 0xD7C78754, 2))    # 4-TRIS, PD
write(root + "/a/mine.int", forge(2048, 0x12345678, 3))    # not in the table
write(root + "/b/beam.bin", forge(8192, 0xF8EF3E5A, 4))    # Space Cadet
PY

run=()
if [ -n "$user" ]; then
  chown -R "$user:$user" "$scratch/home" "$scratch/a" "$scratch/b"
  run=(setpriv --reuid="$user" --regid="$user" --clear-groups)
fi
# Runs noltintv with the given words in folder $1; output in $scratch/out.
tool() {
  local folder=$1
  shift
  (cd "$folder" && HOME=$scratch/home "${run[@]}" "$noltintv" "$@" \
    </dev/null >"$scratch/out" 2>&1)
}

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}
same_text() { diff -u <(printf '%s' "$2") "$1"; }

marker=$scratch/marker
touch "$marker"
sleep 1

tool "$scratch/a" rename dirs changes
check "the installed NoltInfo.cfg is read" \
  bash -c "! grep -q 'Using Defaults' '$scratch/out' &&
           grep -q '^Creating Mattel/' '$scratch/out'"
check "images renamed into the group folders" \
  test -f "$scratch/a/INTVRen/Mattel/Astrosmash (1981) (Mattel).bin" -a \
  -f "$scratch/a/INTVRen/Public Domain/4-TRIS (2000) (PD).bin" -a \
  -f "$scratch/a/mine.int"
check "change log" same_text "$scratch/a/INTVLog.txt" \
  'N: "Astrosmash (1981) (Mattel)"  O: "astro"
N: "4-TRIS (2000) (PD)"  O: "tris"
'
check "database in the collection's folder" same_text \
  <(od -An -tx1 "$scratch/a/NoltINTV.db" | tr -s ' \n' ' ') \
  ' 4e 4f 4c 54 00 00 00 14 d7 c7 87 54 fa b2 99 2c '

tool "$scratch/a" list
check "have list after list" same_text "$scratch/a/INTVHave.txt" \
  ' You have 2 of 174 known Mattel Intellivision ROMS

4-TRIS (2000) (PD)
Astrosmash (1981) (Mattel)
'

tool "$scratch/b" list
check "a second collection sees only its own images" same_text \
  "$scratch/b/INTVHave.txt" \
  ' You have 1 of 174 known Mattel Intellivision ROMS

Space Cadet (1982)
'
check "second database in its own folder" test -f "$scratch/b/NoltINTV.db"

(cd "$scratch/b" && HOME=$scratch/home "${run[@]}" "$noltintv" mess_crcs \
  </dev/null 2>/dev/null | head -n 1 >"$scratch/out")
check "the MESS export starts with its own first line" \
  bash -c "! grep -q 'Cannot open' '$scratch/out' && test -s '$scratch/out'"

check "nothing written below $prefix" \
  bash -c "test -z \"\$(find '$prefix' -xdev -newer '$marker' 2>/dev/null |
                       grep -v '^$scratch')\""
check "nothing written in HOME" \
  bash -c "test -z \"\$(ls -A '$scratch/home')\""
check "the program folder holds no database" \
  test -d "$(dirname "$(readlink -f "$noltintv")")/NoltINTV.db"

echo "install check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
