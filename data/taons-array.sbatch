#!/bin/bash
# A Slurm job array of taons-cli batch: each task runs its slice of a folder of configurations.
#   sbatch --array=0-15 taons-array.sbatch SCAN_FOLDER RESULTS_FOLDER STEPS
# Task K of N (N tasks in the array, K counted from 0 in the order of the task ids) takes the
# files K, K+N, K+2N, ... of SCAN_FOLDER/*.dao in name order, runs them on the cores Slurm gives
# it and writes RESULTS_FOLDER/NAME.dao and RESULTS_FOLDER/summary-K.tsv. A task's exit code is
# batch's: 0 done, 1 a file could not be read or written, 3 a step failed.
#SBATCH --job-name=taons
#SBATCH --cpus-per-task=8
#SBATCH --output=taons-%A_%a.log
set -euo pipefail
scan=${1:?usage: sbatch --array=0-N taons-array.sbatch SCAN_FOLDER RESULTS_FOLDER STEPS}
results=${2:?usage: sbatch --array=0-N taons-array.sbatch SCAN_FOLDER RESULTS_FOLDER STEPS}
steps=${3:?usage: sbatch --array=0-N taons-array.sbatch SCAN_FOLDER RESULTS_FOLDER STEPS}

# Which slice: the task's place in the array, whatever ids and step the array was given.
id=${SLURM_ARRAY_TASK_ID:?not a task of a job array (sbatch --array)}
first=${SLURM_ARRAY_TASK_MIN:-0}
stride=${SLURM_ARRAY_TASK_STEP:-1}
last=${SLURM_ARRAY_TASK_MAX:-$id}
slice=$(((id - first) / stride))
slices=${SLURM_ARRAY_TASK_COUNT:-$(((last - first) / stride + 1))}

# Name order in the C locale, the same on every node.
mine=()
k=0
while IFS= read -r -d '' file; do
  if [ $((k % slices)) -eq "$slice" ]; then mine+=("$file"); fi
  k=$((k + 1))
done < <(find "$scan" -maxdepth 1 -name '*.dao' -type f -print0 | LC_ALL=C sort -z)

mkdir -p "$results"
if [ ${#mine[@]} -eq 0 ]; then
  : >"$results/summary-$slice.tsv"
  exit 0
fi
# The summary is written whole or not at all, as taons-cli writes its files.
status=0
taons-cli batch --quiet -j "${SLURM_CPUS_PER_TASK:-$(nproc)}" --steps "$steps" \
  --out-dir "$results" -- "${mine[@]}" >"$results/.summary-$slice.tsv" || status=$?
mv -f "$results/.summary-$slice.tsv" "$results/summary-$slice.tsv"
exit "$status"
