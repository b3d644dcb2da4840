#!/usr/bin/env bash
# The run archive's costs, run by hand (registered nowhere, since it takes minutes and gigabytes):
#   bench/archive_bench.sh TAONS_CLI [--skip-1e7] [--turns N] [--scale K]
# 1. Peak memory (max RSS, /usr/bin/time) of `run --archive --every 1` of the bound pair for 10^5,
#    10^6 and 10^7 steps, beside the same runs without an archive. Goal: at most 32 MB, flat.
#    The 10^7-step archive holds about 27 GB; --skip-1e7 leaves that row out.
# 2. Speed of the cluster on one thread, archived --every 1 and --every 100 against no archive,
#    the three runs taken in turns (this machine's speed drifts), the ratios' medians. Goals:
#    >= 0.9 and >= 0.98.
# 3. Seek latency in 10^7-step archives of the cluster written --every 100 and --every 1000:
#    to a frame in the middle, to the step before the next frame there and near the end, each
#    the median of five seeks; and the latency of `info` on the same files.
# --scale K makes every run K times shorter (the smoke run: --scale 1000 --turns 1).
# Writes into a temporary folder under $TMPDIR (else /tmp), removed at the end.
set -euo pipefail
cli="${1:?path to taons-cli}"
shift
skip_1e7=0 turns=7 scale=1
while (($#)); do
  case $1 in
    --skip-1e7) skip_1e7=1 ;;
    --turns) turns=${2:?--turns N}; shift ;;
    --scale) scale=${2:?--scale K}; shift ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
  shift
done
here="$(cd "$(dirname "$0")" && pwd)"
examples="$here/../examples"
work="$(mktemp -d "${TMPDIR:-/tmp}/taons-archive-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

now_ns() { date +%s%N; }
median() {
  sort -g | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }

# --- 1. peak memory ---
echo "Peak memory (max RSS) of taons-cli run, the bound pair (bound-pair.dao):"
printf '  %10s  %14s  %20s  %14s  %10s\n' steps "no archive" "archive --every 1" "archive's share" \
  "archive"
peak_kb() {  # peak_kb ARGS...: runs taons-cli ARGS, prints its max RSS in KB
  /usr/bin/time -f %M -o "$work/rss" "$cli" "$@" -q
  cat "$work/rss"
}
for full in 100000 1000000 10000000; do
  steps=$((full / scale))
  if ((full == 10000000)); then
    if ((skip_1e7)); then echo "  (10^7 steps left out: --skip-1e7)"; continue; fi
    free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
    if ((free_kb < 32 * 1024 * 1024 / scale)); then
      echo "  (the longest run left out: $((free_kb / 1024)) MB free under $work," \
           "$((32 * 1024 / scale)) needed)"
      continue
    fi
  fi
  bare=$(peak_kb run "$examples/bound-pair.dao" --steps "$steps" --threads 1 --out "$work/out.dao")
  archived=$(peak_kb run "$examples/bound-pair.dao" --steps "$steps" --threads 1 \
    --archive "$work/mem.h5" --every 1 --out "$work/out.dao")
  size=$(stat -c %s "$work/mem.h5")
  rm -f "$work/mem.h5"
  printf '  %10d  %11.1f MB  %17.1f MB  %11.1f MB  %7.2f GB\n' "$steps" \
    "$(awk -v k="$bare" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$archived" 'BEGIN { print k / 1024 }')" \
    "$(awk -v a="$archived" -v b="$bare" 'BEGIN { print (a - b) / 1024 }')" \
    "$(awk -v s="$size" 'BEGIN { print s / 1e9 }')"
done
echo "  goal: the archived run at most 32 MB, the same at every length"
echo

