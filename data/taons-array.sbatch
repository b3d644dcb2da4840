#!/bin/bash
# A Slurm job array of taons-cli batch: each task runs one slice of a folder of configurations.
#   sbatch --array=0-15 taons-array.sbatch SCAN_FOLDER RESULTS_FOLDER STEPS [SLICES]
# The files SCAN_FOLDER/*.dao, in name order, are cut into SLICES slices: slice K holds the files
# K, K+SLICES, K+2*SLICES, ... Task K (its SLURM_ARRAY_TASK_ID) runs slice K on the cores Slurm
# gives it and writes RESULTS_FOLDER/NAME.dao and RESULTS_FOLDER/summary-K-of-SLICES.tsv. So what
# a task runs depends on its id and SLICES alone, never on how the array was written:
#   sbatch --array=0-15 taons-array.sbatch scan results 1000000        slices 0 to 15 of 16
#   sbatch --array=5,9 taons-array.sbatch scan results 1000000 16      slices 5 and 9 again
#   sbatch --array=0-15:2 taons-array.sbatch scan results 1000000 16   the even slices
# Without SLICES the array must be 0-N with every id in it, and SLICES is N+1; any other array
# (a list, a step, ids not from 0 as a re-run of some tasks has) is refused, since the number of
# slices it belongs to cannot be known from it. A results folder holds the summaries of one
# number of slices only.
# Exit codes: 0 done; 1 a file or folder could not be read or written (the scan folder missing or
# not a folder, a .dao entry there a link or not a regular file, no .dao files at all); 2 the
# arguments or the array do not give the slices; 3 a step failed; 128+N ended by signal N (a
# cancelled task), which leaves no summary.
#SBATCH --job-name=taons
#SBATCH --cpus-per-task=8
#SBATCH --output=taons-%A_%a.log
set -euo pipefail
usage="usage: sbatch --array=0-N taons-array.sbatch SCAN_FOLDER RESULTS_FOLDER STEPS [SLICES]"

# A name on one line: control characters shown as \n, \r, \t or \xNN, as taons-cli shows them.
one_line() {
  local LC_ALL=C text=$1 out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      $'\n') out+='\n' ;;
      $'\r') out+='\r' ;;
      $'\t') out+='\t' ;;
      [[:cntrl:]]) printf -v c '\\x%02X' "'$c"; out+=$c ;;
      *) out+=$c ;;
    esac
  done
  printf '%s' "$out"
}
fail() {  # fail CODE MESSAGE...: one line on stderr, then exit CODE
  local code=$1
  shift
  printf 'taons-array.sbatch: %s\n' "$(one_line "$*")" >&2
  exit "$code"
}
whole() { [[ $1 =~ ^[0-9]{1,9}$ ]]; }

