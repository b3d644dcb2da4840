# The module against taons-cli, byte for byte, and the views of the state.
import copy
import json
import gc
import os
import pickle
import re
import sys
import subprocess
import threading

import numpy as np
import pytest

import taons
from conftest import (CLI, cli_run, digits, head_on, observables_rows, odd_configurations,
                      quiet_nan_cases)

STEPS = 300


def configurations():
    cases = [(e.name, taons.Simulation(e.path)) for e in taons.examples()]
    return cases + list(odd_configurations().items())


@pytest.mark.parametrize("threads", [1, 4])
def test_steps_match_taons_cli_run(tmp_path, threads):
    cases = configurations()
    assert len(cases) >= 12
    for name, sim in cases:
        source = tmp_path / f"{name}.dao"
        sim.save(source)
        out = tmp_path / f"{name}-out.dao"
        code, stderr = cli_run(source, STEPS, out, threads)
        loaded = taons.Simulation(source)
        if code == 0:
            loaded.steps(STEPS, threads=threads)
            assert loaded.step == STEPS
            assert loaded.to_bytes() == out.read_bytes(), name
            continue
        # A failing run: the same step and message, and the state as before that step.
        assert code == 3, (name, stderr)
        failed, message = re.search(r"step (\d+): (.*)", stderr).groups()
        with pytest.raises(taons.FloatError) as caught:
            loaded.steps(STEPS, threads=threads)
        assert (caught.value.step, caught.value.message) == (int(failed), message), name
        assert str(caught.value) == f"step {failed}: {message}"
        assert loaded.step == int(failed) - 1
        code, _ = cli_run(source, int(failed) - 1, out, threads)
        assert code == 0
        assert loaded.to_bytes() == out.read_bytes(), name


def test_the_odd_cases_do_what_they_are_named_for():
    odd = odd_configurations()
    for name, step in [("fails at step 1", 1), ("fails at step 5", 5), ("overflows", 2)]:
        with pytest.raises(taons.FloatError) as caught:
            odd[name].steps(50)
        assert caught.value.step == step, name
    assert "overflow" in caught.value.message
    destroyed = odd["destruction"]
    destroyed.steps(50)
    assert list(destroyed.present[:2]) == [0, 0]
    assert odd["absent taons"].present[1] == 7


def test_steps_in_pieces_equal_one_run():
    whole = taons.example("cluster")
    pieces = taons.example("cluster")
    whole.steps(250)
    for n in (1, 0, 99, 150):
        pieces.steps(n, threads=1 + n % 3)
    assert whole == pieces and whole.to_bytes() == pieces.to_bytes()
    assert pieces.step == 250


def test_a_write_into_a_view_shows_in_the_next_step_and_the_saved_file(tmp_path):
    sim = taons.figure("square")
    view = sim.position
    view[2, 1] = np.longdouble("0.3")  # taon 3, y
    sim.A[0] = 6
    path = tmp_path / "changed.dao"
    sim.save(path)
    dump = subprocess.run([CLI, "dump", str(path)], capture_output=True, text=True,
                          check=True).stdout
    assert re.search(r"^Y\[3\] .* text=0\.3$", dump, re.M), dump
    assert re.search(r"^A\[1\] .* text=6$", dump, re.M)
    # The step sees the written value: the same as taons-cli on the saved file.
    sim.steps(20)
    out = tmp_path / "out.dao"
    assert cli_run(path, 20, out)[0] == 0
    assert sim.to_bytes() == out.read_bytes()
    assert taons.Simulation(path).to_bytes() != sim.to_bytes()


def test_views_are_the_state_itself_and_outlive_the_simulation():
    sim = taons.example("cluster")
    position = sim.position
    assert position.dtype == np.longdouble and position.shape == (20, 3)
    assert position.flags.writeable and not position.flags.owndata
    assert sim.A.shape == sim.B.shape == sim.present.shape == (20,)
    assert sim.velocity.shape == (20, 3)
    # Zero-copy: two views share memory, and stepping moves what the old view shows.
    assert np.shares_memory(position, sim.position)
    before = position.copy()
    sim.steps(10)
    assert not np.array_equal(before, position)
    record = sim.to_bytes()
    del sim
    gc.collect()
    assert position.base is not None
    assert np.array_equal(position, taons.Simulation.from_bytes(record).position)
    position[0, 0] = 1  # still the simulation's memory, kept alive by the view


