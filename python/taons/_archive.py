"""Run archives: the H5MD files of taons-cli run --archive and the window's View > Save Run."""

import numpy as _np

from taons._errors import FileError


class ArchiveError(ValueError):
    """A file that is not a taons run archive (not HDF5, another program's H5MD file) or a
    damaged one. ``filename`` names the file, ``message`` says what is wrong."""

    def __init__(self, filename, message):
        super().__init__(f"{filename}: {message}")
        self.filename = filename
        self.message = message

    def __reduce__(self):
        return (type(self), (self.filename, self.message))


def _text(value):
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    if isinstance(value, _np.ndarray) and value.shape == ():
        return _text(value[()])
    return str(value)


class Archive:
    """A run archive, read whole into numpy arrays.

        run = taons.Archive("orbit.h5")
        run.steps               # the frames' steps, int64, (frames,)
        run.positions           # float64, (frames, 20, 3); run.velocities likewise
        run.present             # bool, (frames, 20): a destroyed taon is False from its step on
        sim = run.simulation(40000)   # the state at any step, exactly (as taons-cli seek)

    Positions and velocities are the records' 80-bit values rounded to float64; ``records``
    holds each frame's exact 1648-byte record, and simulation() replays from the nearest frame
    with the same step as taons-cli, so its state is bit for bit the run's.
    """

    def __init__(self, path):
        try:
            import h5py
        except ImportError as e:  # pragma: no cover - python3-h5py is a suggested package
            raise ImportError("taons.Archive needs h5py (Debian: python3-h5py)") from e
        name = str(path)
        self.path = name
        try:
            file = h5py.File(path, "r")
        except FileNotFoundError:
            raise FileError(name, "File not found", 2) from None
        except PermissionError:
            raise FileError(name, "File access denied", 5) from None
        except OSError:
            raise ArchiveError(name, "not an HDF5 file, or its HDF5 header is damaged") from None
        with file:
            if "h5md" not in file:
                raise ArchiveError(name, "an HDF5 file but not an H5MD archive")
            creator = file["h5md"].get("creator")
            made_by = _text(creator.attrs.get("name", "")) if creator is not None else ""
            if made_by != "taons":
                raise ArchiveError(
                    name, f"an H5MD archive made by {made_by or 'an unnamed program'}, "
                    "not a taons run archive")
            try:
                group = file["particles/taons"]
                self.records = _np.asarray(group["record/value"][...], dtype=_np.uint8)
                self.steps = _np.asarray(group["record/step"][...], dtype=_np.int64)
                self.times = _np.asarray(group["position/time"][...], dtype=_np.float64)
                self.positions = _np.asarray(group["position/value"][...], dtype=_np.float64)
                self.velocities = _np.asarray(group["velocity/value"][...], dtype=_np.float64)
                self.ids = _np.asarray(group["id/value"][...], dtype=_np.int32)
                parameters = file["parameters"]
                self.A = _np.asarray(parameters["A"][...], dtype=_np.float64)
                self.B = _np.asarray(parameters["B"][...], dtype=_np.float64)
                self.dt = float(parameters["dt"][()])
                self.ann = float(parameters["Ann"][()])
                self.destruction = bool(parameters["destruction"][()])
                author = file["h5md"].get("author")
                self.author = _text(author.attrs.get("name", "")) if author is not None else ""
            except (KeyError, OSError, TypeError, ValueError) as e:
                raise ArchiveError(name, f"a damaged taons run archive ({e})") from None
        frames = len(self.steps)
        shapes = {
            "records": (self.records.shape, (frames, 1648)),
            "positions": (self.positions.shape, (frames, 20, 3)),
            "velocities": (self.velocities.shape, (frames, 20, 3)),
            "ids": (self.ids.shape, (frames, 20)),
        }
        for field, (shape, expected) in shapes.items():
            if frames == 0 or shape != expected:
                raise ArchiveError(name, f"a damaged taons run archive ({field} has shape {shape})")
        if _np.any(self.steps < 0) or _np.any(_np.diff(self.steps) <= 0):
            raise ArchiveError(name, "a damaged taons run archive (its steps are not in order)")
        self.present = self.ids >= 0

    def __len__(self):
        """The number of frames."""
        return len(self.steps)

    def __repr__(self):
        return (f"taons.Archive({self.path!r}: {len(self)} frames, steps {int(self.steps[0])} "
                f"to {int(self.steps[-1])})")

    def frame(self, step):
        """The index of the frame at or before step."""
        step = int(step)
        if step < self.steps[0] or step > self.steps[-1]:
            raise ValueError(f"step {step} is outside the archive (steps {int(self.steps[0])} "
                             f"to {int(self.steps[-1])})")
        return int(_np.searchsorted(self.steps, step, side="right")) - 1

    def simulation(self, step, *, threads=None):
        """The state at step as a taons.Simulation, exactly: the nearest frame at or before it,
        then the run's own steps (sim.step is the archive's step). A step outside the archive
        raises ValueError."""
        from taons._core import Simulation

        f = self.frame(step)
        sim = Simulation.__new__(Simulation)
        sim.__setstate__((self.records[f].tobytes(), int(self.steps[f]), False))
        sim.steps(int(step) - int(self.steps[f]), threads=threads)
        return sim
