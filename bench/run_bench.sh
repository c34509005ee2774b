#!/usr/bin/env bash
# NoltINTV benchmark: times `noltintv scan` and `noltintv list` on a made-up
# collection and prints each figure as a ratio against a reference run on
# the same files in the same run.
#
# A fresh Debian machine needs:
#   apt-get install -y cmake g++ zlib1g-dev libdeflate-dev libexpat1-dev libgcrypt20-dev python3 rhash time unzip zip
# Run as root, the script installs whichever of these is missing itself.
#
# Usage: bench/run_bench.sh [runs]     (runs per timing, default 7)
#
# With NOLT_BENCH_BEFORE=/path/to/an/older/noltintv the scan of the archives
# is also timed with that executable, for the speed-up of a change.
#
# Everything it builds and writes stays in bench/out/: the Release build
# (out/build), the floor program (out/read_floor), the collection
# (out/corpus, kept between runs while its generator is unchanged), the
# made-up DATs (out/collection.xml, out/large.xml, and out/archives.xml
# with the SHA-1 of every archive member) and an empty folder
# (out/empty) for the load of the large one alone, the
# floor programs (out/read_floor, out/inflate_floor), the tool's program
# folder (out/prog) and the table (out/results.txt).

set -euo pipefail
# A point, not a comma, in EPOCHREALTIME and in awk's numbers.
export LC_ALL=C

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(dirname "$BENCH")
OUT=$BENCH/out
RUNS=${1:-7}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
((JOBS > 8)) && JOBS=8

[[ -n ${EPOCHREALTIME:-} ]] || { echo "run_bench: needs bash 5 or later" >&2; exit 1; }

say() { printf '%s\n' "$*" >&2; }
die() { say "run_bench: $*"; exit 1; }

# --- what the run needs --------------------------------------------------

