#!/usr/bin/env bash
# Streams a run into an archive, kills it with SIGKILL at random moments (one to three times a
# round), then lets `run --resume` finish: the archive and the result must equal those of a run
# never stopped, frame for frame, with nothing left beside them. Also a run stopped by SIGTERM
# (exit 143, a message naming the archive in progress), --resume with nothing to resume, and
# --resume against the archive in progress of another input or another --every (refused).
#   archive-resume-test.sh TAONS_CLI [ROUNDS] [SEED]
# A failing round prints its seed; SEED given again replays the same kill moments.
set -euo pipefail
cli="${1:?path to taons-cli}"
rounds="${2:-30}"
seed="${3:-$(( $(date +%s) % 32768 ))}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/taons-resume-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/../../examples/cluster.dao" x.dao
threads=(--threads 1)  # one thread keeps a run's length steady from round to round

fail() { echo "archive resume test: $*"; exit 1; }

# Frame for frame: every dataset and attribute of the reference is in the run's archive, equal
# byte for byte; the per-frame arrays are named first so a difference names its frame and step.
compare_py='
import sys, h5py, numpy as np
framed = ["particles/taons/record/value", "particles/taons/position/step",
          "particles/taons/position/value", "particles/taons/velocity/value",
          "particles/taons/id/value", "particles/taons/id/step"]
def contents(f):
    names = []
    f.visititems(lambda name, obj: names.append(name))
    return names, [n for n in names if isinstance(f[n], h5py.Dataset)]
def same(x, y):
    return x.shape == y.shape and x.dtype == y.dtype and x.tobytes() == y.tobytes()
bad = []
with h5py.File(sys.argv[1], "r") as a, h5py.File(sys.argv[2], "r") as b:
    names, sets = contents(a)
    if sorted(sets) != sorted(contents(b)[1]):
        bad.append("datasets in one archive only: %s" % sorted(set(sets) ^ set(contents(b)[1])))
    steps = a["particles/taons/position/step"][()]
    for name in framed + sorted(set(sets) - set(framed)):
        if name not in b:
            continue
        x, y = a[name][()], b[name][()]
        if x.shape != y.shape or x.dtype != y.dtype:
            bad.append("%s: %s %s in the reference, %s %s in the run"
                       % (name, x.shape, x.dtype, y.shape, y.dtype))
        elif x.tobytes() != y.tobytes():
            if x.ndim == 0 or not name.startswith("particles/"):
                bad.append("%s: %r against %r" % (name, x, y))
            else:
                rows = [k for k in range(len(x)) if not same(x[k], y[k])]
                bad.append("%s: %d frames differ, the first frame %d (step %d)"
                           % (name, len(rows), rows[0], steps[rows[0]]))
    for name in [""] + [n for n in names if n in b]:
        ka, kb = dict((a[name] if name else a).attrs), dict((b[name] if name else b).attrs)
        if sorted(ka) != sorted(kb) or not all(
                same(np.asarray(ka[k]), np.asarray(kb[k])) for k in ka):
            bad.append("attributes of /%s differ: %r against %r" % (name, ka, kb))
if bad:
    print("\n".join(bad[:8]))
sys.exit(1 if bad else 0)
'
compare() {  # compare REF.h5 RUN.h5: prints what differs
  /usr/bin/python3 -c "$compare_py" "$1" "$2"
}

# The length of a run: long enough that kills land all over it, short enough that 30 rounds
# stay within a few minutes. A first short run measures this machine's speed.
probe=20000
t0=$(date +%s%N)
"$cli" run x.dao --steps "$probe" "${threads[@]}" --archive probe.h5 --every 1 -q
probe_ns=$(( $(date +%s%N) - t0 ))
steps=$(( probe * 2500000000 / probe_ns ))
steps=$(( steps < 3000 ? 3000 : steps > 400000 ? 400000 : steps ))
steps=$(( steps - steps % 7 + 3 ))  # not on the --every 7 grid: the last frame is off it
rm -f probe.h5

