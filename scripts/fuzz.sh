#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang and the address
# and undefined-behaviour sanitizers (in build-fuzz/, FUZZ_BUILD_DIR
# overrides) and runs each for the given number of seconds (default 60),
# seeded with the project's fixtures and the kept regression inputs. An
# input that makes a harness fail is copied to tests/fuzz/found/ and the
# script fails; once the fault is mended, move it to the harness's
# regressions/ folder so ctest replays it from then on.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; the harnesses were only replayed by ctest"
  exit 0
fi

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzzers

found="$here/tests/fuzz/found"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
while read -r name seeds; do
  [ -n "$name" ] || continue
  corpus="$work/$name"
  mkdir -p "$corpus"
  existing=()
  for s in $seeds; do
    [ -e "$s" ] && existing+=("$s")
  done
  # Seeds given as files are copied in: libFuzzer takes folders as corpora.
  for s in "${existing[@]}"; do
    if [ -f "$s" ]; then cp "$s" "$corpus/"; elif [ -d "$s" ]; then cp -r "$s"/. "$corpus/" 2>/dev/null || true; fi
  done
  if "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=1048576 \
       -print_final_stats=1 -artifact_prefix="$work/$name-" "$corpus" >"$work/$name.log" 2>&1; then
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" | grep -oE '[0-9]+$' || echo "?")
    echo "fuzz: $name: $runs runs in ${seconds}s, no finding"
  else
    failed=1
    mkdir -p "$found/$name"
    cp "$work/$name"-* "$found/$name/" 2>/dev/null || true
    echo "fuzz: $name FOUND A FAULT (inputs in tests/fuzz/found/$name):"
    grep -E "ERROR|SUMMARY|runtime error" "$work/$name.log" | head -10
  fi
done < "$build/fuzzers.txt"
exit $failed