have_header() { [[ -e /usr/include/$1 || -e /usr/local/include/$1 ]] ||
  ls /usr/include/*/"$1" >/dev/null 2>&1; }

missing=()
for pair in cmake:cmake g++:g++ python3:python3 /usr/bin/time:time \
  unzip:unzip rhash:rhash zip:zip; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
done
have_header zlib.h || missing+=(zlib1g-dev)
have_header expat.h || missing+=(libexpat1-dev)
have_header gcrypt.h || missing+=(libgcrypt20-dev)
have_header libdeflate.h || missing+=(libdeflate-dev)
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null 2>&1; then
    say "Installing ${missing[*]}"
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
  else
    say "Missing: ${missing[*]} (rhash, zip and libdeflate-dev are optional)"
  fi
fi
for tool in cmake g++ python3 /usr/bin/time unzip; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is needed"
done
have_header zlib.h || die "zlib1g-dev is needed"
have_header expat.h || die "libexpat1-dev is needed"
have_header gcrypt.h || die "libgcrypt20-dev is needed"
HAVE_RHASH=0
command -v rhash >/dev/null 2>&1 && HAVE_RHASH=1

# --- builds --------------------------------------------------------------

mkdir -p "$OUT"
say "Building noltintv (Release) in $OUT/build"
cmake -S "$ROOT" -B "$OUT/build" -DCMAKE_BUILD_TYPE=Release \
  -DNOLT_BUILD_TESTS=OFF >"$OUT/cmake.log" 2>&1 ||
  { cat "$OUT/cmake.log" >&2; die "cmake failed"; }
cmake --build "$OUT/build" -j"$JOBS" --target noltintv >"$OUT/build.log" 2>&1 ||
  { tail -40 "$OUT/build.log" >&2; die "build failed"; }
CRC_IMPL=$(sed -n 's/.*CRC-32: \([a-z]*\).*/\1/p' "$OUT/cmake.log" | tail -1)
CRC_IMPL=${CRC_IMPL:-unknown}
"${CXX:-g++}" -O2 -std=c++20 -Wall -Wextra -o "$OUT/read_floor" \
  "$BENCH/read_floor.cc" || die "cannot build read_floor"
HAVE_INFLATE_FLOOR=0
if have_header libdeflate.h; then
  "${CXX:-g++}" -O2 -std=c++20 -Wall -Wextra -o "$OUT/inflate_floor" \
    "$BENCH/inflate_floor.cc" -ldeflate -lz || die "cannot build inflate_floor"
  HAVE_INFLATE_FLOOR=1
fi
"${CXX:-g++}" -O2 -std=c++20 -Wall -Wextra -o "$OUT/deflate_floor" \
  "$BENCH/deflate_floor.cc" -lz || die "cannot build deflate_floor"
BEFORE=${NOLT_BENCH_BEFORE:-}
[[ -z $BEFORE || -x $BEFORE ]] || die "NOLT_BENCH_BEFORE is not an executable: $BEFORE"

# --- the collection ------------------------------------------------------

CORPUS=$OUT/corpus
STAMP=$(cat "$BENCH/make_corpus.py" "$ROOT/catalog/known_table.cc" |
  cksum | cut -d' ' -f1)
if [[ ! -f $CORPUS/STAMP || $(cat "$CORPUS/STAMP") != "$STAMP" ]]; then
  say "Writing the collection to $CORPUS"
  rm -rf "$CORPUS"
  python3 "$BENCH/make_corpus.py" "$ROOT" "$CORPUS"
  echo "$STAMP" >"$CORPUS/STAMP"
fi
IMAGES=$CORPUS/images
ARCHIVES=$CORPUS/archives
UNKNOWN=$CORPUS/archives_unknown
MANY=$CORPUS/many

# The plain images of the archives, for rename --zip: taken out once, kept
# beside the collection, and copied afresh before every run that moves them.
PLAIN=$OUT/plain_images
ZIPWORK=$OUT/zip_work
if [[ ! -f $PLAIN/STAMP || $(cat "$PLAIN/STAMP") != "$STAMP" ]]; then
  rm -rf "$PLAIN"
  mkdir -p "$PLAIN"
  python3 - "$ARCHIVES" "$PLAIN" <<'PY'
import os, sys, zipfile
source, target = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(source)):
    if name.endswith(".zip"):
        with zipfile.ZipFile(os.path.join(source, name)) as z:
            member = z.namelist()[0]
            with open(os.path.join(target, name[:-4] + ".bin"), "wb") as f:
                f.write(z.read(member))
PY
  echo "$STAMP" >"$PLAIN/STAMP"
fi
prepare_zip_run() {
  rm -rf "${ZIPWORK:?}"
  cp -r "$PLAIN" "$ZIPWORK"
  rm -f "$ZIPWORK/STAMP"
  # The copy's own writes must not fall into the run's flush.
  sync
}

# The tool runs from a program folder of its own, with HOME inside out/, so
# that its database and any last-resort file stay here.
PROG=$OUT/prog
rm -rf "${PROG:?}" "${OUT:?}/home"
mkdir -p "$PROG" "$OUT/home"
cp "$OUT/build/noltintv" "$PROG/noltintv"
# An older executable runs from a program folder of its own, beside it.
[[ -n $BEFORE ]] && cp "$BEFORE" "$PROG/noltintv_before"
export HOME=$OUT/home
TOOL=$PROG/noltintv
# The same paths quoted for the command texts that time_group evaluates.
Q_TOOL=$(printf '%q' "$TOOL")
Q_BEFORE=$(printf '%q' "$PROG/noltintv_before")
Q_FLOOR=$(printf '%q' "$OUT/read_floor")
Q_IFLOOR=$(printf '%q' "$OUT/inflate_floor")
Q_DFLOOR=$(printf '%q' "$OUT/deflate_floor")

