"""Sweeps: many changed copies of one configuration, run on local threads or a Dask cluster."""

import concurrent.futures
import numbers
import os
import threading
import uuid

import numpy as np

from taons import _core
from taons._core import MAX_THREADS, Simulation
from taons._errors import FloatError

_SCALARS = ("dt", "ann", "destruction")
_SHAPES = {"A": (20,), "B": (20,), "position": (20, 3), "velocity": (20, 3), "present": (20,)}
_ARRAYS = tuple(_SHAPES)
FIELDS = _SCALARS + _ARRAYS

# Steps a local run takes between two looks at whether the sweep was stopped: a few
# milliseconds of stepping, and pieces give the same states as one run.
_PIECE = 4096


def allowed_cpus():
    """The CPUs this process may run on (its affinity: taskset, cgroups' cpusets, Slurm)."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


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
        # As exact values here, so a bad one fails now and the runs get exact ones.
        fixed = {}
        for name, value in change.items():
            where = f"changes[{index}][{name!r}]"
            if name == "destruction":
                fixed[name] = _core._truth(value, where)
                continue
            if name == "present":
                fixed[name] = np.asarray(value)
                if fixed[name].dtype.kind not in "biuf":
                    raise TypeError(f"{where} takes numbers or truth values, not "
                                    f"{fixed[name].dtype}")
            else:
                try:
                    fixed[name] = np.asarray(value, dtype=np.longdouble)
                except (TypeError, ValueError) as e:
                    raise ValueError(f"{where}: {e}") from None
            wanted = _SHAPES.get(name, ())
            if fixed[name].shape != wanted:
                what = f"an array of shape {wanted}" if wanted else "one number"
                raise ValueError(f"{where} takes {what}, not shape {fixed[name].shape}")
        checked.append(fixed)
    return checked


def _apply(sim, change):
    for name, value in change.items():
        setattr(sim, name, value)


class _Stopped(Exception):
    """A run left because its sweep was stopped (Ctrl+C, or a failure outside the runs)."""


def run_one(base, change, steps, threads=1, stop=None):
    """One run of a sweep: a copy of base with change applied, stepped `steps` times. Returns
    the stepped Simulation, or the taons.FloatError that ended the run. With stop (a
    threading.Event), the run looks at it between pieces of steps and leaves once it is set."""
    sim = base.__deepcopy__({})
    _apply(sim, change)
    try:
        if stop is None:
            sim.steps(steps, threads=threads)
        else:
            left = steps
            while left:
                if stop.is_set():
                    raise _Stopped()
                piece = min(left, _PIECE)
                sim.steps(piece, threads=threads)
                left -= piece
    except FloatError as e:
        return e
    return sim


def _check_count(value, name, least, most=None):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} takes a whole number, not {type(value).__name__}")
    value = int(value)
    if value < least or (most is not None and value > most):
        span = f"{least} to {most}" if most is not None else f"{least} or more"
        raise ValueError(f"{name} takes {span}, not {value}")
    return value


def sweep(base, changes, steps, client=None, *, threads=1, workers=None):
    """Runs a copy of base for each dict in changes, `steps` steps each.

    Each dict names fields to set on its copy: dt, ann, destruction (True, False, 0 or 1),
    and per-taon arrays A, B (shape (20,)), position, velocity (shape (20, 3)), present. The
    result is a list in the order of changes, each either the stepped taons.Simulation or the
    taons.FloatError that ended that run (as a value: a failing run never costs another run
    its result). Anything else that goes wrong (a bad change, Ctrl+C, a pool or a cluster
    that cannot finish a run) is raised, never returned as a result.

    With no client the runs share a pool of threads in this process, one per CPU the process
    may use (workers: how many; default os.sched_getaffinity(0)), since each run releases the
    GIL while it steps: no processes are started, and no `__main__` guard is needed. Ctrl+C
    stops every run within a few milliseconds. With a dask.distributed Client they run on its
    cluster; the results are the same bit for bit. threads is each run's step threads (1: one
    run per CPU pays best).
    """
    if not isinstance(base, Simulation):
        raise TypeError(f"base is a taons.Simulation, not a {type(base).__name__}")
    if base.is_figure:
        raise ValueError("base is the spiral, a figure to look at, not a configuration to run")
    if isinstance(steps, bool) or not isinstance(steps, (int, np.integer)) or steps < 0:
        raise ValueError(f"steps is a count of 0 or more, not {steps!r}")
    steps = int(steps)
    threads = _check_count(threads, "threads", 1, MAX_THREADS)
    if workers is not None:
        workers = _check_count(workers, "workers", 1)
    changes = _check_changes(changes)
    if not changes:
        return []
    if client is not None:
        return _sweep_dask(client, base, changes, steps, threads)
    workers = min(workers or allowed_cpus(), len(changes))
    stop = threading.Event()
    pool = concurrent.futures.ThreadPoolExecutor(workers, thread_name_prefix="taons-sweep")
    try:
        futures = [pool.submit(run_one, base, change, steps, threads, stop)
                   for change in changes]
        # A failure that is not a run's own (a broken pool's too) is raised as soon as it comes,
        # and stops the other runs.
        concurrent.futures.wait(futures, return_when=concurrent.futures.FIRST_EXCEPTION)
        for f in futures:
            if f.done() and f.exception() is not None:
                raise f.exception()
        return [f.result() for f in futures]
    except BaseException:
        stop.set()
        raise
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


def run_chunk(base, changes, steps, threads=1):
    """run_one for each change of a slice of a sweep, in order."""
    return [run_one(base, change, steps, threads) for change in changes]


def _sweep_dask(client, base, changes, steps, threads):
    tag = uuid.uuid4().hex
    # A task costs the cluster a few milliseconds whatever it does, so runs travel in slices:
    # about two a worker thread, enough for the fast ones to take over from the slow.
    cores = max(1, sum(client.nthreads().values()))
    size = max(1, -(-len(changes) // (2 * cores)))
    slices = [changes[k:k + size] for k in range(0, len(changes), size)]
    # The base goes with every task (a record is small): data scattered once would be lost
    # with the worker that held it, and a task could then not be run again elsewhere.
    futures = [
        client.submit(run_chunk, base, part, steps, threads,
                      key=f"taons-sweep-{tag}-{index}", pure=False)
        for index, part in enumerate(slices)
    ]
    try:
        # A slice that failed on every worker it was tried on (Dask's KilledWorker), or with an
        # error outside its runs, is raised here: it has no results to give.
        return [result for part in client.gather(futures) for result in part]
    finally:
        client.cancel(futures)
