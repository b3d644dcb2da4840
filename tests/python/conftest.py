# What the module's tests share: the taons-cli they compare with and odd configurations.
import os
import subprocess

import h5py
import numpy as np
import pytest

import taons

CLI = os.environ.get("TAONS_CLI", "taons-cli")


def cli_run(path, steps, out, threads=None):
    """taons-cli run PATH --steps STEPS --out OUT: (exit code, stderr)."""
    command = [CLI, "run", str(path), "--steps", str(steps), "--out", str(out)]
    if threads is not None:
        command += ["--threads", str(threads)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stderr


@pytest.fixture
def cli():
    return cli_run


def head_on(dt=0.25):
    """Two taons without force (A = 0) flying at each other: they meet at x = 0 after four
    steps of 0.25, and step 5 divides by their distance, 0."""
    sim = taons.Simulation.new()
    sim.dt = dt
    sim.present[:2] = 1
    sim.position[0] = (-1, 0, 0)
    sim.position[1] = (1, 0, 0)
    sim.velocity[0] = (1, 0, 0)
    sim.velocity[1] = (-1, 0, 0)
    return sim


def odd_configurations():
    """name -> Simulation: failures at step 1 and mid-run, destruction, absent taons."""
    odd = {}
    same_place = taons.figure("square")
    same_place.position[1] = same_place.position[0]
    odd["fails at step 1"] = same_place
    odd["fails at step 5"] = head_on()
    overflow = taons.figure("square")
    overflow.A[:4] = np.longdouble("1e4900")
    odd["overflows"] = overflow
    destroyed = head_on(dt=0.125)
    destroyed.A[:2] = 1e-3
    destroyed.B[:2] = 1
    destroyed.destruction = True
    destroyed.ann = 0.3
    odd["destruction"] = destroyed
    scattered = taons.example("cluster")
    scattered.present[::3] = 0  # absent ones in between, their values left as they are
    scattered.present[1] = 7  # any byte but 0 is present, and kept
    odd["absent taons"] = scattered
    reserved = bytearray(taons.figure("square").to_bytes())
    reserved[21:24] = b"\x01\x02\x03"
    reserved[1644:1648] = b"\xfe\xed\xfa\xce"
    odd["reserved bytes"] = taons.Simulation.from_bytes(bytes(reserved))
    # Destruction's comparisons meet a quiet not-a-number in step 1.
    odd["quiet NaN, destruction on"] = quiet_nan_cases()["velocity, destruction on"][0]
    return odd


def stretch_last_frame(path, far=2**31 - 1):
    """Moves an archive's last frame to step far (its time, the interval and the checksums made
    to agree), so a seek just before it replays two thousand million steps."""
    with h5py.File(path, "r+") as f:
        group = f["particles/taons"]
        steps = group["position/step"][()]
        steps[-1] = far
        group["position/step"][...] = steps
        record = group["record/value"][-1]
        dt = np.frombuffer(record[10:20].tobytes() + bytes(6), dtype=np.longdouble)[0]  # DT
        times = group["position/time"][()]
        times[-1] = np.float64(np.longdouble(far) * dt)
        group["position/time"][...] = times
        f["parameters/taons_exact/every"][()] = far
    return far


def quiet_nan_cases():
    """name -> (simulation, destruction): a quiet not-a-number in each value the step reads."""
    cases = {}
    for destruction in (False, True):
        for field, where in [("dt", None), ("A", 1), ("B", 2), ("position", (3, 1)),
                             ("velocity", (0, 2))]:
            sim = taons.figure("square")
            sim.destruction = destruction
            if where is None:
                sim.dt = np.longdouble("nan")
            else:
                getattr(sim, field)[where] = np.longdouble("nan")
            cases[f"{field}, destruction {'on' if destruction else 'off'}"] = (sim, destruction)
    return cases


def digits(value):
    """value with the 17 significant digits taons-cli prints, read back as a longdouble."""
    if not np.isfinite(value):
        return np.longdouble(value)
    return np.longdouble(np.format_float_scientific(value, precision=16, unique=False))


def observables_rows(path):
    """step -> the row's values, each read as a longdouble from its text."""
    with open(path) as f:
        header = f.readline().strip().split(",")
        rows = {}
        for line in f:
            fields = line.strip().split(",")
            rows[int(fields[0])] = {name: np.longdouble(text)
                                    for name, text in zip(header[1:], fields[1:])}
    assert header == ["step", "time", "kinetic_energy", "potential_energy", "total_energy",
                      "momentum_x", "momentum_y", "momentum_z", "center_x", "center_y",
                      "center_z"]
    return rows