clean_tool_files() {
  rm -f "$PROG"/NoltINTV.db "$PROG"/*.txt "$HOME"/*.txt
  local folder
  for folder in "$IMAGES" "$ARCHIVES" "$UNKNOWN" "$MANY"; do
    rm -f "$folder"/INTV*.txt "$folder"/Nolt_ZIP.txt
  done
}

# --- timing --------------------------------------------------------------

# Runs each command of a group once to warm the caches, then RUNS rounds
# with the commands interleaved (so that a busy moment of the machine hits
# them alike); leaves the best wall time of each in BEST[name].
# Arguments: name=folder:command ... A name with a PREPARE[name] command
# has it run before each of its runs, outside the timed stretch.
declare -A BEST
declare -A PREPARE
time_group() {
  local job name folder cmd round t0 t1 t
  for job in "$@"; do
    name=${job%%=*}; job=${job#*=}; folder=${job%%:*}; cmd=${job#*:}
    clean_tool_files
    [[ -n ${PREPARE[$name]:-} ]] && ${PREPARE[$name]}
    (cd "$folder" && eval "$cmd") >/dev/null 2>&1 || die "$name failed: $cmd"
    BEST[$name]=
  done
  for ((round = 0; round < RUNS; ++round)); do
    for job in "$@"; do
      name=${job%%=*}; job=${job#*=}; folder=${job%%:*}; cmd=${job#*:}
      clean_tool_files
      [[ -n ${PREPARE[$name]:-} ]] && ${PREPARE[$name]}
      # No subshell and no command substitution inside the timed stretch:
      # only the command's own process start counts.
      cd "$folder"
      t0=$EPOCHREALTIME
      eval "$cmd" >/dev/null 2>&1 || true
      t1=$EPOCHREALTIME
      cd "$BENCH"
      t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
      if [[ -z ${BEST[$name]} ]] ||
        awk -v a="$t" -v b="${BEST[$name]}" 'BEGIN { exit !(a < b) }'; then
        BEST[$name]=$t
      fi
    done
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# One line of the results table: figure, value, target, verdict.
row() { printf '%-44s %10s %8s  %s\n' "$@"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.0f ms", a * 1000 }'; }
verdict() { awk -v v="$1" -v lim="$2" -v op="$3" 'BEGIN {
  ok = (op == "<=") ? v <= lim : (op == "<") ? v < lim : v >= lim
  print ok ? "met" : "MISSED" }'; }

peak_kib() {  # folder command... -> peak resident KiB of the command
  local folder=$1; shift
  clean_tool_files
  (cd "$folder" && /usr/bin/time -v "$@" 2>"$OUT/time-v.txt" >/dev/null) ||
    die "time -v failed: $*"
  sed -n 's/.*Maximum resident set size (kbytes): *//p' "$OUT/time-v.txt"
}

# --- sanity: every run sees the same files -------------------------------

read -r floor_count _ image_bytes _ < <("$OUT/read_floor" "$IMAGES")
clean_tool_files
(cd "$IMAGES" && "$TOOL" scan >/dev/null 2>&1)
scan_lines=$(wc -l <"$IMAGES/INTVScan.txt")
[[ $floor_count == "$scan_lines" ]] ||
  die "the floor read $floor_count images, scan listed $scan_lines"
crc_check="not checked (no rhash)"
if ((HAVE_RHASH)); then
  if cmp -s <(cut -c2-9 "$IMAGES/INTVScan.txt" | sort) \
    <(cd "$IMAGES" && rhash --crc32 -r --maxdepth=1 --accept=.bin,.int \
      --simple . | cut -c1-8 | sort); then
    crc_check="agree"
  else
    die "scan and rhash disagree about the CRC-32 of the images"
  fi
fi

# The made-up DATs: 252 entries, 200 of them images of the collection (from
# the scan just made), and a large one of 60,000 games; an empty folder for
# the load alone.
DAT_SMALL=$OUT/collection.xml
DAT_LARGE=$OUT/large.xml
EMPTY=$OUT/empty
python3 "$BENCH/make_dat.py" collection "$IMAGES" "$DAT_SMALL"
python3 "$BENCH/make_dat.py" large 60000 "$DAT_LARGE"
DAT_SHA1=$OUT/archives.xml
python3 "$BENCH/make_dat.py" archives "$ARCHIVES" "$DAT_SHA1"
Q_DAT_SHA1=$(printf '%q' "$DAT_SHA1")
mkdir -p "$EMPTY"
Q_DAT_SMALL=$(printf '%q' "$DAT_SMALL")
Q_DAT_LARGE=$(printf '%q' "$DAT_LARGE")
dat_mib=$(awk -v b="$(wc -c <"$DAT_LARGE")" 'BEGIN { printf "%.1f", b / 1048576 }')

