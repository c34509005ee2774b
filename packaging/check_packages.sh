#!/usr/bin/env bash
# Checks the packages that scripts/build_packages.sh left in DIST (default
# dist/) as a user meets them:
#
#   - a second build of the tree gives the same bytes (reproducible);
#   - the man page of the .deb lints clean (mandoc and groff);
#   - lintian finds no error and no warning in the .deb, whose Depends
#     name the libraries it links (libgcrypt20 among them);
#   - the tarball, unpacked, runs from its bin/ folder (check_install.sh);
#   - as root: the .deb installs with apt-get, `noltintv` from PATH passes
#     check_install.sh as root and then as an unprivileged user, `man -w`
#     finds the page, bash completes the mode words, and after removing the
#     package nothing of it is left but the conffile (purged at the end);
#   - the Windows zip holds exactly its four files and the empty
#     NoltINTV.db folder, the text files with CR LF line ends, its
#     README.txt names the folder the zip unpacks into, and its NoltINTV.exe
#     runs `scan` under Wine from the unpacked folder with the shipped
#     NoltInfo.cfg, and `list` in two collections that each keep their own
#     database.
#
# Installs the checking tools when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD/packaging
dist=$(cd "${1:-dist}" && pwd)
deb=$(echo "$dist"/noltintv_*.deb)
tgz=$(echo "$dist"/noltintv-*.tar.gz)
zip=$(echo "$dist"/NoltINTV-*-win64.zip)
for f in "$deb" "$tgz" "$zip"; do
  [ -f "$f" ] || { echo "missing package: $f" >&2; exit 1; }
done
bash scripts/install_deps.sh lintian mandoc groff man-db bash-completion \
  dpkg-dev unzip wine binutils-mingw-w64-x86-64 python3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nolt-packages.XXXXXX")