def test_fields_and_exact_values():
    sim = taons.Simulation.new()
    assert sim.dt == np.longdouble("0.01") and sim.ann == sim.dt
    assert isinstance(sim.dt, np.longdouble)
    assert not sim.destruction and sim.step == 0 and not sim.present.any()
    third = np.longdouble(1) / 3
    sim.dt = third
    sim.destruction = True
    assert sim.dt == third  # all 64 bits, not a float's 53
    record = sim.to_bytes()
    assert record[10:20] == third.tobytes()[:10] and record[20] == 1
    sim.B = np.arange(20)
    assert sim.B[19] == 19
    sim.present = [True] * 20
    assert sim.present.sum() == 20


def test_pickle_and_copies_are_exact():
    sim = taons.example("chase")
    sim.steps(123)
    sim.position[4, 2] = np.nextafter(sim.position[4, 2], np.longdouble(1))
    for twin in (pickle.loads(pickle.dumps(sim)), copy.deepcopy(sim), copy.copy(sim)):
        assert twin == sim and twin.to_bytes() == sim.to_bytes()
        assert twin.step == 123
        assert not np.shares_memory(twin.position, sim.position)
        twin.steps(5)
        assert twin != sim
    spiral = pickle.loads(pickle.dumps(taons.figure("spiral")))
    assert spiral.is_figure and np.array_equal(spiral.shown, taons.figure("spiral").shown)
    error = pickle.loads(pickle.dumps(taons.FloatError(5, "Floating point overflow")))
    assert (error.step, error.message) == (5, "Floating point overflow")


def test_figures_and_examples():
    square = taons.figure("square")
    assert square.present.sum() == 4 and not square.is_figure
    assert np.all(square.A[:4] == 5)
    spiral = taons.figure("spiral")
    assert spiral.is_figure and spiral.shown[1, 0] == 1
    with pytest.raises(ValueError, match="figure"):
        spiral.steps(1)
    assert not spiral.shown.flags.writeable
    names = [e.name for e in taons.examples()]
    assert names == sorted(names) and "cluster" in names
    for e in taons.examples():
        assert os.path.isfile(e.path) and e.comment, e
    with pytest.raises(ValueError, match="no example named 'nothing'"):
        taons.example("nothing")
    with pytest.raises(ValueError, match="no figure"):
        taons.figure("circle")


def test_bad_input_raises_clear_exceptions(tmp_path):
    with pytest.raises(taons.FileError, match="File not found") as caught:
        taons.Simulation(tmp_path / "missing.dao")
    assert isinstance(caught.value, OSError)
    assert caught.value.filename == str(tmp_path / "missing.dao")
    short = tmp_path / "short.dao"
    short.write_bytes(b"\0" * 1000)
    with pytest.raises(taons.FileError, match="Read beyond end of file"):
        taons.Simulation(short)
    with pytest.raises(taons.FileError):
        taons.Simulation(tmp_path)  # a folder is no record
    with pytest.raises(taons.FileError):
        taons.figure("square").save(tmp_path / "no" / "such" / "folder.dao")
    with pytest.raises(ValueError, match="1648 bytes, not 1000"):
        taons.Simulation.from_bytes(b"\0" * 1000)
    for wrong in ("text", [0] * 1648, np.zeros(1648, np.uint8), None):
        with pytest.raises(TypeError, match="from_bytes takes bytes, bytearray or memoryview"):
            taons.Simulation.from_bytes(wrong)
    sim = taons.figure("square")
    with pytest.raises(ValueError, match=r"position takes an array of shape \(20, 3\), not \(3,\)"):
        sim.position = [1, 2, 3]
    with pytest.raises(ValueError):
        sim.position[:] = np.zeros((20, 2))
    with pytest.raises(ValueError, match="dt takes one number"):
        sim.dt = [1, 2]
    with pytest.raises(ValueError):
        sim.ann = "not a number"
    with pytest.raises(ValueError, match="steps takes a count"):
        sim.steps(-1)
    with pytest.raises(ValueError, match="threads takes 1 to 64"):
        sim.steps(1, threads=0)
    assert sim == taons.figure("square")  # nothing above changed it
    # A not-a-number passes a step's arithmetic silently; it fails step 1, naming the value.
    sim.position[2, 1] = np.nan
    with pytest.raises(taons.FloatError, match="step 1: Invalid floating point operation") as nan:
        sim.steps(1)
    assert isinstance(nan.value.__cause__, ValueError)
    assert str(nan.value.__cause__) == "position[2, 1] is not a number"
    sim.position[2, 1] = 0
    sim.dt = np.nan
    with pytest.raises(taons.FloatError) as nan:
        sim.steps(1)
    assert str(nan.value.__cause__) == "dt is not a number"
    assert sim.step == 0


