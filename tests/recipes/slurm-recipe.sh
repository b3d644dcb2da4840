#!/usr/bin/env bash
# The Slurm job array (data/taons-array.sbatch) on a real Slurm of this one machine: munged,
# slurmctld and slurmd started here with their own key, ports, state and logs in a temporary
# folder, and stopped at the end. The README's sbatch line, with the script, folders and steps
# of the test. Then the slicing alone, against SLURM_ARRAY_TASK_ID values as Slurm sets them.
#   slurm-recipe.sh TAONS_CLI SOURCE_DIR
set -euo pipefail
cli=$(realpath "$1")
source_dir=$(realpath "$2")
script=$source_dir/data/taons-array.sbatch
steps=300

work=$(mktemp -d)
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap stop EXIT
mkdir -p "$work/bin" "$work/scan"
ln -s "$cli" "$work/bin/taons-cli"
export PATH=$work/bin:$PATH LC_ALL=C

# 40 configurations: the examples, each a few steps on.
k=0
for example in "$source_dir"/examples/*.dao; do
  for n in 0 1 2 3 4 5; do
    [ "$k" -lt 40 ] || break
    taons-cli run "$example" --steps $((n * 41)) -q --out "$work/scan/$(printf 'f%02d' $k).dao"
    k=$((k + 1))
  done
done
(cd "$work" && taons-cli batch scan/*.dao --steps $steps -q --out-dir expected >expected.tsv) ||
  true

# Every result once, and the summaries put together in task order hold every line once.
check_results() {  # check_results RESULTS_FOLDER TASKS
  local results=$1 tasks=$2 file lost=0
  for file in "$work"/expected/*.dao; do
    cmp -s "$file" "$results/$(basename "$file")" || lost=$((lost + 1))
  done
  local t joined=""
  for t in $(seq 0 $((tasks - 1))); do
    [ -f "$results/summary-$t.tsv" ] || { echo "no summary-$t.tsv in $results"; return 1; }
  done
  for t in $(seq 0 $((tasks - 1))); do cat "$results/summary-$t.tsv"; done | LC_ALL=C sort \
    >"$work/joined.tsv"
  sed "s|^scan/|$work/scan/|" "$work/expected.tsv" | LC_ALL=C sort >"$work/expected-sorted.tsv"
  if [ "$lost" -ne 0 ] || ! cmp -s "$work/joined.tsv" "$work/expected-sorted.tsv"; then
    echo "$results: $lost results lost or wrong"
    diff "$work/expected-sorted.tsv" "$work/joined.tsv" | head -5
    return 1
  fi
}

failed=0
# The slicing, without Slurm: the task ids of arrays as sbatch --array gives them.
for array in "0-3" "0-0" "1-7" "0-8:4" "5-44" "2,4,6"; do
  ids=() first= last= stride=1
  case $array in
    *,*) IFS=, read -ra ids <<<"$array" ;;
    *) range=${array%%:*}; [ "$range" = "$array" ] || stride=${array#*:}
       ids=($(seq "${range%-*}" "$stride" "${range#*-}")) ;;
  esac
  first=${ids[0]} last=${ids[-1]}
  results=$work/sliced-${array//[,:]/_}
  status=0
  for index in "${!ids[@]}"; do
    # A list has no step Slurm could name; it sets the count, as it does for every array.
    SLURM_ARRAY_TASK_ID=${ids[$index]} SLURM_ARRAY_TASK_MIN=$first SLURM_ARRAY_TASK_MAX=$last \
      SLURM_ARRAY_TASK_STEP=$([ "${array#*,}" = "$array" ] && echo "$stride" || echo 2) \
      SLURM_ARRAY_TASK_COUNT=${#ids[@]} SLURM_CPUS_PER_TASK=2 \
      bash "$script" "$work/scan" "$results" $steps >/dev/null 2>&1 || status=$?
  done
  if ! check_results "$results" "${#ids[@]}"; then
    echo "slicing of --array=$array lost results"
    failed=$((failed + 1))
  fi
done
# Each file in exactly one slice: 3 tasks of 40 files make 14, 13 and 13.
counts=$(for t in 0 1 2; do wc -l <"$work/sliced-0-8_4/summary-$t.tsv"; done | tr '\n' ' ')
[ "$counts" = "14 13 13 " ] || { echo "slices of 40 files in 3 tasks: $counts"; failed=$((failed + 1)); }

# The real thing, when this machine can run Slurm's daemons.
if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null ||
   ! command -v munged >/dev/null || [ "$(id -u)" -ne 0 ]; then
  echo "slurm recipe: slicing checked; no Slurm run (slurm-wlm, munge and root are needed)"
  [ "$failed" -eq 0 ]
  exit
fi
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/log" "$work/jobs"
chmod 700 "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
munged -F -f --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
  --log-file="$work/log/munged.log" --pid-file="$work/munge/pid" --seed-file="$work/munge/seed" >"$work/log/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done
# Ports of their own, free now, so no Slurm of the machine nor another run meets this one.
port=$(/usr/bin/python3 -c 'import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(" ".join(str(x.getsockname()[1]) for x in s))')
host=$(hostname -s)
cat >"$work/slurm.conf" <<CONF
ClusterName=taonstest
SlurmctldHost=$host
SlurmctldPort=${port% *}
SlurmdPort=${port#* }
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$host CPUs=$(nproc) RealMemory=1000 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -i >"$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D >"$work/log/slurmd.out" 2>&1 &
pids+=($!)
up=false
for _ in $(seq 300); do
  if sinfo -h -o %t 2>/dev/null | grep -qx idle; then up=true; break; fi
  sleep 0.1
done
if [ "$up" != true ]; then
  echo "Slurm did not start:"
  tail -5 "$work"/log/*.log
  exit 1
fi

# The README's line, with this test's script, folders and steps.
line=$(grep -m1 '^    sbatch --array=' "$source_dir/README.md" | sed 's/^    //')
[ -n "$line" ] || { echo "no sbatch line in the README"; exit 1; }
tasks=$(sed -n 's/.*--array=0-\([0-9]*\) .*/\1/p' <<<"$line")
tasks=$((tasks + 1))
line=${line/\/usr\/share\/doc\/taons\/examples\/taons-array.sbatch/$script}
line=${line/ scan results 1000000/ $work/scan $work/slurm-results $steps}
line="$line --cpus-per-task=2 --wait"
line=${line/sbatch /sbatch --chdir=$work/jobs --cpus-per-task=2 --wait }
line=${line% --cpus-per-task=2 --wait}
# --wait: sbatch returns when every task has ended, with the highest exit code of them.
status=0
(cd "$work/jobs" && eval "$line") >"$work/sbatch.out" 2>&1 || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
  echo "sbatch ended with $status:"
  cat "$work/sbatch.out" "$work"/jobs/*.log 2>/dev/null | head -20
  failed=$((failed + 1))
elif ! check_results "$work/slurm-results" "$tasks"; then
  echo "the Slurm job array lost results"
  failed=$((failed + 1))
fi
echo "slurm recipe: slicing checked, a $tasks-task array run on Slurm; $failed failures"
[ "$failed" -eq 0 ]