[ $# -ge 3 ] && [ $# -le 4 ] || fail 2 "$usage"
scan=$1 results=$2 steps=$3 slices=${4:-}
[ -n "$scan" ] || fail 2 "$usage"
[ -n "$results" ] || fail 2 "$usage"
[[ $steps =~ ^[0-9]{1,18}$ ]] || fail 2 "STEPS needs a whole number, not '$steps'"

# Which slice: the task's id, of SLICES given or read from an array 0-N.
id=${SLURM_ARRAY_TASK_ID:-}
[ -n "$id" ] || fail 2 "not a task of a job array (sbatch --array=0-N)"
whole "$id" || fail 2 "SLURM_ARRAY_TASK_ID is not a task id: '$id'"
id=$((10#$id))
min=${SLURM_ARRAY_TASK_MIN:-} max=${SLURM_ARRAY_TASK_MAX:-}
step=${SLURM_ARRAY_TASK_STEP:-} count=${SLURM_ARRAY_TASK_COUNT:-}
if [ -n "$slices" ]; then
  whole "$slices" && [ $((10#$slices)) -gt 0 ] ||
    fail 2 "SLICES needs a whole number of 1 or more, not '$slices'"
  slices=$((10#$slices))
  # Every task of an array that reaches past the slices refuses, not only the tasks past them.
  top=$id
  if whole "$max" && [ $((10#$max)) -gt "$top" ]; then top=$((10#$max)); fi
  [ "$top" -lt "$slices" ] ||
    fail 2 "the array's task ids reach $top, but $slices slices are numbered 0 to $((slices - 1))"
else
  whole "$min" && whole "$max" && whole "$step" && whole "$count" ||
    fail 2 "Slurm did not say the array's range (SLURM_ARRAY_TASK_MIN, MAX, STEP, COUNT);" \
      "give the number of slices as SLICES"
  if [ $((10#$min)) -ne 0 ] || [ $((10#$step)) -ne 1 ] ||
     [ $((10#$count)) -ne $((10#$max + 1)) ]; then
    fail 2 "the array's $((10#$count)) task ids from $((10#$min)) to $((10#$max))" \
      "are not 0-N with every id, so the slices they belong to cannot be known;" \
      "give their number as SLICES ($usage)"
  fi
  slices=$((10#$count))
fi
slice=$id

# The scan folder (a link to one is followed) and its .dao files: each a regular file of its
# own, in name order in the C locale, the same on every node.
[ -e "$scan" ] || fail 1 "the scan folder $scan does not exist"
[ -d "$scan" ] || fail 1 "the scan folder $scan is not a folder"
# The listing ends with "ok" only when find and sort both ended well (no path is "ok": each
# starts with the folder's name): a wait on the substitution can miss its status under load.
[ -r "$scan" ] && [ -x "$scan" ] ||
  fail 1 "the scan folder $scan could not be read (Permission denied)"
entries=()
mapfile -d '' entries < <(set -o pipefail
                          LC_ALL=C find -H "$scan" -mindepth 1 -maxdepth 1 -name '*.dao' -print0 \
                            2>/dev/null |
                            LC_ALL=C sort -z && printf 'ok\0')
[ ${#entries[@]} -gt 0 ] && [ "${entries[-1]}" = ok ] ||
  fail 1 "the scan folder $scan could not be read"
unset 'entries[-1]'
entries=("${entries[@]}")
for file in "${entries[@]}"; do
  if [ -L "$file" ]; then
    fail 1 "$file is a link; the scan folder's configurations must be files of their own"
  elif [ ! -f "$file" ]; then
    fail 1 "$file is not a regular file"
  fi
done
[ ${#entries[@]} -gt 0 ] || fail 1 "the scan folder $scan holds no .dao files"
mine=()
for k in "${!entries[@]}"; do
  if [ $((k % slices)) -eq "$slice" ]; then mine+=("${entries[$k]}"); fi
done

if [ -e "$results" ] && [ ! -d "$results" ]; then
  fail 1 "the results folder $results is not a folder"
fi
error=$(mkdir -p -- "$results" 2>&1) || fail 1 "$error"
for other in "$results"/summary-*-of-*.tsv; do
  [ -e "$other" ] || [ -L "$other" ] || continue
  case ${other##*/} in
    summary-*-of-"$slices".tsv) ;;
    *) other=${other##*/} held=${other##*-of-}
       fail 2 "$results holds the summaries of ${held%.tsv} slices ($other), not $slices:" \
         "give ${held%.tsv} as SLICES, or use another results folder" ;;
  esac
done

# The summary is written whole or not at all, as taons-cli writes its files: into a hidden file
# beside it, moved over it at the end; a link there is followed, and a stream or device there is
# written straight into.
summary=$results/summary-$slice-of-$slices.tsv
if [ -L "$summary" ]; then
  error=$(realpath -- "$summary" 2>&1) || fail 1 "$summary could not be written (${error##*: })"
  summary=$error
fi
[ ! -d "$summary" ] || fail 1 "$summary could not be written (Is a directory)"
if [ -e "$summary" ] && [ ! -w "$summary" ]; then
  fail 1 "$summary could not be written (Permission denied)"
fi
if [ -e "$summary" ] && [ ! -f "$summary" ]; then
  partial=$summary
  in_place=true
else
  partial=$(dirname -- "$summary")/.$(basename -- "$summary").partial
  in_place=false
fi

# A cancelled task (scancel, a time limit) stops batch, removes the hidden summary and ends by
# its signal. batch runs in the background so the shell takes the signal at once.
batch=
stopped() {
  local signal=$1
  if [ -n "$batch" ]; then
    kill -TERM "$batch" 2>/dev/null || true
    wait "$batch" 2>/dev/null || true
  fi
  [ "$in_place" = true ] || rm -f -- "$partial"
  trap - "$signal"
  kill -"$signal" $$
}
for signal in TERM INT HUP USR1 USR2; do trap "stopped $signal" "$signal"; done

jobs=()
if [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then jobs=(-j "$SLURM_CPUS_PER_TASK"); fi
error=$({ : >"$partial"; } 2>&1) || fail 1 "$partial could not be written (${error##*: })"
status=0
if [ ${#mine[@]} -gt 0 ]; then
  taons-cli batch --quiet "${jobs[@]}" --steps "$steps" --out-dir "$results" -- "${mine[@]}" \
    >"$partial" &
  batch=$!
  wait "$batch" || status=$?
  batch=
fi
# batch's own outcomes keep their summary: 0 done, 1 a file failed, 3 a step failed.
case $status in
  0 | 1 | 3)
    if [ "$in_place" = false ]; then
      if [ -f "$summary" ]; then chmod --reference="$summary" -- "$partial" 2>/dev/null || true; fi
      error=$(mv -f -- "$partial" "$summary" 2>&1) || { rm -f -- "$partial"; fail 1 "$error"; }
    fi
    ;;
  *)
    [ "$in_place" = true ] || rm -f -- "$partial"
    ;;
esac
exit "$status"