# The references: uninterrupted runs, timed.
declare -A run_ns
for every in 1 7; do
  t0=$(date +%s%N)
  "$cli" run x.dao --steps "$steps" "${threads[@]}" --archive "ref$every.h5" --every "$every" \
    --out "ref$every.dao" -q
  run_ns[$every]=$(( $(date +%s%N) - t0 ))
done
cmp -s ref1.dao ref7.dao || fail "the results of --every 1 and --every 7 differ"
cmp -s x.dao ref1.dao && fail "the run did not change the configuration"

leftovers() {  # what a finished run must not leave
  find . -maxdepth 1 \( -name 'run.h5.partial*' -o -name '*.resume' -o -name '.taons-*' \) \
    -printf '%f '
}

# Checks a finished run against the reference of its interval; prints what differed.
check_finished() {  # check_finished EVERY
  local every=$1 why=""
  cmp -s run.dao "ref$every.dao" || why+="run.dao differs from the uninterrupted run's; "
  [ -z "$(leftovers)" ] || why+="left behind: $(leftovers); "
  [ -f run.h5 ] || why+="no run.h5; "
  if [ -f run.h5 ]; then
    local diff
    diff=$(compare "ref$every.h5" run.h5 2>&1) || why+="run.h5 differs from ref$every.h5: $diff"
  fi
  printf '%s' "$why"
}

resume_cmd() {  # resume_cmd EVERY [OPTION...]: sets `cmd`, the run taken up from its archive
  cmd=("$cli" run x.dao --steps "$steps" "${threads[@]}" --archive run.h5 --every "$1" --resume
       --out run.dao "${@:2}")
}

# Starts a resumed run and sends SIGNAL once its archive in progress has grown past what its
# start writes (so the run is stepping); waits for it to end and sets `status`.
stop_when_stepping() {  # stop_when_stepping SIGNAL EVERY [FILE]
  local signal=$1 every=$2 input=${3:-x.dao} pid size=0 k
  "$cli" run "$input" --steps "$steps" "${threads[@]}" --archive run.h5 --every "$every" \
    --resume --out run.dao 2>stderr.txt &
  pid=$!
  for ((k = 0; k < 3000; k++)); do
    size=$(stat -c %s run.h5.partial 2>/dev/null || echo 0)
    ((size > 262144)) && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill "-$signal" "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
}

# SIGKILL to PID after DELAY_US unless it has ended; what follows waits on PID itself, so the
# next run starts only once the killed one is gone (and its lock with it).
kill_after() {  # kill_after DELAY_US PID
  local seconds
  seconds=$(printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)))
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep "$seconds" &
    nap=$!
    wait "$nap"
    kill -KILL "$2" 2>/dev/null
  ) &
  killer=$!
}
stop_killer() {
  kill -TERM "$killer" 2>/dev/null || true
  wait "$killer" 2>/dev/null || true
}

echo "archive resume test: seed $seed, $steps steps a run (${run_ns[1]} ns with --every 1," \
     "${run_ns[7]} ns with --every 7)"
