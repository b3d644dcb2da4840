#!/usr/bin/env bash
# Runs one libFuzzer target from the "fuzz" preset's build.
#   fuzz/run-fuzz.sh TARGET [SECONDS] [JOBS] [BUILD_DIR]
# TARGET is record, number_text or start_file. The working corpus and any crash inputs go to
# $TAONS_FUZZ_WORK/TARGET (default /tmp/taons-fuzz-work); the committed corpus in
# fuzz/corpus/TARGET seeds it and is never written. Copy a crasher there once it is fixed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:?target: record, number_text or start_file}"
seconds="${2:-3600}"
jobs="${3:-4}"
build="${4:-$here/../build/fuzz}"
work="${TAONS_FUZZ_WORK:-/tmp/taons-fuzz-work}/$target"

if [ ! -x "$build/fuzz/fuzz_$target" ]; then
  cmake --preset fuzz -B "$build" >/dev/null
  cmake --build "$build" --target "fuzz_$target"
fi
mkdir -p "$work/corpus" "$work/artifacts"
case "$target" in
  record) max_len=2048 ;;
  start_file) max_len=512 ;;
  *) max_len=128 ;;
esac
export LSAN_OPTIONS="suppressions=$here/../tests/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen
# Paths are absolute: the start file target works in a folder of its own.
exec "$build/fuzz/fuzz_$target" -fork="$jobs" -ignore_crashes=1 -max_total_time="$seconds" \
  -max_len="$max_len" -artifact_prefix="$work/artifacts/" "$work/corpus" "$here/corpus/$target"
