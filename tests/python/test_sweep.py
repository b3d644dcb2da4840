# Sweeps: on a pool of local processes, and on a real Dask cluster started here.
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import taons

distributed = pytest.importorskip("distributed")

STEPS = 400


def b_changes(count):
    return [{"B": np.full(20, np.longdouble(1) + np.longdouble(k) / 64)} for k in range(count)]


def test_local_sweep_equals_runs_one_by_one():
    base = taons.example("cluster")
    changes = b_changes(6) + [{"dt": 0.002, "destruction": True, "ann": 0.05}]
    results = taons.sweep(base, changes, STEPS)
    assert len(results) == len(changes)
    for change, result in zip(changes, results):
        alone = taons.example("cluster")
        for name, value in change.items():
            setattr(alone, name, value)
        alone.steps(STEPS)
        assert result == alone and result.step == STEPS
    assert base.step == 0  # the base itself is never stepped


def test_a_failing_run_is_that_runs_value():
    base = taons.figure("square")
    same_place = base.position.copy()
    same_place[1] = same_place[0]
    changes = [{}, {"position": same_place}, {"dt": 0.02}, {"dt": np.nan}]
    results = taons.sweep(base, changes, 50, workers=2)
    assert isinstance(results[0], taons.Simulation) and results[0].step == 50
    assert isinstance(results[1], taons.FloatError) and results[1].step == 1
    assert isinstance(results[2], taons.Simulation)
    # A quiet not-a-number fails step 1, as taons-cli run reports it.
    assert isinstance(results[3], taons.FloatError) and results[3].step == 1
    assert results[3].message == "Invalid floating point operation"


def test_bad_sweeps_fail_before_any_run():
    base = taons.figure("square")
    with pytest.raises(ValueError, match="'mass'"):
        taons.sweep(base, [{"dt": 0.1}, {"mass": 2}], 10)
    with pytest.raises(TypeError, match="list of dicts"):
        taons.sweep(base, {"dt": 0.1}, 10)
    with pytest.raises(TypeError, match="taons.Simulation"):
        taons.sweep("base.dao", [{}], 10)
    with pytest.raises(ValueError, match="steps"):
        taons.sweep(base, [{}], -1)
    with pytest.raises(ValueError, match="shape"):
        taons.sweep(base, [{"A": [1, 2]}], 10)
    assert taons.sweep(base, [], 10) == []


def local_sweep_script(runs, workers):
    return (
        "import hashlib, numpy as np, taons\n"
        "changes = [{'B': np.full(20, np.longdouble(1) + np.longdouble(k) / 64)}\n"
        f"           for k in range({runs})]\n"
        f"results = taons.sweep(taons.example('cluster'), changes, {STEPS}, workers={workers})\n"
        "for r in results:\n"
        "    print(type(r).__name__, hashlib.sha256(r.to_bytes()).hexdigest()\n"
        "          if isinstance(r, taons.Simulation) else repr(r))\n")


def expected_lines(runs):
    import hashlib
    lines = []
    for change in b_changes(runs):
        alone = taons.example("cluster")
        alone.B = change["B"]
        alone.steps(STEPS)
        lines.append(f"Simulation {hashlib.sha256(alone.to_bytes()).hexdigest()}")
    return lines