chmod 755 "$scratch"
installed_here=
passed=0
skipped=0
cleanup() {
  if [ -n "$installed_here" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq noltintv >/dev/null || true
  fi
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Unpacks the archive $1 into the scratch folder $2; prints the one folder
# at its top.
unpack() {
  mkdir "$scratch/$2"
  case $1 in
    *.zip) unzip -q "$1" -d "$scratch/$2" ;;
    *) tar -xzf "$1" -C "$scratch/$2" ;;
  esac
  echo "$scratch/$2"/*
}

echo "-- reproducible"
# A second build of the same tree, relinked and packed again under another
# umask, must give the same bytes.
rm -f build-pkg/noltintv build-pkg-windows/NoltINTV.exe
(umask 077 && DIST_DIR=$scratch/again bash scripts/build_packages.sh >/dev/null)
for f in "$deb" "$tgz" "$zip"; do
  cmp "$f" "$scratch/again/$(basename "$f")"
done
echo "a second build gives the same .deb, tarball and zip"
passed=$((passed + 1))

echo "-- man page"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/noltintv.1.gz |
  gzip -dc >"$scratch/noltintv.1"
mandoc -Tlint -W warning "$scratch/noltintv.1"
groff -man -ww -z "$scratch/noltintv.1" 2>"$scratch/groff.log"
if [ -s "$scratch/groff.log" ]; then cat "$scratch/groff.log"; exit 1; fi
echo "mandoc and groff: no warnings"
passed=$((passed + 1))

echo "-- lintian"
# Left: package-contains-empty-directory (info) for the NoltINTV.db folder,
# which is there on purpose; binary-has-unneeded-section (info) for the
# .comment of the C start-up objects; executable-in-usr-lib (experimental),
# since the program folder is where NoltInfo.cfg is looked for.
status=0
lintian --fail-on error,warning --info "$deb" >"$scratch/lintian.log" 2>&1 ||
  status=$?
grep -v '^running with root privileges' "$scratch/lintian.log" || true
[ "$status" -eq 0 ] || exit "$status"
echo "lintian: no errors, no warnings"
passed=$((passed + 1))

echo "-- dependencies"
# dpkg-shlibdeps fills Depends from what the program links; the digests of
# --verify and --dat-out= come from libgcrypt.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libgcrypt20 libexpat1 zlib1g; do
  case ", $depends" in
    *", $lib "* | *", $lib,"* | *", $lib") ;;
    *) echo "the .deb does not depend on $lib: $depends" >&2; exit 1 ;;
  esac
done
echo "Depends: $depends"
passed=$((passed + 1))

echo "-- tarball"
tree=$(unpack "$tgz" tgz)
PATH=$tree/bin:$PATH bash "$here/check_install.sh" "$tree"
passed=$((passed + 1))

echo "-- Debian package"
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "SKIPPED: installing the .deb needs root and apt-get"
  skipped=$((skipped + 1))
elif dpkg-query -W -f='${Status}' noltintv 2>/dev/null | grep -q installed; then
  echo "SKIPPED: noltintv is installed on this machine already; not touched"
  skipped=$((skipped + 1))
else
  cp "$deb" "$scratch/"
  installed_here=yes
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "$scratch/$(basename "$deb")" >/dev/null
  test "$(command -v noltintv)" = /usr/bin/noltintv
  # Root first: had its run left a database in the program folder, the
  # unprivileged user's collections would list root's images.
  echo "as root:"
  bash "$here/check_install.sh" /usr
  if command -v setpriv >/dev/null; then
    echo "then as an unprivileged user (65534):"
    bash "$here/check_install.sh" /usr 65534
  else
    echo "SKIPPED: the unprivileged run needs setpriv (util-linux)"
  fi
  test "$(man -w noltintv)" = /usr/share/man/man1/noltintv.1.gz
  echo "man -w noltintv: /usr/share/man/man1/noltintv.1.gz"
  completions=$(bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader noltintv
    COMP_WORDS=(noltintv ren); COMP_CWORD=1; _noltintv; echo "${COMPREPLY[*]}"')
  test "$completions" = rename
  echo "bash completes 'noltintv ren' to: $completions"

  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq noltintv >/dev/null
  left=()
  while read -r path; do
    path=${path#.}
    path=${path%/}
    [ -e "$path" ] || [ -L "$path" ] || continue
    case "$path" in
      /etc/noltintv/NoltInfo.cfg | /etc/noltintv) ;;
      /usr/lib/noltintv* | /usr/share/doc/noltintv* | */noltintv*) left+=("$path") ;;
    esac
  done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
  if [ ${#left[@]} -gt 0 ]; then
    printf 'left after removal: %s\n' "${left[@]}"
    exit 1
  fi
  test -f /etc/noltintv/NoltInfo.cfg
  echo "after removal only the conffile /etc/noltintv/NoltInfo.cfg is left"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq noltintv >/dev/null
  installed_here=
  test ! -e /etc/noltintv
  echo "after purge nothing is left"
  passed=$((passed + 1))
fi

echo "-- Windows zip"
folder=$(unpack "$zip" zip)
contents=$(cd "$folder" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
test "$contents" = "./LICENSE.txt ./NoltINTV.db ./NoltINTV.exe ./NoltInfo.cfg \
./README.txt "
test -d "$folder/NoltINTV.db"
# README.txt's paths name the folder the zip unpacks into.
grep -qF "\\$(basename "$folder")\\NoltINTV.exe" "$folder/README.txt" ||
  { echo "README.txt does not name the folder $(basename "$folder")" >&2; exit 1; }
for f in LICENSE.txt NoltInfo.cfg README.txt; do
  lines=$(tr -cd '\n' <"$folder/$f" | wc -c)
  crlf=$(grep -c $'\r$' "$folder/$f" || true)
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] ||
    { echo "$f: not every line ends in CR LF" >&2; exit 1; }
done
if x86_64-w64-mingw32-objdump -h "$folder/NoltINTV.exe" | grep -q '\.debug'; then
  echo "NoltINTV.exe is not stripped" >&2
  exit 1
fi
if x86_64-w64-mingw32-objdump -p "$folder/NoltINTV.exe" |
   sed -n 's/^\s*DLL Name: //p' |
   grep -qviE '^(kernel32|msvcrt|user32|advapi32|ws2_32|shell32|ole32)\.dll$'; then
  echo "NoltINTV.exe needs DLLs beyond the system's" >&2
  exit 1
fi
echo "the zip holds $contents(text files CR LF, NoltINTV.exe stripped and"
echo "needing no DLL beyond the system's)"

WINEPREFIX=$scratch/wine
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir "$WINEPREFIX"
(wineserver -p && wine cmd /c exit) </dev/null >/dev/null 2>&1
mkdir "$scratch/collection" "$scratch/second"
python3 - "$PWD/scripts" "$scratch/collection" "$scratch/second" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from make_sample import forge, write
write(sys.argv[2] + "/astro.bin", forge(8192, 0xFAB2992C, 1))
write(sys.argv[2] + "/mine.bin", forge(2048, 0x12345678, 3))
write(sys.argv[3] + "/pitfall.bin", forge(8192, 0x9C75EFCC, 2))
PY
(cd "$scratch/collection" && wine "$folder/NoltINTV.exe" scan \
  </dev/null >"$scratch/wine.out" 2>&1)
if grep -q 'Using Defaults' "$scratch/wine.out"; then
  cat "$scratch/wine.out"
  echo "NoltINTV.exe did not find the shipped NoltInfo.cfg" >&2
  exit 1
fi
expected=$'"12345678 mine",\r\n"fab2992c astro",\r'
listing=$(sort "$scratch/collection/INTVScan.txt")
if [ "$listing" != "$expected" ]; then
  cat "$scratch/wine.out"
  diff <(echo "$expected") <(echo "$listing") || true
  exit 1
fi
echo "NoltINTV.exe scan under Wine: INTVScan.txt as expected, NoltInfo.cfg read"
# A second, new collection must not see the first one's images: each keeps
# its own NoltINTV.db, and the one in the program folder stays an empty
# folder.
(cd "$scratch/collection" && wine "$folder/NoltINTV.exe" list \
  </dev/null >"$scratch/wine.out" 2>&1)
(cd "$scratch/second" && wine "$folder/NoltINTV.exe" list \
  </dev/null >>"$scratch/wine.out" 2>&1)
if [ ! -f "$scratch/collection/NoltINTV.db" ] ||
   [ ! -f "$scratch/second/NoltINTV.db" ] ||
   grep -q Astrosmash "$scratch/second/INTVHave.txt" ||
   ! grep -q Pitfall "$scratch/second/INTVHave.txt" ||
   ! grep -q Astrosmash "$scratch/collection/INTVHave.txt" ||
   [ -n "$(ls -A "$folder/NoltINTV.db")" ]; then
  cat "$scratch/wine.out"
  echo "the collections do not keep a database each" >&2
  exit 1
fi
echo "NoltINTV.exe list under Wine: each collection keeps its own NoltINTV.db"
passed=$((passed + 1))
echo "packages: $passed passed, 0 failed, $skipped skipped"
