#!/usr/bin/env bash
# The Slurm job array (data/taons-array.sbatch): a table of arrays as sbatch --array writes them
# (ranges, throttles, steps, lists, re-runs by id; with and without the number of slices), the
# scan and results folders it must refuse, a failing file, a cancelled task, and the
# sbatch line of docs/cluster.md. The table runs with the environment Slurm gives a task faked here, some of it
# again as nobody; and where this machine can run Slurm's daemons (munged, slurmctld and slurmd
# started here with their own key, ports, state and logs in a temporary folder, stopped at the
# end), all of it once more on that Slurm, whose tasks must see the environment faked here.
#   slurm-recipe.sh TAONS_CLI SOURCE_DIR
set -euo pipefail
cli=$(realpath "$1")
source_dir=$(realpath "$2")
script=$source_dir/data/taons-array.sbatch
steps=300
export LC_ALL=C

work=$(mktemp -d)
pids=()
stop() {
  local pid
  # A batch that a task failed to stop, found by this test's folder, ends too.
  for pid in $(pgrep -f -- "--out-dir $work/" || true); do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap stop EXIT
# nobody runs some of the tasks: it needs to reach the folder, the script and a taons-cli.
chmod 755 "$work"
mkdir -p "$work/bin" "$work/scan" "$work/jobs" "$work/env"
cp "$cli" "$work/bin/taons-cli"
cp "$script" "$work/taons-array.sbatch"
script=$work/taons-array.sbatch
export PATH=$work/bin:$PATH

# 43 configurations: the examples, each a few steps on, and names a shell must quote; a comment
# file beside them is no configuration.
k=0
for example in "$source_dir"/examples/*.dao; do
  for n in 0 1 2 3 4 5 6; do
    [ "$k" -lt 40 ] || break
    taons-cli run "$example" --steps $((n * 41)) -q --out "$work/scan/$(printf 'f%02d' $k).dao"
    k=$((k + 1))
  done
done
cp "$work/scan/f01.dao" "$work/scan/a b.dao"
cp "$work/scan/f02.dao" "$work/scan/it's.dao"
cp "$work/scan/f03.dao" "$work/scan/new"$'\n'"line.dao"
echo "a comment" >"$work/scan/f00.txt"
taons-cli batch "$work"/scan/*.dao --steps $steps -q --out-dir "$work/expected" \
  >"$work/expected.tsv"
# The files in name order and the summary line of each, as batch printed them in that order.
mapfile -d '' names < <(find "$work/scan" -mindepth 1 -maxdepth 1 -name '*.dao' -print0 | sort -z)
mapfile -t lines <"$work/expected.tsv"
[ "${#names[@]}" -eq 43 ] && [ "${#lines[@]}" -eq 43 ] ||
  { echo "fixture: ${#names[@]} files, ${#lines[@]} summary lines"; exit 1; }

failed=0
problem() { echo "$*"; failed=$((failed + 1)); }

# The task ids of sbatch --array=SPEC, one a line, and the environment Slurm gives each: the
# least and greatest id, their number, and the step of a range (1 for a list, as Slurm says).
array_ids() {
  local spec=${1%\%*} part range stride
  local -a parts
  IFS=, read -ra parts <<<"$spec"
  for part in "${parts[@]}"; do
    range=${part%%:*} stride=1
    [ "$range" = "$part" ] || stride=${part#*:}
    seq "${range%-*}" "$stride" "${range#*-}"
  done | sort -n -u
}
array_env() {  # array_env SPEC ID: the SLURM_ARRAY_TASK_ variables, sorted, one a line
  local spec=${1%\%*} id=$2 stride=1
  local -a ids
  mapfile -t ids < <(array_ids "$spec")
  case $spec in *,*) ;; *:*) stride=${spec#*:} ;; esac
  printf '%s\n' "SLURM_ARRAY_TASK_COUNT=${#ids[@]}" "SLURM_ARRAY_TASK_ID=$id" \
    "SLURM_ARRAY_TASK_MAX=${ids[-1]}" "SLURM_ARRAY_TASK_MIN=${ids[0]}" \
    "SLURM_ARRAY_TASK_STEP=$stride"
}

# One array run. mode faked: each task in turn with the environment above (as nobody when
# AS_NOBODY=1); mode slurm: sbatch on the Slurm started below, through a recorder that keeps
# each task's environment before it runs the script, which must be the faked one. Leaves
# task_status[ID] and task_err[ID] (its stderr file), and sbatch_status: the exit of sbatch
# --wait where SBATCH_WAIT=1, else the highest exit of the tasks.
declare -A task_status task_err
run_array() {  # run_array MODE SPEC ARG...
  local mode=$1 spec=$2 id
  shift 2
  task_status=() task_err=()
  local run=$work/jobs/run-$((++runs))
  mkdir -p "$run"
  if [ "$mode" = faked ]; then
    sbatch_status=0
    local -a as=()
    [ "${AS_NOBODY:-0}" = 1 ] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    for id in $(array_ids "$spec"); do
      local status=0
      # shellcheck disable=SC2046
      env -u SLURM_CPUS_PER_TASK $(array_env "$spec" "$id") SLURM_CPUS_PER_TASK=2 "${as[@]}" \
        bash "$script" "$@" >/dev/null 2>"$run/$id.err" || status=$?
      task_status[$id]=$status task_err[$id]=$run/$id.err
      [ "$status" -le "$sbatch_status" ] || sbatch_status=$status
    done
    return
  fi
  # sbatch --wait looks every few seconds; squeue is asked more often, except where the exit of
  # sbatch --wait is what is checked (SBATCH_WAIT=1).
  local job wait=()
  [ "${SBATCH_WAIT:-0}" = 0 ] || wait=(--wait)
  sbatch_status=0
  job=$(sbatch --parsable "${wait[@]}" --array="$spec" --chdir="$run" --cpus-per-task=2 \
          --output="$run/%a.out" --error="$run/%a.err" "$work/recorder.sbatch" "$@") ||
    sbatch_status=$?
  job=${job%%;*}
  for _ in $(seq 1200); do
    [ -n "$(squeue -h -j "$job" 2>/dev/null)" ] || break
    sleep 0.1
  done
  # Each task's exit: scontrol keeps the ended tasks of a job (MinJobAge) without accounting.
  local line task exit
  while read -r line; do
    task=$(sed -n 's/.* ArrayTaskId=\([0-9]*\) .*/\1/p' <<<" $line ")
    exit=$(sed -n 's/.* ExitCode=\([0-9]*:[0-9]*\) .*/\1/p' <<<" $line ")
    [ -n "$task" ] && [ -n "$exit" ] || continue
    if [ "${exit#*:}" -ne 0 ]; then task_status[$task]=$((128 + ${exit#*:}))
    else task_status[$task]=${exit%:*}; fi
    task_err[$task]=$run/$task.err
  done < <(scontrol -o show job "$job")
  if [ "${SBATCH_WAIT:-0}" = 0 ]; then
    for id in "${!task_status[@]}"; do
      [ "${task_status[$id]}" -le "$sbatch_status" ] || sbatch_status=${task_status[$id]}
    done
  fi
  for id in $(array_ids "$spec"); do
    [ -n "${task_status[$id]:-}" ] || { problem "$mode --array=$spec: no exit of task $id"; continue; }
    local seen
    seen=$(sort "$work/env/$job-$id" 2>/dev/null || true)
    [ "$seen" = "$(array_env "$spec" "$id")" ] ||
      problem "$mode --array=$spec task $id: Slurm gave $(tr '\n' ' ' <<<"$seen")," \
        "the faked environment is $(array_env "$spec" "$id" | tr '\n' ' ')"
  done
}
runs=0

# Every task of the last run ended with CODE, and each that failed said why in one line of the
# script's (taons-cli's lines are its own).
all_ended() {  # all_ended LABEL CODE
  local label=$1 code=$2 id
  for id in "${!task_status[@]}"; do
    [ "${task_status[$id]}" -eq "$code" ] ||
      { problem "$label: task $id ended with ${task_status[$id]}, not $code"; head -3 "${task_err[$id]}"; }
    if [ "$code" -ne 0 ] && [ "$code" -lt 128 ]; then
      [ "$(wc -l <"${task_err[$id]}")" -eq 1 ] && grep -q '^taons-array.sbatch: ' "${task_err[$id]}" ||
        { problem "$label: task $id did not say why in one line:"; head -3 "${task_err[$id]}"; }
    fi
  done
  if [ "$code" -eq 0 ]; then [ "$sbatch_status" -eq 0 ]; else [ "$sbatch_status" -ne 0 ]; fi ||
    problem "$label: the array as a whole ended with $sbatch_status"
}

# A results folder as N slices of which PRESENT (ids) have run: exactly their summaries, each the
# summary lines of its files in order, and exactly their results, each equal to batch's own.
check_folder() {  # check_folder LABEL RESULTS N PRESENT...
  local label=$1 results=$2 n=$3 k i
  shift 3
  local -A present=()
  for i in "$@"; do present[$i]=1; done
  local want=() have=() file
  for i in "$@"; do want+=("summary-$i-of-$n.tsv"); done
  for k in "${!names[@]}"; do
    if [ -n "${present[$((k % n))]:-}" ]; then want+=("${names[$k]##*/}"); fi
  done
  if [ -d "$results" ]; then
    mapfile -d '' have < <(find "$results" -mindepth 1 -maxdepth 1 -printf '%f\0' | sort -z)
  fi
  local wanted listed
  wanted=$(printf '%q\n' "${want[@]}" | sort)
  listed=$( ((${#have[@]})) && printf '%q\n' "${have[@]}" | sort || true)
  if [ "${#want[@]}" -eq 0 ]; then wanted=""; fi
  if [ "$wanted" != "$listed" ]; then
    problem "$label: $results holds other files than its slices' results and summaries:"
    diff <(echo "$wanted") <(echo "$listed") | head -6 || true
    return
  fi
  for i in "$@"; do
    local expected="" line
    for k in "${!lines[@]}"; do
      line=${lines[$k]}
      # The files as named through the scan folder given (a link to it, say).
      [ -z "${SHOWN_SCAN:-}" ] || line=$SHOWN_SCAN/${line#"$work/scan/"}
      [ $((k % n)) -ne "$i" ] || expected+=$line$'\n'
    done
    [ "$(cat "$results/summary-$i-of-$n.tsv"; echo .)" = "$expected." ] ||
      problem "$label: summary-$i-of-$n.tsv is not the summary of slice $i"
  done
  for k in "${!names[@]}"; do
    if [ -n "${present[$((k % n))]:-}" ]; then
      file=${names[$k]##*/}
      cmp -s "$work/expected/$file" "$results/$file" || problem "$label: $file is not batch's result"
    fi
  done
}

# The arrays: FOLDER SPEC SLICES EXPECT. SLICES - is none; EXPECT is "ran" or the exit code of
# every task; "drop" removes the named slices' summaries and results, as failed tasks leave the
# folder. A folder's rows run in order: a re-run by id completes what an earlier run left.
table='
full4    0-3        -   ran
one      0-0        -   ran
throttle 0-7%3      -   ran
list0    0,1,2      -   ran
list     3,5,10     -   2
list     3,5,10     11  ran
rerun    0-15       -   ran
rerun    5,9        16  drop
rerun    5,9        -   2
rerun    5,9        16  ran
rerun    5          -   2
rerun    0          -   2
rerun    3          8   2
rerun    0-15       8   2
single   5          -   2
stepped  0-15:2     -   2
stepped  0-15:2     16  ran
stepped  1-15:2     16  ran
step3    1-7:3      -   2
empty    45,47      50  ran
'
run_table() {  # run_table MODE
  local mode=$1 folder spec slices expect id
  local -A slicing=() done_ids=()
  while read -r folder spec slices expect; do
    [ -n "$folder" ] || continue
    local results=$work/results-$mode/$folder label="$mode --array=$spec (slices $slices)"
    local -a extra=()
    [ "$slices" = - ] || extra=("$slices")
    if [ "$expect" = drop ]; then
      local n=$slices kept=() k
      for id in $(array_ids "$spec"); do
        rm -f "$results/summary-$id-of-$n.tsv"
        for k in "${!names[@]}"; do
          [ $((k % n)) -ne "$id" ] || rm -f "$results/${names[$k]##*/}"
        done
      done
      for id in ${done_ids[$folder]}; do
        grep -qx "$id" < <(array_ids "$spec") || kept+=("$id")
      done
      done_ids[$folder]=${kept[*]}
      continue
    fi
    run_array "$mode" "$spec" "$work/scan" "$results" $steps "${extra[@]}"
    if [ "$expect" = ran ]; then
      all_ended "$label" 0
      if [ "$slices" = - ]; then slicing[$folder]=$(array_ids "$spec" | wc -l)
      else slicing[$folder]=$slices; fi
      done_ids[$folder]=$(printf '%s\n' ${done_ids[$folder]:-} $(array_ids "$spec") | sort -n -u |
                          tr '\n' ' ')
    else
      all_ended "$label" "$expect"
    fi
    # shellcheck disable=SC2086
    check_folder "$label" "$results" "${slicing[$folder]:-1}" ${done_ids[$folder]:-}
  done <<<"$table"
}

# Scan and results folders it must refuse, a link to the scan folder it follows, and a file that
# fails: each a small folder of its own, run as --array=0-1.
setup_cases() {  # setup_cases ROOT: makes ROOT/NAME for each case
  local root=$1
  mkdir -p "$root/link-to-scan" "$root/links/scan" "$root/fifo/scan" "$root/empty/scan" \
    "$root/file/x" "$root/damaged/scan" "$root/results-file" "$root/summary-loop/results"
  ln -s "$work/scan" "$root/link-to-scan/scan"
  ln -s "$work/scan/f04.dao" "$root/links/scan/f04.dao"
  cp "$work/scan/f05.dao" "$root/links/scan/f05.dao"
  cp "$work/scan/f06.dao" "$root/fifo/scan/f06.dao"
  mkfifo "$root/fifo/scan/f07.dao"
  echo "only a comment" >"$root/empty/scan/f00.txt"
  : >"$root/file/scan"
  cp "$work/scan/f08.dao" "$work/scan/f09.dao" "$work/scan/f10.dao" "$root/damaged/scan/"
  head -c 100 "$work/scan/f11.dao" >"$root/damaged/scan/zz-damaged.dao"
  : >"$root/results-file/results"
  local i
  for i in 0 1; do
    ln -s loop-$i "$root/summary-loop/results/summary-$i-of-2.tsv"
    ln -s summary-$i-of-2.tsv "$root/summary-loop/results/loop-$i"
  done
}
# CASE SCAN RESULTS EXPECT MESSAGE: RESULTS - is a new folder; EXPECT as in the table (of every
# task); MESSAGE a part of the one line each failing task says.
cases='
missing       no-such-folder     -                     1  the scan folder .*no-such-folder does not exist
odd-name      ESCAPED            -                     1  the scan folder .*bad\\nname\\x1B does not exist
file          file/scan          -                     1  file/scan is not a folder
links         links/scan         -                     1  links/scan/f04.dao is a link
fifo          fifo/scan          -                     1  fifo/scan/f07.dao is not a regular file
empty         empty/scan         -                     1  empty/scan holds no .dao files
results-file  SCAN               results-file/results  1  results-file/results is not a folder
summary-loop  SCAN               summary-loop/results  1  -of-2.tsv could not be written (Too many levels of symbolic links)
link-to-scan  link-to-scan/scan  -                     ran
'
run_cases() {  # run_cases MODE
  local mode=$1 root=$work/cases-$1 name scan results expect message id
  setup_cases "$root"
  while read -r name scan results expect message; do
    [ -n "$name" ] || continue
    case $scan in
      ESCAPED) scan=$root/bad$'\n'name$'\e' ;;
      SCAN) scan=$work/scan ;;
      *) scan=$root/$scan ;;
    esac
    if [ "$results" = - ]; then results=$root/out-$name; else results=$root/$results; fi
    run_array "$mode" 0-1 "$scan" "$results" $steps
    if [ "$expect" = ran ]; then
      all_ended "$mode $name" 0
      SHOWN_SCAN=$scan check_folder "$mode $name" "$results" 2 0 1
      continue
    fi
    all_ended "$mode $name" "$expect"
    for id in "${!task_err[@]}"; do
      grep -q -- "$message" "${task_err[$id]}" ||
        { problem "$mode $name: task $id did not say '$message':"; head -2 "${task_err[$id]}"; }
    done
    case $name in
      results-file) ;;
      summary-loop)
        [ -z "$(find "$results" -name '*.dao' -o -name '.*')" ] ||
          problem "$mode $name: results or a hidden summary were left" ;;
      *) [ ! -e "$results" ] || problem "$mode $name: the refused tasks made $results" ;;
    esac
  done <<<"$cases"

  # A file batch cannot read: its task ends with 1 and its summary says so, the other is done.
  results=$root/damaged/results
  SBATCH_WAIT=1 run_array "$mode" 0-1 "$root/damaged/scan" "$results" $steps
  [ "${task_status[0]:-}" = 0 ] && [ "${task_status[1]:-}" = 1 ] && [ "$sbatch_status" -ne 0 ] ||
    problem "$mode damaged: tasks ended with ${task_status[0]:-?} and ${task_status[1]:-?}, the array with $sbatch_status"
  [ -f "$results/summary-1-of-2.tsv" ] && [ "$(wc -l <"$results/summary-1-of-2.tsv")" -eq 2 ] &&
    grep -q "^$root/damaged/scan/zz-damaged.dao"$'\t0\t\t'. "$results/summary-1-of-2.tsv" ||
    problem "$mode damaged: summary-1-of-2.tsv does not name the damaged file and its error"
  [ ! -e "$results/zz-damaged.dao" ] && [ -f "$results/f09.dao" ] && [ -f "$results/f10.dao" ] ||
    problem "$mode damaged: the results are not those of the files that ran"

  # A summary written over keeps its mode; a read-only one is written by root only, as every
  # file of the program.
  results=$root/modes/results
  mkdir -p "$results"
  : >"$results/summary-0-of-2.tsv"
  chmod 444 "$results/summary-0-of-2.tsv"
  run_array "$mode" 0 "$work/scan" "$results" $steps 2
  if [ "$(id -u)" -eq 0 ]; then
    all_ended "$mode read-only summary" 0
    [ "$(stat -c %a "$results/summary-0-of-2.tsv")" = 444 ] && [ -s "$results/summary-0-of-2.tsv" ] ||
      problem "$mode read-only summary: now mode $(stat -c %a "$results/summary-0-of-2.tsv"), or empty"
  else
    all_ended "$mode read-only summary" 1
    [ ! -s "$results/summary-0-of-2.tsv" ] || problem "$mode read-only summary: written over"
  fi
}

# A cancelled task: the partial summary is there while batch runs, and gone when the task ended.
cancel_faked() {
  local results=$work/cancel-faked status=0
  mkdir -p "$results"
  SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=0 SLURM_ARRAY_TASK_STEP=1 \
    SLURM_ARRAY_TASK_COUNT=1 bash "$script" "$work/scan" "$results" 1000000000 \
    2>"$work/cancel.err" &
  local task=$!
  for _ in $(seq 300); do [ -e "$results/.summary-0-of-1.tsv.partial" ] && break; sleep 0.05; done
  [ -e "$results/.summary-0-of-1.tsv.partial" ] || problem "faked cancel: no partial summary seen"
  pgrep -f -- "--out-dir $results" >/dev/null || problem "faked cancel: batch was not running"
  kill -TERM "$task"
  wait "$task" || status=$?
  [ "$status" -eq 143 ] || problem "faked cancel: the task ended with $status, not 143"
  [ -z "$(find "$results" -name '*summary*')" ] || problem "faked cancel: a summary was left:" \
    "$(ls -A "$results" | head -3)"
  for _ in $(seq 100); do pgrep -f -- "--out-dir $results" >/dev/null || break; sleep 0.05; done
  ! pgrep -f -- "--out-dir $results" >/dev/null || problem "faked cancel: batch still runs"
}

run_table faked
run_cases faked
cancel_faked
# As nobody: the table's first row, a results folder nobody may not write, and a read-only
# summary nobody may not write over.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  export AS_NOBODY=1
  mkdir -p "$work/nobody/open" "$work/nobody/closed" "$work/nobody/read-only"
  chown nobody:nogroup "$work/nobody/open" "$work/nobody/read-only"
  run_array faked 0-3 "$work/scan" "$work/nobody/open/results" $steps
  all_ended "nobody --array=0-3" 0
  check_folder "nobody --array=0-3" "$work/nobody/open/results" 4 0 1 2 3
  run_array faked 0-1 "$work/scan" "$work/nobody/closed/results" $steps
  all_ended "nobody, closed results folder" 1
  [ ! -e "$work/nobody/closed/results" ] || problem "nobody made a folder it may not make"
  : >"$work/nobody/read-only/summary-0-of-2.tsv"
  chown nobody:nogroup "$work/nobody/read-only/summary-0-of-2.tsv"
  chmod 444 "$work/nobody/read-only/summary-0-of-2.tsv"
  run_array faked 0 "$work/scan" "$work/nobody/read-only" $steps 2
  all_ended "nobody, read-only summary" 1
  grep -q 'summary-0-of-2.tsv could not be written (Permission denied)' "${task_err[0]}" ||
    problem "nobody, read-only summary: $(cat "${task_err[0]}")"
  [ ! -s "$work/nobody/read-only/summary-0-of-2.tsv" ] &&
    [ -z "$(find "$work/nobody/read-only" -name '.*')" ] ||
    problem "nobody, read-only summary: written over, or a hidden summary left"
  # A scan folder nobody may enter but not list: find fails, and the task says so.
  mkdir -p "$work/nobody/unlisted"
  cp "$work/scan/f00.dao" "$work/nobody/unlisted/"
  chmod 311 "$work/nobody/unlisted"
  run_array faked 0 "$work/nobody/unlisted" "$work/nobody/open/unlisted-results" $steps 1
  all_ended "nobody, unreadable scan folder" 1
  grep -q "the scan folder $work/nobody/unlisted could not be read (Permission denied)" \
    "${task_err[0]}" ||
    problem "nobody, unreadable scan folder: $(cat "${task_err[0]}")"
  unset AS_NOBODY
else
  echo "slurm recipe: not root, or no setpriv: the tasks as nobody are not run"
fi

# The real thing, when this machine can run Slurm's daemons.
if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null ||
   ! command -v munged >/dev/null || [ "$(id -u)" -ne 0 ]; then
  echo "slurm recipe: the faked environment checked ($failed failures); no Slurm run" \
    "(slurm-wlm, munge and root are needed)"
  [ "$failed" -eq 0 ]
  exit
fi
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/log"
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
# The scheduler looks for work every second, not every few: the arrays here are many and short.
SchedulerParameters=sched_interval=1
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

# The tasks run the script through a recorder of the environment Slurm gave them.
cat >"$work/recorder.sbatch" <<RECORDER
#!/bin/bash
env | grep '^SLURM_ARRAY_TASK_\(ID\|MIN\|MAX\|STEP\|COUNT\)=' >"$work/env/\$SLURM_ARRAY_JOB_ID-\$SLURM_ARRAY_TASK_ID"
exec bash "$script" "\$@"
RECORDER
run_table slurm
run_cases slurm

# scancel of a running array: both tasks end by the signal and leave no summary.
results=$work/cancel-slurm
job=$(sbatch --parsable --array=0-1 --chdir="$work/jobs" --cpus-per-task=2 \
        --output="$work/jobs/cancel-%a.out" "$script" "$work/scan" "$results" 1000000000)
job=${job%%;*}
for _ in $(seq 600); do
  [ -e "$results/.summary-0-of-2.tsv.partial" ] && [ -e "$results/.summary-1-of-2.tsv.partial" ] &&
    break
  sleep 0.1
done
[ -e "$results/.summary-0-of-2.tsv.partial" ] && [ -e "$results/.summary-1-of-2.tsv.partial" ] ||
  problem "slurm cancel: the tasks did not start"
scancel "$job"
for _ in $(seq 600); do
  [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && ! pgrep -f -- "--out-dir $results" >/dev/null &&
    break
  sleep 0.1
done
[ -z "$(squeue -h -j "$job" 2>/dev/null)" ] || problem "slurm cancel: the tasks did not end"
[ -z "$(find "$results" -name '*summary*')" ] ||
  problem "slurm cancel: a summary was left: $(ls -A "$results" | head -3)"
scontrol -o show job "$job" | grep -q 'ExitCode=0:0' &&
  problem "slurm cancel: a cancelled task ended as done"

# docs/cluster.md's line, with this test's script, folders and steps.
line=$(grep -m1 '^    sbatch --array=' "$source_dir/docs/cluster.md" | sed 's/^    //')
[ -n "$line" ] || { echo "no sbatch line in docs/cluster.md"; exit 1; }
tasks=$(sed -n 's/.*--array=0-\([0-9]*\) .*/\1/p' <<<"$line")
tasks=$((tasks + 1))
line=${line/\/usr\/share\/doc\/taons\/examples\/taons-array.sbatch/$script}
line=${line/ scan results 1000000/ $work/scan $work/slurm-results $steps}
line=${line/sbatch /sbatch --chdir=$work/jobs --cpus-per-task=2 --wait }
# --wait: sbatch returns when every task has ended, with the highest exit code of them.
status=0
(cd "$work/jobs" && eval "$line") >"$work/sbatch.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  problem "docs/cluster.md's sbatch line ended with $status:"
  cat "$work/sbatch.out" "$work"/jobs/*.log 2>/dev/null | head -20
else
  check_folder "docs/cluster.md's sbatch line" "$work/slurm-results" "$tasks" $(seq 0 $((tasks - 1)))
fi
echo "slurm recipe: the array table, the refusals and a cancel, faked and on Slurm, and the" \
  "docs/cluster.md's $tasks-task array; $failed failures"
[ "$failed" -eq 0 ]
