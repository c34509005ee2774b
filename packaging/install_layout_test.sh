#!/usr/bin/env bash
# Test of `cmake --install`: installs the build into a scratch prefix,
# compares the installed tree with the layout the README describes, runs the
# installed tool through check_install.sh, and installs again over an edited
# NoltInfo.cfg, which must stay. Usage: install_layout_test.sh BUILD_DIR
# [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nolt-layout.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
prefix=$scratch/usr

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log"

layout=$(cd "$prefix" && find . -mindepth 1 \( -type d -empty -o ! -type d \) \
  -printf '%y %p %l\n' | sort)
expected='d ./lib/noltintv/NoltINTV.db 
f ./lib/noltintv/NoltInfo.cfg 
f ./lib/noltintv/noltintv 
f ./share/bash-completion/completions/noltintv 
f ./share/doc/noltintv/CHANGELOG.md 
f ./share/doc/noltintv/LICENSE 
f ./share/doc/noltintv/user-guide.md 
f ./share/man/man1/noltintv.1.gz 
l ./bin/noltintv ../lib/noltintv/noltintv'
if [ "$layout" != "$expected" ]; then
  echo "install layout differs:"
  diff <(echo "$expected") <(echo "$layout") || true
  exit 1
fi
cmp "$here/NoltInfo.cfg" "$prefix/lib/noltintv/NoltInfo.cfg"

PATH=$prefix/bin:$PATH bash "$here/check_install.sh" "$prefix"

# A second install keeps the collector's own rules.
echo '# my own rules' >>"$prefix/lib/noltintv/NoltInfo.cfg"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log"
grep -q '^-- Keeping: .*/NoltInfo.cfg$' "$scratch/install.log"
tail -n 1 "$prefix/lib/noltintv/NoltInfo.cfg" | grep -qx '# my own rules'
echo "install layout: 1 passed, 0 failed"
