# HDF5 from many Python threads at once: the module's readers and writer beside h5py. An HDF5
# built without its thread-safe lock serves one thread at a time; the module calls HDF5 only with
# the GIL held, as h5py does, whatever the build underneath. Each case runs in a process of its
# own, so that a crash is a failure and not pytest's end.
import subprocess
import sys

import h5py
import numpy as np

import taons
from conftest import CLI, stretch_last_frame


def example_path(name):
    return next(e.path for e in taons.examples() if e.name == name)


def archived(tmp_path, example, steps, every):
    path = tmp_path / f"{example}.h5"
    done = subprocess.run([CLI, "run", example_path(example), "--steps", str(steps), "--every",
                           str(every), "--archive", str(path), "-q"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return path


def plain_file(path):
    """An HDF5 file of h5py's own: chunked, compressed and checksummed datasets."""
    with h5py.File(path, "w") as f:
        for k in range(8):
            f.create_dataset(f"group{k}/values", data=np.arange(4096, dtype=np.float64) * k,
                             chunks=(256,), compression="gzip", fletcher32=True)
    return path


def run_script(script, *args, timeout=240):
    done = subprocess.run([sys.executable, "-c", script, *map(str, args)], capture_output=True,
                          text=True, timeout=timeout)
    assert done.returncode == 0, (done.returncode, done.stderr[-3000:])
    return done.stdout


# The h5py side of both cases: reads every dataset of its file and writes a scratch file, over
# and over, until told to stop (and at least `least` times); each value checked.
H5PY_USER = r"""
import h5py, numpy as np

def h5py_user(plain, scratch, failures, done, least):
    k = 0
    while k < least or not done():
        with h5py.File(plain, "r") as f:
            for g in range(8):
                values = f[f"group{g}/values"][()]
                if not np.array_equal(values, np.arange(4096, dtype=np.float64) * g):
                    failures.append(f"h5py read group{g} wrong in round {k}")
        with h5py.File(scratch, "w") as f:
            f.create_dataset("x", data=np.full(2048, k), chunks=(128,), compression="gzip")
        with h5py.File(scratch, "r") as f:
            if not np.array_equal(f["x"][()], np.full(2048, k)):
                failures.append(f"h5py wrote round {k} wrong")
        k += 1
    return k
"""

READERS = H5PY_USER + r"""
import sys, threading
import taons

first, second, plain, scratch, rounds = sys.argv[1:4] + [sys.argv[4], int(sys.argv[5])]
# What each archive holds, read alone before any thread starts.
expected = {}
for path in (first, second):
    with taons.Archive(path) as run:
        steps = [int(run.first_step), int(run.last_step) // 2 + 1, int(run.last_step)]
        expected[path] = (run.records.copy(), run.positions.copy(), steps,
                          [run.simulation(s).to_bytes() for s in steps],
                          [run.frame(s) for s in steps])

failures = []
finished = []
start = threading.Barrier(3)

def reader(path):
    records, positions, steps, states, frames = expected[path]
    start.wait()
    for k in range(rounds):
        with taons.Archive(path) as run:
            if not (np.array_equal(run.records, records)
                    and np.array_equal(run.positions, positions)):
                failures.append(f"{path}: frames wrong in round {k}")
            s = steps[k % len(steps)]
            if run.frame(s) != frames[k % len(steps)]:
                failures.append(f"{path}: frame({s}) wrong in round {k}")
            if run.simulation(s).to_bytes() != states[k % len(steps)]:
                failures.append(f"{path}: simulation({s}) wrong in round {k}")
    finished.append(path)

def h5py_side():
    start.wait()
    h5py_user(plain, scratch, failures, lambda: len(finished) == 2, rounds)

threads = [threading.Thread(target=reader, args=(first,)),
           threading.Thread(target=reader, args=(second,)),
           threading.Thread(target=h5py_side)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("\n".join(failures) if failures else "all right")
"""


def test_two_archives_read_on_two_threads_while_a_third_uses_h5py(tmp_path):
    first = archived(tmp_path, "cluster", 3000, 1)
    second = archived(tmp_path, "burst", 2000, 3)
    plain = plain_file(tmp_path / "plain.h5")
    out = run_script(READERS, first, second, plain, tmp_path / "scratch.h5", 40)
    assert out == "all right\n", out


WRITER = H5PY_USER + r"""
import sys, threading
import taons

source, target, plain, scratch, steps = sys.argv[1:5] + [int(sys.argv[5])]
failures = []
done = threading.Event()
rounds = []

def h5py_side():
    rounds.append(h5py_user(plain, scratch, failures, done.is_set, 20))

def archiving():
    try:
        # Every step a frame: the writer's HDF5 calls come all through the run.
        taons.Simulation(source).steps(steps, archive=target, every=1)
    except BaseException as e:
        failures.append(f"steps: {e!r}")
    done.set()

threads = [threading.Thread(target=h5py_side), threading.Thread(target=archiving)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("\n".join(failures) if failures else f"all right after {rounds[0]} rounds")
"""


def test_an_archiving_run_on_one_thread_while_another_uses_h5py(tmp_path):
    plain = plain_file(tmp_path / "plain.h5")
    ours = tmp_path / "ours.h5"
    steps = 60000
    out = run_script(WRITER, example_path("cluster"), ours, plain, tmp_path / "scratch.h5",
                     steps)
    assert out.startswith("all right after "), out
    # The archive is the one taons-cli writes, record for record.
    theirs = archived(tmp_path, "cluster", steps, 1)
    with taons.Archive(ours) as mine, taons.Archive(theirs) as cli:
        assert len(mine) == steps + 1
        assert np.array_equal(mine.steps, cli.steps)
        assert np.array_equal(mine.records, cli.records)


def test_h5py_runs_while_a_seek_replays(tmp_path):
    """The replay of simulation(step) runs without the GIL: h5py goes on meanwhile, and once it
    has done a few rounds it stops the replay of two thousand million steps with Ctrl+C. A
    replay that held the GIL would run for hours, and the test would fail on its deadline."""
    path = archived(tmp_path, "cluster", 300, 10)
    far = stretch_last_frame(path)
    plain = plain_file(tmp_path / "plain.h5")
    script = H5PY_USER + r"""
import os, signal, sys, threading
import taons
path, plain, scratch, far = sys.argv[1:4] + [int(sys.argv[4])]
failures = []
seeking = threading.Event()
run = taons.Archive(path)

def side():
    seeking.wait()
    h5py_user(plain, scratch, failures, lambda: True, 5)
    os.kill(os.getpid(), signal.SIGINT)

helper = threading.Thread(target=side)
helper.start()
seeking.set()
try:
    run.simulation(far - 1)
    failures.append("the replay was not stopped")
except KeyboardInterrupt:
    pass
helper.join()
print("\n".join(failures) if failures else "all right")
"""
    out = run_script(script, path, plain, tmp_path / "scratch.h5", far, timeout=120)
    assert out == "all right\n", out


def test_the_module_reads_with_the_gil_held(tmp_path):
    """Whatever the HDF5 build, the module's reads keep the GIL, as h5py's do: a thread that
    beats every millisecond gets no beat in while one read of a large archive goes on (at most
    one as the call begins and one as it ends, where Python itself may hand the GIL over)."""
    path = archived(tmp_path, "cluster", 30000, 1)
    script = r"""
import sys, threading, time
import taons
phase = 0
beats = {0: 0, 1: 0, 2: 0}
stop = threading.Event()
def beat():
    while not stop.is_set():
        beats[phase] += 1
        time.sleep(0.001)
helper = threading.Thread(target=beat)
helper.start()
while beats[0] < 5:
    time.sleep(0.001)
reader = taons._core.ArchiveReader(sys.argv[1])
phase = 1
arrays = reader.read_all()
phase = 2
while beats[2] < 5:
    time.sleep(0.001)
stop.set()
helper.join()
print(beats[1], len(arrays[0]))
"""
    during, frames = map(int, run_script(script, path).split())
    assert frames == 30001
    assert during <= 2, f"{during} beats while the archive was read"
