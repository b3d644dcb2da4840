# Sweeps: on a pool of local processes, and on a real Dask cluster started here.
import os
import shutil
import signal
import subprocess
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
    assert isinstance(results[3], ValueError) and "dt is not a number" in str(results[3])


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
