#!/usr/bin/env bash
# Installs what is missing, builds NoltINTV, makes a synthetic sample
# collection in sample/ and runs the tool's main job on it: a dry rename
# that changes nothing, then rename twice, a list, a move, then a scan and an
# audit, showing what the tool prints and the files it leaves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOLT_BUILD_TESTS=OFF >/dev/null
cmake --build build-sample -j "$(nproc)" --target noltintv >/dev/null
rm -rf sample
python3 scripts/make_sample.py sample
cp build-sample/noltintv sample/prog/
mkdir -p sample/home
export HOME="$PWD/sample/home"
cd sample/collection

run() {
  echo
  echo "================ noltintv $* ================"
  # Standard error is folded into the output in the order it was printed.
  ../prog/noltintv "$@" 2>&1 </dev/null
}
show() {
  for f in "$@"; do
    [ -f "$f" ] || continue
    echo "---------------- $f"
    cat "$f"
  done
}

echo "The collection before the first run:"
find . -type f | sort
run rename dirs changes --dry-run
echo "---------------- files after the dry run (nothing changed)"
find . -type f | sort
run rename dirs changes
echo "---------------- files after the first rename"
find . -type f | sort
show INTVLog.txt INTVDupes.txt Nolt_ZIP.txt
echo "---------------- the collection database beside the executable"
od -A d -t x1 ../prog/NoltINTV.db
echo
echo "A new image arrives; the second rename remembers the first run's images"
echo "from NoltINTV.db and adds the new one."
python3 - <<'PY'
import sys
sys.path.insert(0, "../../scripts")
from make_sample import forge, write
write("Frogger.bin", forge(4096, 0xD27495E9, 21))
PY
run rename
show INTVHave.txt
run list
echo "---------------- INTVMiss.txt (first lines)"
head -n 6 INTVMiss.txt
echo "..."
echo
echo "move keeps an image's own name:"
python3 - <<'PY'
import sys
sys.path.insert(0, "../../scripts")
from make_sample import forge, write
write("pong demo.bin", forge(2048, 0xA982E8D5, 22))
PY
run move
find INTVRen -maxdepth 1 -type f | sort
run scand
show INTVScan.txt
run audit
run mess_crcs | head -n 10