if ((HAVE_INFLATE_FLOOR)); then
  read -r inflate_count _ < <("$OUT/inflate_floor" "$ARCHIVES")
  clean_tool_files
  (cd "$ARCHIVES" && "$TOOL" scan >/dev/null 2>&1)
  zip_lines=$(wc -l <"$ARCHIVES/INTVScan.txt")
  [[ $inflate_count == "$zip_lines" ]] ||
    die "the inflate floor unpacked $inflate_count members, scan listed $zip_lines"
fi

# --- the figures ---------------------------------------------------------

say "Timing scan ($RUNS rounds)"
scan_group=("floor=$IMAGES:$Q_FLOOR ." "scan=$IMAGES:$Q_TOOL scan"
  "scan_dat=$IMAGES:$Q_TOOL scan --dat=$Q_DAT_SMALL")
((HAVE_RHASH)) && scan_group+=(
  "rhash=$IMAGES:rhash --crc32 -r --maxdepth=1 --accept=.bin,.int --simple .")
time_group "${scan_group[@]}"
scan_kib=$(peak_kib "$IMAGES" "$TOOL" scan)
many_kib=$(peak_kib "$MANY" "$TOOL" scan)
many_entries=$(find "$MANY" -mindepth 1 -maxdepth 1 | wc -l)
list_kib=$(peak_kib "$ARCHIVES" "$TOOL" list)
zip_kib=$(peak_kib "$ARCHIVES" "$TOOL" scan)

if ((HAVE_INFLATE_FLOOR)); then
  say "Timing scan of the archives ($RUNS rounds)"
  zip_group=("inflate_floor=$ARCHIVES:$Q_IFLOOR ."
    "zlib_floor=$ARCHIVES:$Q_IFLOOR --zlib ." "scan_zip=$ARCHIVES:$Q_TOOL scan"
    "list_verify=$ARCHIVES:$Q_TOOL list --verify"
    "list_verify_sha1=$ARCHIVES:$Q_TOOL list --verify --dat=$Q_DAT_SHA1")
  [[ -n $BEFORE ]] && zip_group+=("scan_zip_before=$ARCHIVES:$Q_BEFORE scan")
  time_group "${zip_group[@]}"
fi

say "Timing the load of a DAT of 60,000 games ($RUNS rounds)"
time_group "empty=$EMPTY:$Q_TOOL scan" \
  "empty_dat=$EMPTY:$Q_TOOL scan --dat=$Q_DAT_LARGE"
empty_kib=$(peak_kib "$EMPTY" "$TOOL" scan)
empty_dat_kib=$(peak_kib "$EMPTY" "$TOOL" scan "--dat=$DAT_LARGE")

# MAME's software list (Debian's mame-data), against the 252-entry DAT.
SOFTWARE_LIST=/usr/share/games/mame/hash/intv.xml
HAVE_SOFTWARE_LIST=0
[[ -r $SOFTWARE_LIST ]] && HAVE_SOFTWARE_LIST=1
if ((HAVE_SOFTWARE_LIST)); then
  say "Timing the load of MAME's software list ($RUNS rounds)"
  time_group "empty_small=$EMPTY:$Q_TOOL scan --dat=$Q_DAT_SMALL" \
    "empty_list=$EMPTY:$Q_TOOL scan --dat=$SOFTWARE_LIST"
fi

