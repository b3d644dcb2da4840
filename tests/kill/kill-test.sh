#!/usr/bin/env bash
# Saves over one configuration file again and again with taons-cli and kills the writer with
# SIGKILL at random moments: the file must always be a whole record, the old one or the new one.
# Then the same for a trajectory export, which streams into its file as the run goes: the CSV
# must always be the old one or the whole new one, and no temporary file may be left. Then both
# again into a target with a second hard link, which is written in place.
#   kill-test.sh TAONS_CLI [TRIALS] [STEPS]
set -euo pipefail
cli="${1:?path to taons-cli}"
trials="${2:-1000}"
steps="${3:-400}"
work="$(mktemp -d "${TMPDIR:-/tmp}/taons-kill-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# One extended value as printf escapes: sign/exponent word and 64-bit significand, little-endian.
ext() {  # ext EXPONENT_WORD SIGNIFICAND (both hexadecimal)
  local m e out="" k
  m=$(printf '%016x' "0x$2")
  e=$(printf '%04x' "0x$1")
  for k in 14 12 10 8 6 4 2 0; do out+="\\x${m:$k:2}"; done
  out+="\\x${e:2:2}\\x${e:0:2}"
  printf '%s' "$out"
}
int_ext() {  # a whole number from 1 to 20
  local n=$1 b=0
  while (( (n >> (b + 1)) > 0 )); do b=$((b + 1)); done
  ext "$(printf '%x' $((0x3fff + b)))" "$(printf '%x' $((n << (63 - b))))"
}
zero=$(ext 0 0)
one=$(ext 3fff 8000000000000000)

# Twenty present taons on the x axis with A = 0: every pair term is computed (so a run takes
# a while) but no force acts, so the run never fails. All move along z at speed uz.
record() {  # record UZ_ESCAPES
  local r="" i
  r+=$(ext 3ff8 a3d70a3d70a3d70a)             # Ann 0.01
  r+=$(ext 3ff9 8000000000000000)             # DT 1/64
  r+='\x00\x00\x00\x00'                       # AnnOn, reserved
  for i in $(seq 20); do r+=$zero; done       # A
  for i in $(seq 20); do r+=$one; done        # B
  for i in $(seq 20); do r+=$(int_ext "$i"); done  # X
  for i in $(seq 40); do r+=$zero; done       # Y, Z
  for i in $(seq 40); do r+=$zero; done       # Ux, Uy
  for i in $(seq 20); do r+=$1; done          # Uz
  for i in $(seq 20); do r+='\x01'; done      # Present
  r+='\x00\x00\x00\x00'
  printf "$r"
}
record "$one" >"$work/a.dao"
record "$(ext 4000 8000000000000000)" >"$work/b.dao"
for f in a b; do
  [ "$(stat -c %s "$work/$f.dao")" -eq 1648 ] || { echo "could not build $f.dao"; exit 1; }
done

# What each writer leaves when it is not killed.
"$cli" run "$work/a.dao" --steps "$steps" --out "$work/after-a.dao" 2>/dev/null
"$cli" run "$work/b.dao" --steps "$steps" --out "$work/after-b.dao" 2>/dev/null
cmp -s "$work/after-a.dao" "$work/after-b.dao" && { echo "the two results do not differ"; exit 1; }

# Runs TRIALS writers of `run SRC --OPTION target.EXT`, alternately from b.dao and a.dao, each
# killed at a random moment spread over a whole run, from start to exit. Counts the targets that
# are neither the old nor the new output (bad), the kills, and the temporary files left (left).
# With INPLACE set the target has a second hard link, so it is written in place.
kill_trials() {  # kill_trials OPTION EXT NOUN [INPLACE]
  local option=$1 ext=$2 noun=$3 inplace=${4:-} out="$work/target.$2" old new src start t k
  local status delay_us n
  start=$(date +%s%N)
  for k in 1 2 3 4 5; do
    "$cli" run "$work/a.dao" --steps "$steps" "--$option" "$work/probe.$ext" 2>/dev/null
  done
  run_us=$(( ($(date +%s%N) - start) / 5000 ))
  window_us=$(( run_us * 12 / 10 + 1000 ))
  rm -f "$out" "$work/link.$ext"
  cp "$work/after-a.$ext" "$out"
  [ -n "$inplace" ] && ln "$out" "$work/link.$ext"
  old="$work/after-a.$ext"
  bad=0 killed=0 finished=0 left=0
  for ((t = 1; t <= trials; t++)); do
    if ((t % 2)); then new="$work/after-b.$ext"; src="$work/b.dao"
    else new="$work/after-a.$ext"; src="$work/a.dao"; fi
    "$cli" run "$src" --steps "$steps" "--$option" "$out" 2>/dev/null &
    pid=$!
    delay_us=$(( (RANDOM * 32768 + RANDOM) % window_us ))
    sleep "$(printf '0.%06d' "$delay_us")"
    kill -KILL "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    if ((status == 137)); then killed=$((killed + 1)); else finished=$((finished + 1)); fi
    if cmp -s "$out" "$new"; then
      old="$new"
    elif ! cmp -s "$out" "$old"; then
      bad=$((bad + 1))
      echo "trial $t: $(stat -c %s "$out") bytes, neither the old nor the new $noun"
      cp "$new" "$out"
      old="$new"
    fi
    n=$(find "$work" -maxdepth 1 -name '.taons-*' | wc -l)
    if ((n > 0)); then
      left=$((left + n))
      find "$work" -maxdepth 1 -name '.taons-*' -delete
    fi
  done
  if [ -n "$inplace" ] && [ "$(stat -c %h "$out")" -ne 2 ]; then
    echo "the in-place target lost its second link"
    bad=$((bad + trials))
  fi
}

kill_trials out dao record
echo "kill test: $trials trials ($killed killed, $finished finished; run ${run_us} us," \
     "kills within ${window_us} us), files not whole: $bad, temporary files left by killed" \
     "writers: $left"
[ "$bad" -eq 0 ] || exit 1

# The streaming export, killed the same way.
"$cli" run "$work/a.dao" --steps "$steps" --csv "$work/after-a.csv" 2>/dev/null
"$cli" run "$work/b.dao" --steps "$steps" --csv "$work/after-b.csv" 2>/dev/null
cmp -s "$work/after-a.csv" "$work/after-b.csv" && { echo "the two exports do not differ"; exit 1; }
kill_trials csv csv export
echo "kill test (streaming export): $trials trials ($killed killed, $finished finished; run" \
     "${run_us} us), exports not whole: $bad, temporary files left: $left"
# The temporary file has a name only between naming it and renaming it over the target (two
# system calls, longer when the disk is busy); a kill that lands there is rare (well under 1 in
# 100), a writer that leaves its temporary files behind leaves one at nearly every kill.
[ "$bad" -eq 0 ] && [ $((left * 100)) -le "$killed" ] || exit 1

# In place (a second hard link): the whole output is kept aside and copied over the target only
# at the end, so a kill before that leaves the old file. A kill during that copy (a few system
# calls at the very end of a run) can leave it part new: the one case that cannot be whole.
for pass in "out dao record" "csv csv export"; do
  set -- $pass
  kill_trials "$1" "$2" "$3" inplace
  echo "kill test (in place, $3): $trials trials ($killed killed, $finished finished), not" \
       "whole: $bad, temporary files left: $left"
  [ $((bad * 100)) -le "$killed" ] && [ "$left" -eq 0 ] || exit 1
done