@pytest.mark.parametrize("how", ["a script without a __main__ guard", "standard input"])
def test_a_local_sweep_needs_no_guard_and_starts_no_process(tmp_path, how):
    script = local_sweep_script(8, 4) + (
        "import os\n"
        "def children_of(task):\n"
        "    # A pool thread may end between the listing and the read: it has no children then.\n"
        "    try:\n"
        "        return open(f'/proc/self/task/{task}/children').read().split()\n"
        "    except FileNotFoundError:\n"
        "        return []\n"
        "children = [children_of(t) for t in os.listdir('/proc/self/task')]\n"
        "assert not any(children), f'processes were started: {children}'\n")
    if how == "standard input":
        command, given = [sys.executable, "-"], script
    else:
        (tmp_path / "sweep.py").write_text(script)
        command, given = [sys.executable, str(tmp_path / "sweep.py")], None
    done = subprocess.run(command, input=given, capture_output=True, text=True, timeout=120,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == expected_lines(8)


def test_the_local_pool_has_a_thread_per_allowed_cpu(tmp_path):
    allowed = sorted(os.sched_getaffinity(0))
    taskset = shutil.which("taskset")
    if not taskset or len(allowed) < 2:
        pytest.skip("needs taskset and two CPUs to choose from")
    # The pool's size, as the sweep makes it.
    script = (
        "import concurrent.futures, os, taons._sweep\n"
        "sizes = []\n"
        "class Pool(concurrent.futures.ThreadPoolExecutor):\n"
        "    def __init__(self, workers, **kwargs):\n"
        "        sizes.append(workers)\n"
        "        super().__init__(workers, **kwargs)\n"
        "taons._sweep.concurrent.futures.ThreadPoolExecutor = Pool\n"
        + local_sweep_script(8, None)
        + "print(len(os.sched_getaffinity(0)), sizes)\n")
    for cpus in (allowed[:1], allowed[:2]):
        done = subprocess.run([taskset, "-c", ",".join(map(str, cpus)), sys.executable, "-c",
                               script], capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        lines = done.stdout.splitlines()
        assert lines[:-1] == expected_lines(8)
        assert lines[-1] == f"{len(cpus)} [{len(cpus)}]"


@pytest.mark.parametrize("what", ["an error outside the runs", "Ctrl+C"])
def test_a_sweep_that_cannot_finish_raises_and_stops_every_run(what):
    """Runs of a thousand million steps each: the sweep ends only because it stops them."""
    script = (
        "import os, signal, threading, taons, taons._sweep as s\n"
        "base = taons.example('cluster')\n"
        "changes = [{'dt': 0.001 * (k + 1)} for k in range(6)]\n"
        "if os.environ['WHAT'] == 'Ctrl+C':\n"
        "    threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()\n"
        "else:\n"
        "    apply = s._apply\n"
        "    def failing(sim, change):\n"
        "        if change['dt'] > 0.0025:\n"
        "            raise MemoryError('no room for this run')\n"
        "        apply(sim, change)\n"
        "    s._apply = failing\n"
        "try:\n"
        "    results = taons.sweep(base, changes, 10**9, workers=3)\n"
        "    print('returned', results)\n"
        "except BaseException as e:\n"
        "    print('raised', type(e).__name__, *e.args)\n"
        "print(threading.active_count())\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120, env={**os.environ, "WHAT": what})
    assert done.returncode == 0, done.stderr
    outcome, threads = done.stdout.splitlines()
    if what == "Ctrl+C":
        assert outcome == "raised KeyboardInterrupt"
    else:
        assert outcome == "raised MemoryError no room for this run"
    assert threads == "1"  # the pool's threads are gone with it


@pytest.mark.parametrize("value, on", [
    (True, True), (False, False), (1, True), (0, False), (np.bool_(True), True),
    (np.bool_(False), False), ("no", TypeError), ("False", TypeError), (2, TypeError),
    (1.0, TypeError), (None, TypeError),
])
def test_sweep_changes_take_strict_truth_values(value, on, monkeypatch):
    base = taons.figure("square")
    if on is TypeError:
        runs = []
        monkeypatch.setattr(taons._sweep, "run_one", lambda *args: runs.append(args))
        # Refused before any run.
        with pytest.raises(TypeError, match=r"changes\[1\]\['destruction'\] takes True or False"):
            taons.sweep(base, [{}, {"destruction": value}], 10)
        assert runs == []
        return
    [result] = taons.sweep(base, [{"destruction": value}], 3)
    assert result.destruction is on


def test_the_stubs_list_every_value_a_sweep_returns():
    import ast
    stub = ast.parse(open(os.path.join(os.path.dirname(taons.__file__), "__init__.pyi")).read())
    [sweep] = [n for n in stub.body if isinstance(n, ast.FunctionDef) and n.name == "sweep"]
    listed = {n.id for n in ast.walk(sweep.returns) if isinstance(n, ast.Name)} - {
        "list", "Union"}
    base = taons.figure("square")
    same_place = base.position.copy()
    same_place[1] = same_place[0]
    overflow = np.full(20, np.longdouble("1e4900"))
    changes = [{}, {"position": same_place}, {"A": overflow}, {"dt": np.nan},
               {"destruction": True, "ann": np.nan}, {"velocity": np.full((20, 3), np.inf)}]
    seen = {type(r).__name__ for r in taons.sweep(base, changes, 20, workers=3)}
    assert seen == listed


class Cluster:
    """dask-scheduler and dask-worker processes on 127.0.0.1, in their own folder. Every one
    listens on a port the system chose free (port 0); the scheduler writes its own into the
    scheduler file that the workers and the client read."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.scheduler_file = str(folder / "scheduler.json")
        self.env = dict(os.environ)
        self.scheduler = self.start(
            ["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
             "--scheduler-file", self.scheduler_file], "scheduler")
        deadline = time.monotonic() + 30
        while not os.path.exists(self.scheduler_file):
            assert self.scheduler.poll() is None, "the scheduler ended"
            assert time.monotonic() < deadline, "the scheduler wrote no address"
            time.sleep(0.1)

    def start(self, command, name):
        log = open(self.folder / f"{name}.log", "w")
        # Debian's python3-distributed commands (they run /usr/bin/python3).
        program = shutil.which(command[0]) or os.path.join("/usr/bin", command[0])
        process = subprocess.Popen([program] + command[1:], stdout=log,
                                   stderr=subprocess.STDOUT, env=self.env, cwd=self.folder,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def worker(self, name):
        # No nanny: killing this process kills the worker for good.
        return self.start(
            ["dask-worker", "--scheduler-file", self.scheduler_file, "--host", "127.0.0.1",
             "--nthreads", "1", "--no-nanny", "--no-dashboard", "--name", name,
             "--local-directory", str(self.folder / name)], name)

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
        for p in self.processes:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


@pytest.fixture
def cluster(tmp_path):
    c = Cluster(tmp_path)
    yield c
    c.stop()


def test_dask_sweep_equals_the_local_one_and_survives_a_killed_worker(cluster):
    first = cluster.worker("first")
    cluster.worker("second")
    client = distributed.Client(scheduler_file=cluster.scheduler_file, timeout=30)
    try:
        client.wait_for_workers(2, timeout=30)
        base = taons.example("cluster")
        same_place = base.position.copy()
        same_place[3] = same_place[5]
        changes = b_changes(24)
        changes[7] = {"position": same_place}  # fails at step 1
        steps = 3000
        local = taons.sweep(base, changes, steps)

        # The first worker dies while it runs a task of the sweep.
        [first_address] = [a for a, w in client.scheduler_info()["workers"].items()
                           if w["name"] == "first"]
        future = client.submit(lambda: None)  # the cluster answers before the sweep starts
        future.result(timeout=30)
        done = {}

        runner = threading.Thread(
            target=lambda: done.setdefault("results", taons.sweep(base, changes, steps, client)))
        runner.start()
        deadline = time.monotonic() + 30
        while not client.processing().get(first_address):
            assert time.monotonic() < deadline, "the first worker got no task"
            time.sleep(0.01)
        time.sleep(0.2)
        assert runner.is_alive(), "the sweep ended before the worker could be killed"
        os.killpg(first.pid, signal.SIGKILL)
        first.wait()
        runner.join(120)
        assert not runner.is_alive(), "the sweep hangs after a worker died"
        results = done["results"]
        assert first_address not in client.scheduler_info()["workers"]
        assert len(results) == len(local)
        for k, (on_cluster, alone) in enumerate(zip(results, local)):
            if k == 7:
                assert isinstance(on_cluster, taons.FloatError)
                assert (on_cluster.step, on_cluster.message) == (alone.step, alone.message)
            else:
                assert isinstance(on_cluster, taons.Simulation)
                assert on_cluster.to_bytes() == alone.to_bytes(), k
    finally:
        client.close()