say "Timing rename --zip of 2,000 plain images ($RUNS rounds)"
read -r deflate_count _ < <("$OUT/deflate_floor" "$PLAIN")
PREPARE[rename_zip]=prepare_zip_run
prepare_zip_run
(cd "$ZIPWORK" && "$TOOL" rename --zip nodb >/dev/null 2>&1) || true
# Copies beyond the first go to INTVDupes, under numbered names (.zi0 ...).
zipped=$(find "$ZIPWORK/INTVRen" "$ZIPWORK/INTVDupes" -type f | wc -l)
[[ $deflate_count == "$zipped" ]] ||
  die "the deflate floor deflated $deflate_count images, rename --zip wrote $zipped archives"
time_group "deflate_floor=$PLAIN:$Q_DFLOOR ." \
  "rename_zip=$ZIPWORK:$Q_TOOL rename --zip nodb"
rm -rf "${ZIPWORK:?}"

say "Timing list ($RUNS rounds)"
list_group=("list=$ARCHIVES:$Q_TOOL list" "unzip_v=$ARCHIVES:unzip -v '*.zip'"
  "unzip_p=$ARCHIVES:unzip -p '*.zip'" "list_unknown=$UNKNOWN:$Q_TOOL list")
[[ -n $BEFORE ]] && list_group+=("list_before=$ARCHIVES:$Q_BEFORE list")
time_group "${list_group[@]}"
clean_tool_files

