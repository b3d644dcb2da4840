"""Run archives: the H5MD files of taons-cli run --archive, Simulation.steps(archive=...) and
the window's View > Save Run, read through the program's own checked reader."""

import os as _os

from taons import _core
from taons._errors import ArchiveError  # noqa: F401 - its old home, for old imports


class Archive:
    """A run archive, read whole into numpy arrays.

        run = taons.Archive("orbit.h5")
        run.steps               # the frames' steps, int64, (frames,)
        run.positions           # float64, (frames, 20, 3); run.velocities likewise
        run.present             # bool, (frames, 20): a destroyed taon is False from its step on
        run.total_energy        # longdouble, (frames,): measured from each frame's record
        sim = run.simulation(40000)   # the state at any step, exactly (as taons-cli seek)

    The file is read by the same checked reader as taons-cli's: nothing outside the file is
    followed (links, virtual or external datasets are refused), every frame is checked against
    its checksum, and the stored positions, velocities, times and ids against its record. The
    arrays come from the records themselves: ``records`` holds each frame's exact 1648-byte
    record, ``positions`` and ``velocities`` its 80-bit values rounded to float64 (0 beyond
    the run's slots), ``times`` step x dt rounded, ``ids`` the taon's number while present and
    -1 where absent or destroyed. ``A`` and ``B`` (per slot in use), ``dt``, ``ann`` and
    ``destruction`` are the first frame's; ``kinetic_energy``, ``potential_energy``,
    ``total_energy`` (frames,), ``momentum`` and ``center_of_mass`` (frames, 3) each frame's
    observables, as Simulation's kinetic_energy() and the others give them: longdouble, measured
    from the record in 80 bits, so ``run.total_energy[k] == run.simulation(run.steps[k]).energy()``
    (the file's own ``observables`` group holds them rounded to float64, for other programs); ``every`` is the archive's interval (no two frames
    are further apart), ``first_step`` and ``last_step`` its first and last frame's steps,
    ``author`` who made it. len() is the number of frames.

    A file that is not a taons run archive or a damaged one raises taons.ArchiveError (a
    ValueError: ``kind`` and ``flaw`` say what is wrong); one that cannot be opened,
    taons.FileError. The archive in progress of a run (partial_archive_name(PATH)) reads
    as far as it was flushed.

    The file stays open for simulation() and frame() until close() (or the end of a with
    block); the arrays stay after it.
    """

    def __init__(self, path):
        self._reader = _core.ArchiveReader(path)
        self.path = _os.fsdecode(path)
        (self.steps, self.times, self.positions, self.velocities, self.ids, self.records,
         observables) = self._reader.read_all()
        self.kinetic_energy = observables["kinetic_energy"]
        self.potential_energy = observables["potential_energy"]
        self.total_energy = observables["total_energy"]
        self.momentum = observables["momentum"]
        self.center_of_mass = observables["center_of_mass"]
        self.present = self.ids >= 0
        parameters = self._reader.parameters()
        self.A = parameters["A"]
        self.B = parameters["B"]
        self.ann = parameters["ann"]
        self.destruction = parameters["destruction"]
        self.dt = self._reader.dt
        self.author = self._reader.author
        self.every = self._reader.every
        self.first_step = self._reader.first_step
        self.last_step = self._reader.last_step

    def close(self):
        """Closes the file; the arrays stay, simulation() and frame() raise ValueError."""
        self._reader = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _open_reader(self):
        if self._reader is None:
            raise ValueError(f"the archive {self.path} is closed")
        return self._reader

    def __len__(self):
        """The number of frames."""
        return len(self.steps)

    def __repr__(self):
        return (f"taons.Archive({self.path!r}: {len(self)} frames, steps {self.first_step} "
                f"to {self.last_step})")

    def frame(self, step):
        """The index of the frame at or before step. A step outside the archive raises
        taons.ArchiveError with kind "step_outside"."""
        return self._open_reader().frame_at(step)

    def simulation(self, step, *, threads=None):
        """The state at step as a taons.Simulation, exactly as taons-cli seek restores it: the
        nearest frame at or before it, then the run's own steps (threads: as in steps()), so
        its state is bit for bit the run's; sim.step is the archive's step. The replay
        releases the GIL, and Ctrl+C stops it. A step outside the archive raises
        taons.ArchiveError (kind "step_outside", a ValueError); a replayed step that fails,
        taons.FloatError."""
        return self._open_reader().seek(step, threads=threads)