# --- 2. speed ---
steps=$((100000 / scale))
echo "Speed: the cluster (cluster.dao), $steps steps, --threads 1, whole runs (start-up and the"
echo "archive's closing included), $turns turns of the three runs in rotating order:"
timed() {  # timed KIND: runs one kind of run, prints its wall time in ns
  local extra=()
  case $1 in
    every1) extra=(--archive "$work/speed.h5" --every 1) ;;
    every100) extra=(--archive "$work/speed.h5" --every 100) ;;
  esac
  rm -f "$work/speed.h5"  # an old archive's removal is not the run's cost
  local t0
  t0=$(now_ns)
  "$cli" run "$examples/cluster.dao" --steps "$steps" --threads 1 "${extra[@]}" \
    --out "$work/out.dao" -q
  echo $(( $(now_ns) - t0 ))
}
kinds=(none every1 every100)
: >"$work/r1"
: >"$work/r100"
declare -A t
for ((k = 0; k < turns; k++)); do
  for ((j = 0; j < 3; j++)); do
    kind=${kinds[(j + k) % 3]}
    t[$kind]=$(timed "$kind")
    echo "${t[$kind]}" >>"$work/t-$kind"
  done
  awk -v a="${t[none]}" -v b="${t[every1]}" 'BEGIN { print a / b }' >>"$work/r1"
  awk -v a="${t[none]}" -v b="${t[every100]}" 'BEGIN { print a / b }' >>"$work/r100"
  printf '  turn %d: none %s ms, --every 1 %s ms, --every 100 %s ms\n' "$((k + 1))" \
    "$(ms "${t[none]}")" "$(ms "${t[every1]}")" "$(ms "${t[every100]}")"
done
for kind in none every1 every100; do
  med=$(median <"$work/t-$kind")
  printf '  median %-9s %8s ms, %6.0f steps/s\n' "$kind:" "$(ms "$med")" \
    "$(awk -v n="$steps" -v ns="$med" 'BEGIN { print n / (ns / 1e9) }')"
done
printf '  speed ratio, archived --every 1 / none:   %.3f (median of the turns; goal >= 0.9)\n' \
  "$(median <"$work/r1")"
printf '  speed ratio, archived --every 100 / none: %.3f (median of the turns; goal >= 0.98)\n' \
  "$(median <"$work/r100")"
echo

# --- 3. seek and info ---
steps=$((10000000 / scale))
echo "Seek and info latency in $steps-step archives of the cluster (median of five each):"
for every in 100 1000; do
  run="$work/seek$every.h5"
  t0=$(now_ns)
  "$cli" run "$examples/cluster.dao" --steps "$steps" --archive "$run" --every "$every" -q
  written=$(( $(now_ns) - t0 ))
  printf '  --every %d: %d frames, %.1f MB, written in %.1f s\n' "$every" $((steps / every + 1)) \
    "$(awk -v s="$(stat -c %s "$run")" 'BEGIN { print s / 1e6 }')" \
    "$(awk -v ns="$written" 'BEGIN { print ns / 1e9 }')"
  for target in "$((steps / 2)):a frame in the middle" \
                "$((steps / 2 + every - 1)):the middle, $((every - 1)) steps replayed" \
                "$((steps - 1)):near the end, $((every - 1)) steps replayed"; do
    step=${target%%:*}
    : >"$work/seek"
    for k in 1 2 3 4 5; do
      t0=$(now_ns)
      "$cli" seek "$run" "$step" --out "$work/state.dao"
      echo $(( $(now_ns) - t0 )) >>"$work/seek"
    done
    printf '    seek %-9d %8s ms  (%s)\n' "$step" "$(ms "$(median <"$work/seek")")" "${target#*:}"
  done
  for form in "" --json; do
    : >"$work/info"
    for k in 1 2 3 4 5; do
      t0=$(now_ns)
      "$cli" info "$run" $form >/dev/null
      echo $(( $(now_ns) - t0 )) >>"$work/info"
    done
    printf '    info %-14s %8s ms\n' "$form" "$(ms "$(median <"$work/info")")"
  done
  rm -f "$run"
done
