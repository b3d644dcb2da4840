# taons.Archive: numpy arrays of a run archive, and any of its steps restored as taons-cli seek.
import os
import subprocess

import h5py
import numpy as np
import pytest

import taons
from conftest import CLI


def archived(tmp_path, steps=300, every=100, example="cluster"):
    path = tmp_path / "run.h5"
    done = subprocess.run(
        [CLI, "run", next(e.path for e in taons.examples() if e.name == example), "--steps", str(steps), "--every", str(every), "--archive", str(path)],
        capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return path


def test_arrays_are_the_runs(tmp_path):
    path = archived(tmp_path, 250, 100)
    run = taons.Archive(path)
    assert len(run) == 4
    assert list(run.steps) == [0, 100, 200, 250]
    assert run.positions.shape == (4, 20, 3) and run.positions.dtype == np.float64
    assert run.records.shape == (4, taons.RECORD_SIZE)
    sim = taons.example("cluster")
    for k, step in enumerate(run.steps):
        if k:
            sim.steps(int(step - run.steps[k - 1]))
        assert np.array_equal(run.positions[k], sim.position.astype(np.float64))
        assert np.array_equal(run.velocities[k], sim.velocity.astype(np.float64))
        assert np.array_equal(run.present[k], sim.present)
        assert run.records[k].tobytes() == sim.to_bytes()
    assert run.dt == float(sim.dt)
    assert "250" in repr(run)


@pytest.mark.parametrize("step", [0, 1, 99, 100, 101, 249, 250])
def test_simulation_equals_seek_and_a_fresh_run(tmp_path, step):
    path = archived(tmp_path, 250, 100)
    sim = taons.Archive(path).simulation(step)
    assert sim.step == step
    fresh = taons.example("cluster")
    fresh.steps(step)
    assert sim == fresh
    out = tmp_path / "sought.dao"
    done = subprocess.run([CLI, "seek", str(path), str(step), "--out", str(out)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert out.read_bytes() == sim.to_bytes()


def test_errors(tmp_path):
    path = archived(tmp_path, 20, 10)
    with pytest.raises(ValueError, match="step 21 is outside the archive"):
        taons.Archive(path).simulation(21)
    with pytest.raises(taons.FileError, match="File not found"):
        taons.Archive(tmp_path / "missing.h5")
    text = tmp_path / "text.h5"
    text.write_text("not hdf5")
    with pytest.raises(taons.ArchiveError, match="not an HDF5 file"):
        taons.Archive(text)
    other = tmp_path / "other.h5"
    with h5py.File(other, "w") as f:
        f.create_group("h5md/creator").attrs["name"] = "another simulator"
    with pytest.raises(taons.ArchiveError, match="made by another simulator"):
        taons.Archive(other)
    part = tmp_path / "part.h5"
    part.write_bytes(path.read_bytes())
    with h5py.File(part, "a") as f:
        del f["particles/taons/velocity/value"]
    with pytest.raises(taons.ArchiveError, match="damaged"):
        taons.Archive(part)