# Each round draws its kill moments from a seed of its own, all drawn from SEED first.
RANDOM=$seed
round_seeds=()
for ((r = 1; r <= rounds; r++)); do round_seeds[r]=$RANDOM; done
kills=0 early=0 failed=0
for ((r = 1; r <= rounds; r++)); do
  round_seed=${round_seeds[r]}
  RANDOM=$round_seed
  every=$(( r % 2 ? 7 : 1 ))
  window_us=$(( run_ns[$every] / 1000 ))
  rm -f run.h5 run.h5.partial run.h5.partial.resume run.dao
  wanted=$(( RANDOM % 6 ))
  wanted=$(( wanted < 3 ? 1 : wanted < 5 ? 2 : 3 ))  # kills this round
  moments=""
  bad=""
  for ((n = 0; n < wanted; n++)); do
    delay_us=$(( (RANDOM * 32768 + RANDOM) % window_us ))
    moments+="${delay_us}us "
    status=0
    resume_cmd "$every" -q
    "${cmd[@]}" 2>stderr.txt &
    pid=$!
    kill_after "$delay_us" "$pid"
    wait "$pid" 2>/dev/null || status=$?
    stop_killer
    if ((status == 137)); then
      kills=$((kills + 1))
    elif ((status == 0)); then
      early=$((early + 1))
      break
    else
      bad="a run to be killed exited $status: $(head -c 400 stderr.txt); "
      break
    fi
  done
  if [ -z "$bad" ] && ((status != 0)); then
    status=0
    resume_cmd "$every" -q
    "${cmd[@]}" 2>stderr.txt || status=$?
    ((status == 0)) || bad="the last --resume exited $status: $(head -c 400 stderr.txt); "
  fi
  [ -n "$bad" ] || bad=$(check_finished "$every")
  if [ -n "$bad" ]; then
    failed=$((failed + 1))
    echo "round $r (seed $round_seed, --every $every, kills after $moments): $bad"
  fi
done
echo "archive resume test: $rounds rounds, $kills kills, $early runs ended before their kill," \
     "$failed rounds failed"
((failed == 0)) || exit 1

# SIGTERM stops the run between steps, keeps the archive in progress and names it.
rm -f run.h5 run.h5.partial run.dao
stop_when_stepping TERM 1
((status == 143)) || fail "a run stopped by SIGTERM exited $status, not 143: $(cat stderr.txt)"
grep -qF "run.h5.partial" stderr.txt ||
  fail "a run stopped by SIGTERM did not name run.h5.partial: $(cat stderr.txt)"
[ -f run.h5.partial ] || fail "a run stopped by SIGTERM left no run.h5.partial"
[ -f run.h5 ] && fail "a run stopped by SIGTERM left a run.h5"
status=0
resume_cmd 1
"${cmd[@]}" 2>stderr.txt || status=$?
((status == 0)) || fail "--resume after SIGTERM exited $status: $(cat stderr.txt)"
grep -q "resumed at step [1-9]" stderr.txt ||
  fail "--resume after SIGTERM did not go on from the archive in progress: $(cat stderr.txt)"
bad=$(check_finished 1)
[ -z "$bad" ] || fail "--resume after SIGTERM: $bad"

# Nothing to resume: the run starts afresh.
rm -f run.h5 run.h5.partial run.dao
status=0
resume_cmd 7 -q
"${cmd[@]}" 2>stderr.txt || status=$?
((status == 0)) || fail "--resume with nothing to resume exited $status: $(cat stderr.txt)"
bad=$(check_finished 7)
[ -z "$bad" ] || fail "--resume with nothing to resume: $bad"

# The archive in progress of another run is refused and left as it was: another interval, then
# another input (the same taons further on).
refused() {  # refused WHAT EVERY: --resume of x.dao with EVERY against the partial there
  local what=$1 every=$2 before
  before=$(md5sum <run.h5.partial)
  status=0
  resume_cmd "$every" -q
  "${cmd[@]}" 2>stderr.txt || status=$?
  ((status == 1)) || fail "--resume against $what exited $status, not 1: $(cat stderr.txt)"
  grep -qF "of another run" stderr.txt ||
    fail "--resume against $what did not say \"of another run\": $(cat stderr.txt)"
  [ "$(md5sum <run.h5.partial)" = "$before" ] || fail "--resume against $what changed it"
  [ -f run.h5 ] && fail "--resume against $what wrote run.h5"
  return 0
}
rm -f run.h5 run.h5.partial run.dao
stop_when_stepping TERM 7
((status == 143)) || fail "making an archive in progress with --every 7: exit $status"
refused "an archive in progress with --every 7" 1
rm -f run.h5 run.h5.partial run.dao
stop_when_stepping TERM 1 ref1.dao
((status == 143)) || fail "making an archive in progress of another input: exit $status"
refused "an archive in progress of another input" 1
echo "archive resume test: SIGTERM, nothing to resume and another run's archive: as expected"