def test_two_threads_step_two_simulations_at_once():
    alone = [taons.example("cluster"), taons.example("burst")]
    for sim in alone:
        sim.steps(2000)
    together = [taons.example("cluster"), taons.example("burst")]
    workers = [threading.Thread(target=sim.steps, args=(2000,), kwargs={"threads": 4})
               for sim in together + together]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    # Each simulation ran 4000 steps in two calls that waited for each other.
    for sim in alone:
        sim.steps(2000)
    assert together == alone


def test_head_on_meets_at_the_origin():
    sim = head_on()
    sim.steps(4)
    assert np.all(sim.position[:2] == 0)


def test_ctrl_c_stops_a_long_run_between_steps(tmp_path):
    script = (
        "import signal, sys, threading, os\n"
        "import taons\n"
        "sim = taons.example('cluster')\n"
        "threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()\n"
        "try:\n"
        "    sim.steps(10**12, threads=1)\n"
        "except KeyboardInterrupt:\n"
        "    sim.steps(0)\n"
        "    print(sim.step, sim.step % 4096)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    steps, rest = map(int, done.stdout.split())
    assert steps > 0 and rest == 0


def test_the_stubs_and_the_docstrings_cover_every_public_name():
    import ast
    stub = ast.parse(open(os.path.join(os.path.dirname(taons.__file__), "__init__.pyi")).read())
    top = {n.name for n in stub.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    top |= {t.id for n in stub.body if isinstance(n, ast.AnnAssign) for t in [n.target]}
    assert {name for name in top if not name.startswith("_")} == set(taons.__all__)
    [simulation] = [n for n in stub.body if isinstance(n, ast.ClassDef) and n.name == "Simulation"]
    stubbed = {n.name for n in simulation.body if isinstance(n, ast.FunctionDef)}
    public = {name for name in dir(taons.Simulation) if not name.startswith("_")}
    assert public <= stubbed
    for name in taons.__all__:
        assert getattr(taons, name).__doc__ or name.isupper(), name
    for name in public:
        assert getattr(taons.Simulation, name).__doc__, name


TESTS = os.path.dirname(os.path.abspath(__file__))


def run_python(script, *args, stdin=None):
    """script in a process of its own (an abort there is a failure here): its stdout."""
    done = subprocess.run([sys.executable, "-c", script, *map(str, args)], capture_output=True,
                          text=True, timeout=120, input=stdin,
                          env={**os.environ, "PYTHONPATH": os.pathsep.join(
                              [os.environ.get("PYTHONPATH", ""), TESTS])})
    assert done.returncode == 0, (done.returncode, done.stderr[-3000:])
    return done.stdout


def test_pickle_is_exact_for_every_protocol():
    script = (
        "import pickle, taons\n"
        "from conftest import odd_configurations\n"
        "cases = {e.name: taons.Simulation(e.path) for e in taons.examples()}\n"
        "cases.update(odd_configurations())\n"
        "cases['spiral'] = taons.figure('spiral')\n"
        "stepped = taons.example('chase')\n"
        "stepped.steps(123)\n"
        "cases['stepped'] = stepped\n"
        "for name, sim in cases.items():\n"
        "    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):\n"
        "        twin = pickle.loads(pickle.dumps(sim, protocol=protocol))\n"
        "        same = (type(twin) is taons.Simulation and twin == sim\n"
        "                and twin.step == sim.step and twin.is_figure == sim.is_figure\n"
        "                and twin.to_bytes() == sim.to_bytes()\n"
        "                and (not sim.is_figure or (twin.shown == sim.shown).all()))\n"
        "        print(name, protocol, 'exact' if same else 'differs')\n")
    lines = run_python(script).splitlines()
    assert len(lines) >= 6 * 15
    assert [line for line in lines if not line.endswith(" exact")] == []
    assert {line.split()[-2] for line in lines} == {str(p) for p in range(6)}


# Every way to an object of the type without a simulation in it, and what it must give: the
# empty simulation (what __new__ without a path makes), or a clear TypeError (ValueError for a
# state that is no simulation's, pickle's own error for a state given to a made one), never stray
# memory or an abort.
UNMADE = r"""
import copyreg, json, pickle, taons
S = taons.Simulation
record = taons.figure("square").to_bytes()
ways = {
    "Simulation.__new__(Simulation)": lambda: S.__new__(S),
    "Simulation()": lambda: S(),
    "Simulation.__new__ with two paths": lambda: S.__new__(S, "a.dao", "b.dao"),
    "pybind11's own __new__": lambda: S.__mro__[1].__new__(S),
    "object.__new__": lambda: object.__new__(S),
    "copyreg.__newobj__": lambda: copyreg.__newobj__(S),
    "copyreg._reconstructor": lambda: copyreg._reconstructor(S, object, None),
    "a pickle with no state (protocol 2)": lambda: pickle.loads(
        b"\x80\x02ctaons\nSimulation\nq\x00)\x81q\x01."),
    "a pickle with no state (protocol 0)": lambda: pickle.loads(
        b"ccopyreg\n_reconstructor\n(ctaons\nSimulation\nc__builtin__\nobject\nNtR."),
    "a pickle of the old state": lambda: pickle.loads(
        b"\x80\x02ctaons\nSimulation\n)\x81(C\x01xK\x00\x89tb."),
    "a subclass": lambda: type("Mine", (S,), {}),
    "a record of the wrong size": lambda: taons._restore(b"x", 0, False),
    "a record that is text": lambda: taons._restore("x" * 1648, 0, False),
    "a step below 0": lambda: taons._restore(record, -1, False),
    "a step that is no number": lambda: taons._restore(record, "3", False),
    "a figure flag that is text": lambda: taons._restore(record, 0, "no"),
}
for name, way in ways.items():
    try:
        made = way()
        print(json.dumps([name, "made", repr(made)]))
    except (TypeError, ValueError, pickle.UnpicklingError) as e:
        print(json.dumps([name, type(e).__name__, str(e)]))
# An __init__ called again on a made simulation changes nothing.
sim = taons.example("cluster")
before = sim.to_bytes()
sim.__init__(taons.examples()[0].path)
print(json.dumps(["__init__ again", "same" if sim.to_bytes() == before else "changed", ""]))
"""


def test_no_way_reaches_an_uninitialised_simulation():
    results = {name: (outcome, text) for name, outcome, text in
               map(json.loads, run_python(UNMADE).splitlines())}
    assert len(results) == 17
    empty = ("Simulation.__new__(Simulation)", "Simulation()", "copyreg.__newobj__",
             "a pickle with no state (protocol 2)")
    for name, (outcome, text) in results.items():
        if name == "__init__ again":
            assert outcome == "same"
        elif name in empty:
            assert (outcome, text) == ("made", repr(taons.Simulation.new())), name
        elif name.startswith(("a record of", "a step below")):
            assert outcome == "ValueError", (name, outcome, text)
        elif name == "a pickle of the old state":
            assert outcome == "UnpicklingError", (name, outcome, text)
        else:
            assert outcome == "TypeError", (name, outcome, text)
    assert results["Simulation.__new__ with two paths"][1].startswith(
        "Simulation(path) loads a configuration file")
    assert "not safe" in results["pybind11's own __new__"][1]
    # The path given to __new__ is loaded there: Simulation(path) and Simulation.__new__ agree.
    path = taons.examples()[0].path
    assert taons.Simulation.__new__(taons.Simulation, path) == taons.Simulation(path)
    assert taons.Simulation(path=path) == taons.Simulation(path)


@pytest.mark.parametrize("value, on", [
    (True, True), (False, False), (1, True), (0, False), (np.bool_(True), True),
    (np.bool_(False), False), (np.int64(1), True), (np.uint8(0), False),
    ("no", TypeError), ("False", TypeError), ("", TypeError), ("True", TypeError),
    (2, TypeError), (-1, TypeError), (1.0, TypeError), (0.0, TypeError), (None, TypeError),
    ([True], TypeError), (np.array([True]), TypeError), (b"\x00", TypeError),
])
def test_destruction_takes_strict_truth_values(value, on):
    sim = taons.figure("square")
    sim.destruction = True
    if on is TypeError:
        with pytest.raises(TypeError, match=r"destruction takes True or False \(or 0 or 1\)"):
            sim.destruction = value
        assert sim.destruction  # unchanged
        sim.destruction = False
        with pytest.raises(TypeError):
            sim.destruction = value
        assert not sim.destruction
        return
    sim.destruction = value
    assert sim.destruction is on
    assert sim.to_bytes()[20] == int(on)


def test_from_bytes_takes_every_buffer_of_a_record():
    sim = taons.example("cluster")
    sim.steps(10)
    record = sim.to_bytes()
    doubled = np.frombuffer(bytes(b for byte in record for b in (byte, 0)), np.uint8)
    given = {
        "bytes": record,
        "bytearray": bytearray(record),
        "memoryview of bytes": memoryview(record),
        "memoryview of a bytearray": memoryview(bytearray(record)),
        "memoryview of 16-bit words": memoryview(np.frombuffer(record, np.uint16)),
        "memoryview with a stride": memoryview(doubled)[::2],
        "memoryview cast to shape": memoryview(record).cast("B", (8, 206)),
    }
    for name, data in given.items():
        again = taons.Simulation.from_bytes(data)
        assert again.to_bytes() == record, name
    with pytest.raises(ValueError, match="1648 bytes, not 1647"):
        taons.Simulation.from_bytes(memoryview(record)[1:])
    released = memoryview(record)
    released.release()
    with pytest.raises(ValueError):
        taons.Simulation.from_bytes(released)


@pytest.mark.parametrize("name", list(quiet_nan_cases()))
def test_a_quiet_nan_fails_step_1_as_taons_cli_reports_it(tmp_path, name):
    sim, destruction = quiet_nan_cases()[name]
    before = sim.to_bytes()
    with pytest.raises(taons.FloatError) as caught:
        sim.steps(10)
    assert (caught.value.step, caught.value.message) == (1, "Invalid floating point operation")
    assert isinstance(caught.value.__cause__, ValueError)
    field = name.split(",")[0]
    assert re.fullmatch(rf"{field}(\[\d(, \d)?\])? is not a number", str(caught.value.__cause__))
    assert sim.step == 0 and sim.to_bytes() == before
    sim.steps(0)  # no step, nothing read
    # Also past step 0: the failing step is the next one, as the state stands.
    moved = taons.figure("square")
    moved.steps(5)
    moved.destruction = destruction
    moved.velocity[1, 0] = np.longdouble("nan")
    with pytest.raises(taons.FloatError) as caught:
        moved.steps(3)
    assert caught.value.step == 6 and moved.step == 5
    if destruction:
        # taons-cli meets it in the same step, with the same words (its comparisons do).
        source = tmp_path / "nan.dao"
        sim.save(source)
        code, stderr = cli_run(source, 10, tmp_path / "out.dao")
        assert code == 3
        assert stderr == f"taons-cli: {source}: step 1: Invalid floating point operation\n"


# What is measured of a state, computed here from the views in numpy's 80-bit longdouble, in
# taon order and in the order the definitions give, so the core's values must agree exactly.
def measured_here(sim):
    L = np.longdouble
    rows = [k for k in range(taons.TAONS) if sim.present[k]]
    x, u, A, B = sim.position.copy(), sim.velocity.copy(), sim.A.copy(), sim.B.copy()

    def at_zero(a, b):  # the limit of a exp(-b / r) as r -> 0
        return L(0) if b > 0 else a if b == 0 else a * L("inf")

    kinetic, potential = L(0), L(0)
    momentum, center = np.zeros(3, dtype=L), np.zeros(3, dtype=L)
    for n, i in enumerate(rows):
        kinetic += (u[i, 0] * u[i, 0] + u[i, 1] * u[i, 1] + u[i, 2] * u[i, 2]) / L(2)
        momentum += u[i]
        center += x[i]
        for j in rows[n + 1:]:
            d = x[i] - x[j]
            r = np.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
            if r > 0:
                terms = A[j] * np.exp(-B[j] / r) + A[i] * np.exp(-B[i] / r)
            else:
                terms = at_zero(A[j], B[j]) + at_zero(A[i], B[i])
            potential += terms / L(2)
    if rows:
        center /= L(len(rows))
    return kinetic, potential, kinetic + potential, momentum, center


def measuring_cases():
    """name -> (simulation, how many taons are present)."""
    cases = {"square": (taons.figure("square"), 4)}
    scattered = taons.example("cluster")
    scattered.present[::3] = 0
    scattered.present[1] = 7
    cases["absent taons"] = (scattered, int(np.count_nonzero(scattered.present)))
    destroyed = taons.example("destruction")
    before = int(np.count_nonzero(destroyed.present))
    destroyed.steps(4000)
    cases["destroyed taons"] = (destroyed, int(np.count_nonzero(destroyed.present)))
    assert cases["destroyed taons"][1] < before, "the destruction example destroys none"
    one = taons.Simulation.new()
    one.present[7] = 1
    one.position[7] = (1.5, -2, np.longdouble("0.1"))
    one.velocity[7] = (np.longdouble("0.3"), 4, -1)
    one.A[7], one.B[7] = 2, 1
    cases["one taon"] = (one, 1)
    cases["none"] = (taons.Simulation.new(), 0)
    # Pairs at one point add their limit: 0 for B > 0, A for B = 0.
    together = taons.Simulation.new()
    together.present[:3] = 1
    together.position[:2] = (0.5, 0.5, 0.5)
    together.position[2] = (-1, 0, 2)
    together.A[:3] = (3, 5, 7)
    together.B[:3] = (1, 0, 0.5)
    together.velocity[:3] = ((1, 0, 0), (0, -1, 0), (0, 0, 2))
    cases["two at one point"] = (together, 3)
    return cases


@pytest.mark.parametrize("name", list(measuring_cases()))
def test_the_measures_are_their_definitions(name):
    sim, present = measuring_cases()[name]
    assert np.count_nonzero(sim.present) == present
    kinetic, potential, total, momentum, center = measured_here(sim)
    for got, want in [(sim.kinetic_energy(), kinetic), (sim.potential_energy(), potential),
                      (sim.energy(), total)]:
        assert type(got) is np.longdouble and type(got) is type(sim.dt)
        assert got == want, (name, got, want)
    for got, want in [(sim.momentum(), momentum), (sim.center_of_mass(), center)]:
        assert got.dtype == np.longdouble and got.shape == (3,)
        np.testing.assert_array_equal(got, want, err_msg=name)
    if present == 0:
        assert sim.energy() == 0 and not sim.momentum().any() and not sim.center_of_mass().any()
    u, x = sim.velocity, sim.position
    for i in range(taons.TAONS):
        speed = np.sqrt(u[i, 0] * u[i, 0] + u[i, 1] * u[i, 1] + u[i, 2] * u[i, 2])
        assert sim.speed(i) == speed and sim.speed(i - taons.TAONS) == speed, (name, i)
        for j in range(taons.TAONS):
            d = x[i] - x[j]
            assert sim.distance(i, j) == np.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
    # Measuring changes nothing: the state, and the next steps, are as before.
    assert sim.to_bytes() == measuring_cases()[name][0].to_bytes()


def test_speed_and_distance_take_the_views_rows():
    sim = measuring_cases()["one taon"][0]
    assert sim.speed(7) == sim.speed(-13) > 0 and sim.speed(8) == 0
    assert sim.distance(7, 0) == sim.distance(-20, np.int64(7)) > 0
    for bad in (20, -21, 1 << 70):
        with pytest.raises(IndexError, match=f"taon {bad} is not a taon's row"):
            sim.speed(bad)
        with pytest.raises(IndexError, match=f"other {bad} is not"):
            sim.distance(0, bad)
    for bad in (1.0, "1", True, None):
        with pytest.raises(TypeError):
            sim.speed(bad)


def measures_as_row(sim):
    row = {"time": np.longdouble(sim.step) * sim.dt, "kinetic_energy": sim.kinetic_energy(),
           "potential_energy": sim.potential_energy(), "total_energy": sim.energy()}
    for axis, m, c in zip("xyz", sim.momentum(), sim.center_of_mass()):
        row[f"momentum_{axis}"], row[f"center_{axis}"] = m, c
    return row


@pytest.mark.parametrize("name", ["absent taons", "destruction", "cluster", "chase"])
def test_the_measures_are_taons_cli_runs_observables(tmp_path, name):
    cases = {**odd_configurations(), **{e.name: None for e in taons.examples()}}
    sim = cases[name] if cases[name] is not None else taons.example(name)
    source, out = tmp_path / "start.dao", tmp_path / "observables.csv"
    sim.save(source)
    steps, every = 60, 7
    done = subprocess.run([CLI, "run", str(source), "--steps", str(steps), "--every", str(every),
                           "--observables", str(out), "-q"], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    rows = observables_rows(out)
    assert sorted(rows) == list(range(0, steps, every)) + [steps]
    sim = taons.Simulation(source)
    for step in sorted(rows):
        sim.steps(step - sim.step)
        mine = measures_as_row(sim)
        for column, text_value in rows[step].items():
            # The same 80-bit value printed with 17 digits: the same digits.
            assert digits(mine[column]) == text_value, (name, step, column)
