"""taons: the taon simulator's core for Python scripts.

Point bodies (taons) move in three dimensions under a pairwise law. This module runs the same
core as the program and taons-cli, bit for bit, in 80-bit extended precision
(numpy.longdouble).

    import taons
    sim = taons.example("cluster")        # or taons.Simulation("my.dao"), or Simulation() empty
    sim                                   # <taons.Simulation dt=0.01 taons=20 [1-20] ...>
    png = sim.picture(teta=0.5)           # the view's picture (a notebook shows sim itself so)
    taons.plot(sim, steps=5000)           # the paths as the view projects them (matplotlib)
    sim.steps(1000)                       # as `taons-cli run --steps 1000`
    sim.position                          # a (20, 3) numpy view of the state itself
    sim.save("after.dao")

A sweep runs many changed copies of one configuration on threads of this process, one per
CPU it may use (the steps release the GIL), or on a Dask cluster when given its client:

    results = taons.sweep(sim, [{"dt": 0.001}, {"dt": 0.002}], steps=5000)

A run archive (taons-cli run --archive, the window's Save Run, or steps(archive=...)) reads
into numpy arrays through the program's checked reader, and any of its steps comes back
exactly:

    sim.steps(50000, archive="orbit.h5", every=100)   # as taons-cli run --archive --every
    run = taons.Archive("orbit.h5")
    run.positions                         # (frames, 20, 3) float64
    run.simulation(40000)                 # as `taons-cli seek orbit.h5 40000`

Names: Simulation, Archive, ArchiveError, FloatError, FileError, Example, examples(), example(),
figure(), plot(), sweep(), archive_layout(), partial_archive_name(), default_threads(),
RECORD_SIZE, TAONS, MAX_THREADS.
"""

import dataclasses as _dataclasses
import errno as _errno
import os as _os

from taons._errors import ArchiveError, FileError, FloatError
from taons._core import (
    MAX_THREADS,
    RECORD_SIZE,
    TAONS,
    Simulation,
    archive_layout,
    default_threads,
    figure,
    partial_archive_name,
)
from taons import _core
from taons._sweep import sweep
from taons._archive import Archive
from taons._picture import plot

__all__ = [
    "Archive",
    "ArchiveError",
    "Example",
    "FileError",
    "FloatError",
    "MAX_THREADS",
    "RECORD_SIZE",
    "Simulation",
    "TAONS",
    "archive_layout",
    "default_threads",
    "example",
    "examples",
    "figure",
    "partial_archive_name",
    "plot",
    "sweep",
]

# Help, repr and pickle name them as taons.X, where users find them.
for _public in (Simulation, FloatError, FileError, Archive, ArchiveError):
    _public.__module__ = "taons"


def _restore(record, step, figure):
    """A Simulation from what Simulation.__reduce__ gave pickle: its record, its step and
    whether it is the spiral figure."""
    return _core._restore(record, step, figure)


@_dataclasses.dataclass(frozen=True)
class Example:
    """A shipped example: its name, the path of its .dao file, and its comment (what to
    watch for), a list of lines."""

    name: str
    path: str
    comment: list


def _examples_folder():
    here = _os.path.dirname(_os.path.abspath(__file__))
    # The build tree (build/<preset>/python/taons -> build/<preset>/examples), then the
    # installed layout (<prefix>/lib/python3/dist-packages/taons -> <prefix>/share/taons).
    folders = [
        _os.path.normpath(_os.path.join(here, "..", "..", "examples")),
        _os.path.normpath(_os.path.join(here, "..", "..", "..", "..", "share", "taons",
                                        "examples")),
    ]
    for folder in folders:
        if _os.path.isdir(folder):
            return folder
    raise FileError(folders[-1], "no examples folder beside the module", 3, _errno.ENOENT)


def examples():
    """The example configurations shipped with taons, as Example(name, path, comment) in the
    order of their names (as `taons-cli examples` lists them)."""
    folder = _examples_folder()
    found = []
    for name in sorted(_os.listdir(folder)):
        path = _os.path.join(folder, name)
        if not name.endswith(".dao") or not _os.path.isfile(path):
            continue
        found.append(Example(name[:-4], path, _core._load_comment(path)))
    return found


def example(name):
    """The shipped example of that name (see examples()) as a Simulation."""
    for e in examples():
        if e.name == name:
            return Simulation(e.path)
    names = ", ".join(e.name for e in examples())
    raise ValueError(f"no example named {name!r}; there are {names}")