rhash_time=skipped
((HAVE_RHASH)) && rhash_time=$(ms "${BEST[rhash]}")
r_floor=$(ratio "${BEST[scan]}" "${BEST[floor]}")
r_unzip_v=$(ratio "${BEST[list]}" "${BEST[unzip_v]}")
r_unzip_p=$(ratio "${BEST[unzip_p]}" "${BEST[list]}")
{
  echo "NoltINTV benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m)," \
    "$(nproc) CPUs, CRC-32 from $CRC_IMPL, best of $RUNS warm runs"
  echo "images: $floor_count of 222..50,176 bytes" \
    "($((image_bytes / 1048576)) MiB read); archives: 2,000 + 2,000;" \
    "a folder of $many_entries entries for memory"
  row "figure" "value" "target" "verdict"
  row "scan / floor (open+read+close only)" \
    "${r_floor}x" "<= 1.2x" "$(verdict "$r_floor" 1.2 '<=')"
  if ((HAVE_RHASH)); then
    r_rhash=$(ratio "${BEST[scan]}" "${BEST[rhash]}")
    row "scan / rhash --crc32 -r" "${r_rhash}x" \
      "< 1x" "$(verdict "$r_rhash" 1 '<')"
  else
    row "scan / rhash --crc32 -r" "-" "< 1x" \
      "skipped (rhash not installed)"
  fi
  r_dat=$(ratio "${BEST[scan_dat]}" "${BEST[scan]}")
  row "scan with a 252-entry DAT / scan" \
    "${r_dat}x" "<= 1.05x" "$(verdict "$r_dat" 1.05 '<=')"
  load_s=$(awk -v a="${BEST[empty_dat]}" -v b="${BEST[empty]}" \
    'BEGIN { printf "%.3f", a - b }')
  row "load of a ${dat_mib} MB DAT of 60,000 games" \
    "$(ms "$load_s")" "<= 300 ms" "$(verdict "$load_s" 0.3 '<=')"
  load_kib=$((empty_dat_kib - empty_kib))
  row "peak memory of that load" \
    "$(mib "$load_kib")" "<= 20 MiB" "$(verdict "$load_kib" 20480 '<=')"
  if ((HAVE_SOFTWARE_LIST)); then
    r_list_load=$(ratio "${BEST[empty_list]}" "${BEST[empty_small]}")
    row "load of MAME's intv.xml / 252-entry DAT" \
      "${r_list_load}x" "<= 1.1x" "$(verdict "$r_list_load" 1.1 '<=')"
  else
    row "load of MAME's intv.xml / 252-entry DAT" \
      "-" "<= 1.1x" "skipped (mame-data not installed)"
  fi
  row "scan peak resident memory" \
    "$(mib "$scan_kib")" "< 10 MiB" \
    "$(verdict "$scan_kib" 10240 '<')"
  row "scan peak resident memory, large folder" \
    "$(mib "$many_kib")" "< 10 MiB" "$(verdict "$many_kib" 10240 '<')"
  if ((HAVE_INFLATE_FLOOR)); then
    r_zip=$(ratio "${BEST[scan_zip]}" "${BEST[inflate_floor]}")
    row "scan (2,000 archives) / libdeflate floor" \
      "${r_zip}x" "<= 1.15x" "$(verdict "$r_zip" 1.15 '<=')"
    r_verify=$(ratio "${BEST[list_verify]}" "${BEST[scan_zip]}")
    row "list --verify (2,000 archives) / scan" \
      "${r_verify}x" "<= 1.1x" "$(verdict "$r_verify" 1.1 '<=')"
    r_sha1=$(ratio "${BEST[list_verify_sha1]}" "${BEST[scan_zip]}")
    row "list --verify, SHA-1 DAT (2,000 archives) / scan" \
      "${r_sha1}x" "<= 1.25x" "$(verdict "$r_sha1" 1.25 '<=')"
    if [[ -n $BEFORE ]]; then
      r_before=$(ratio "${BEST[scan_zip_before]}" "${BEST[scan_zip]}")
      row "scan (2,000 archives): before / now" \
        "${r_before}x" ">= 1.4x" "$(verdict "$r_before" 1.4 '>=')"
    fi
  else
    row "scan (2,000 archives) / libdeflate floor" \
      "-" "<= 1.15x" "skipped (no libdeflate)"
  fi
  row "scan peak resident memory, archives" \
    "$(mib "$zip_kib")" "< 10 MiB" "$(verdict "$zip_kib" 10240 '<')"
  r_zip_write=$(ratio "${BEST[rename_zip]}" "${BEST[deflate_floor]}")
  row "rename --zip (2,000 images) / deflate floor" \
    "${r_zip_write}x" "<= 1.2x" "$(verdict "$r_zip_write" 1.2 '<=')"
  row "list (2,000 archives) / one unzip -v" \
    "${r_unzip_v}x" "<= 1x" "$(verdict "$r_unzip_v" 1 '<=')"
  row "unzip -p of every member / list" \
    "${r_unzip_p}x" ">= 10x" "$(verdict "$r_unzip_p" 10 '>=')"
  if [[ -n $BEFORE ]]; then
    r_list=$(ratio "${BEST[list_before]}" "${BEST[list]}")
    row "list (2,000 archives): before / now" \
      "${r_list}x" ">= 1x" "$(verdict "$r_list" 1 '>=')"
  fi
  echo "times: floor $(ms "${BEST[floor]}"), scan $(ms "${BEST[scan]}")," \
    "rhash $rhash_time;" \
    "list $(ms "${BEST[list]}"), unzip -v $(ms "${BEST[unzip_v]}")," \
    "unzip -p $(ms "${BEST[unzip_p]}");" \
    "deflate floor $(ms "${BEST[deflate_floor]}")," \
    "rename --zip $(ms "${BEST[rename_zip]}")"
  echo "list over 2,000 archives of unknown images (unpacked):" \
    "$(ms "${BEST[list_unknown]}"); list peak resident memory" \
    "$(mib "$list_kib");" \
    "CRC-32 of scan and rhash: $crc_check"
  if ((HAVE_INFLATE_FLOOR)); then
    before_time=
    [[ -n $BEFORE ]] && before_time=", before $(ms "${BEST[scan_zip_before]}")"
    echo "archives: libdeflate floor $(ms "${BEST[inflate_floor]}")," \
      "zlib floor $(ms "${BEST[zlib_floor]}"), scan $(ms "${BEST[scan_zip]}")$before_time," \
      "list --verify $(ms "${BEST[list_verify]}")," \
      "with the SHA-1 DAT $(ms "${BEST[list_verify_sha1]}");" \
      "scan / zlib floor $(ratio "${BEST[scan_zip]}" "${BEST[zlib_floor]}")x"
  fi
} | tee "$OUT/results.txt"
