"""Sweeps: many changed copies of one configuration, run on local cores or a Dask cluster."""

import concurrent.futures
import multiprocessing
import os
import uuid

import numpy as np

from taons._core import Simulation
from taons._errors import FileError, FloatError

_SCALARS = ("dt", "ann", "destruction")
_SHAPES = {"A": (20,), "B": (20,), "position": (20, 3), "velocity": (20, 3), "present": (20,)}
_ARRAYS = tuple(_SHAPES)
FIELDS = _SCALARS + _ARRAYS


def _check_changes(changes):
    if isinstance(changes, (dict, str, bytes)):
        raise TypeError("changes is a list of dicts, one for each run")
    checked = []
    for index, change in enumerate(changes):
        if not isinstance(change, dict):
            raise TypeError(f"changes[{index}] is a {type(change).__name__}, not a dict")
        unknown = sorted(set(change) - set(FIELDS))
        if unknown:
            raise ValueError(
                f"changes[{index}] names {', '.join(map(repr, unknown))}; "
                f"the fields a sweep sets are {', '.join(FIELDS)}")
        # As numpy values here, so a bad one fails now and the workers get exact ones.
        fixed = {}
        for name, value in change.items():
            if name == "destruction":
                fixed[name] = bool(value)
            elif name == "present":
                fixed[name] = np.asarray(value)
            else:
                try:
                    fixed[name] = np.asarray(value, dtype=np.longdouble)
                except (TypeError, ValueError) as e:
                    raise ValueError(f"changes[{index}][{name!r}]: {e}") from None
            wanted = _SHAPES.get(name, ())
            if name != "destruction" and fixed[name].shape != wanted:
                what = f"an array of shape {wanted}" if wanted else "one number"
                raise ValueError(f"changes[{index}][{name!r}] takes {what}, "
                                 f"not shape {fixed[name].shape}")
        checked.append(fixed)
    return checked


def _apply(sim, change):
    for name, value in change.items():
        setattr(sim, name, value)


def run_one(base, change, steps, threads=1):
    """One run of a sweep: a copy of base with change applied, stepped `steps` times. Returns
    the stepped Simulation, or the FloatError (or FileError, or the ValueError of a value that
    is not a number) that ended the run."""
    sim = base.__deepcopy__({})
    try:
        _apply(sim, change)
        sim.steps(steps, threads=threads)
    except (FloatError, FileError, ValueError) as e:
        return e
    return sim


def _pool_context():
    # The step's thread pool does not survive a fork; a fork server starts from a clean process.
    return multiprocessing.get_context("forkserver")


def sweep(base, changes, steps, client=None, *, threads=1, workers=None):
    """Runs a copy of base for each dict in changes, `steps` steps each.

    Each dict names fields to set on its copy: dt, ann, destruction, and per-taon arrays A, B
    (shape (20,)), position, velocity (shape (20, 3)), present. The result is a list in the
    order of changes: the stepped Simulation, or the taons.FloatError (or FileError) that ended
    that run, as a value. A failing run never costs another run its result.

    The local pool starts its processes from a fork server, so a script that sweeps needs the
    usual `if __name__ == "__main__":` guard of multiprocessing.

    With no client the runs share a pool of local processes (workers of them: default, all
    cores). With a dask.distributed Client they run on its cluster; the results are the same
    bit for bit. threads is each run's step threads (1: one run per core pays best).
    """
    if not isinstance(base, Simulation):
        raise TypeError(f"base is a taons.Simulation, not a {type(base).__name__}")
    if isinstance(steps, bool) or not isinstance(steps, (int, np.integer)) or steps < 0:
        raise ValueError(f"steps is a count of 0 or more, not {steps!r}")
    steps = int(steps)
    changes = _check_changes(changes)
    if not changes:
        return []
    if client is not None:
        return _sweep_dask(client, base, changes, steps, threads)
    workers = workers or os.cpu_count() or 1
    workers = min(workers, len(changes))
    if workers == 1:
        return [run_one(base, change, steps, threads) for change in changes]
    with concurrent.futures.ProcessPoolExecutor(workers, mp_context=_pool_context()) as pool:
        futures = [pool.submit(run_one, base, change, steps, threads) for change in changes]
        concurrent.futures.wait(futures)
        # Run by run: a pool broken by a process that died costs only the runs it had.
        return [f.exception() or f.result() for f in futures]


def _sweep_dask(client, base, changes, steps, threads):
    import distributed  # only for a sweep on a cluster

    tag = uuid.uuid4().hex
    # The base goes with every task (a record is small): data scattered once would be lost
    # with the worker that held it, and a task could then not be run again elsewhere.
    futures = [
        client.submit(run_one, base, change, steps, threads,
                      key=f"taons-sweep-{tag}-{index}", pure=False)
        for index, change in enumerate(changes)
    ]
    try:
        distributed.wait(futures)
        # Run by run: a task that failed on every worker it was tried on (Dask's KilledWorker)
        # is that run's value, and the other runs keep theirs.
        return [f.exception() if f.status == "error" else f.result() for f in futures]
    finally:
        client.cancel(futures)
