# The module against taons-cli, byte for byte, and the views of the state.
import copy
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
from conftest import CLI, cli_run, head_on, odd_configurations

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
    with pytest.raises(TypeError, match="from_bytes takes bytes"):
        taons.Simulation.from_bytes("text")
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
    # A not-a-number passes a step's arithmetic silently; the module names it instead.
    sim.position[2, 1] = np.nan
    with pytest.raises(ValueError, match=r"position\[2, 1\] is not a number"):
        sim.steps(1)
    sim.position[2, 1] = 0
    sim.dt = np.nan
    with pytest.raises(ValueError, match="dt is not a number"):
        sim.steps(1)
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
