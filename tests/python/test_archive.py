# taons.Archive and Simulation.steps(archive=...): the archive floor's reader and writer from
# Python, against taons-cli, hostile files, and the other programs that read archives.
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import h5py
import numpy as np
import pytest

import taons
from conftest import (CLI, digits, head_on, observables_rows, odd_configurations,
                      stretch_last_frame)

SOURCE = os.environ.get("TAONS_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
HOSTILE = os.path.join(SOURCE, "tests", "archive", "hostile_archives.py")


def example_path(name):
    return next(e.path for e in taons.examples() if e.name == name)


def cli(*args, timeout=120):
    return subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=timeout)


def archived(tmp_path, steps=300, every=100, example="cluster", name="run.h5"):
    path = tmp_path / name
    done = cli("run", example_path(example), "--steps", steps, "--every", every, "--archive", path)
    assert done.returncode == 0, done.stderr
    return path


def wait_for(condition, what, seconds=60):
    """Polls condition until it gives something true, and returns that; fails naming what
    after the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        assert time.monotonic() < deadline, \
            f"timed out waiting for {what() if callable(what) else what}"
        time.sleep(0.01)


def walk(group, prefix=""):
    """Every name under group, hard links each under all their names: (name, link, object)."""
    for key in group:
        name = prefix + key
        link = type(group.get(key, getlink=True)).__name__
        obj = group[key] if link == "HardLink" else None
        yield name, link, obj
        if isinstance(obj, h5py.Group):
            yield from walk(obj, name + "/")


def contents(path):
    """Every group, dataset and attribute of an HDF5 file: name -> what it holds."""
    def attributes(name, obj):
        return {f"{name}@{key}": (np.asarray(value).dtype.str, np.asarray(value).tobytes())
                for key, value in obj.attrs.items()}

    with h5py.File(path, "r") as f:
        found = attributes("/", f)
        for name, link, obj in walk(f):
            if isinstance(obj, h5py.Dataset):
                found[name] = (link, obj.dtype.str, obj.shape, obj.chunks, obj.fletcher32,
                               obj[()].tobytes())
            else:
                found[name] = (link,)
            if obj is not None:
                found.update(attributes(name, obj))
    return found


def test_arrays_are_the_runs(tmp_path):
    path = archived(tmp_path, 250, 100)
    run = taons.Archive(path)
    assert len(run) == 4
    assert list(run.steps) == [0, 100, 200, 250]
    assert (run.every, run.first_step, run.last_step) == (100, 0, 250)
    assert run.positions.shape == (4, 20, 3) and run.positions.dtype == np.float64
    assert run.records.shape == (4, taons.RECORD_SIZE)
    sim = taons.example("cluster")
    for k, step in enumerate(run.steps):
        if k:
            sim.steps(int(step - run.steps[k - 1]))
        assert np.array_equal(run.positions[k], sim.position.astype(np.float64))
        assert np.array_equal(run.velocities[k], sim.velocity.astype(np.float64))
        assert np.array_equal(run.present[k], sim.present)
        assert np.array_equal(run.ids[k], np.where(sim.present, np.arange(1, 21), -1))
        assert run.times[k] == float(np.longdouble(int(step)) * sim.dt)
        assert run.records[k].tobytes() == sim.to_bytes()
    first = taons.example("cluster")
    assert np.array_equal(run.A, first.A.astype(np.float64))
    assert np.array_equal(run.B, first.B.astype(np.float64))
    assert (run.dt, run.ann, run.destruction) == (float(first.dt), float(first.ann), False)
    assert run.author and "250" in repr(run)
    run.close()
    # What h5py reads from the file is what the reader gave, value for value.
    with h5py.File(path, "r") as f:
        group = f["particles/taons"]
        assert np.array_equal(group["position/value"][()], run.positions)
        assert np.array_equal(group["position/time"][()], run.times)
        assert np.array_equal(group["id/value"][()], run.ids)
        assert np.array_equal(group["record/value"][()], run.records)
        assert f["h5md/author"].attrs["name"].decode() == run.author


@pytest.mark.parametrize("step", [0, 1, 99, 100, 101, 249, 250])
def test_simulation_equals_seek_and_a_fresh_run(tmp_path, step):
    path = archived(tmp_path, 250, 100)
    sim = taons.Archive(path).simulation(step)
    assert sim.step == step
    fresh = taons.example("cluster")
    fresh.steps(step)
    assert sim == fresh
    out = tmp_path / "sought.dao"
    done = cli("seek", path, step, "--out", out)
    assert done.returncode == 0, done.stderr
    assert out.read_bytes() == sim.to_bytes()


def test_errors(tmp_path):
    path = archived(tmp_path, 20, 10)
    run = taons.Archive(path)
    for step in (21, -1):
        with pytest.raises(ValueError, match=f"step {step} is outside the archive") as caught:
            run.simulation(step)
        assert isinstance(caught.value, taons.ArchiveError)
        assert (caught.value.kind, caught.value.flaw) == ("step_outside", "none")
        assert caught.value.filename == str(path)
        assert str(caught.value) == f"step {step} is outside the archive (steps 0 to 20)"
    with pytest.raises(taons.ArchiveError, match="step 21 is outside"):
        run.frame(21)
    assert [run.frame(s) for s in (0, 9, 10, 20)] == [0, 0, 1, 2]
    with pytest.raises(TypeError):
        run.simulation(1.5)
    run.close()
    with pytest.raises(ValueError, match="is closed"):
        run.simulation(0)
    assert len(run) == 3 and run.positions.shape == (3, 20, 3)
    with pytest.raises(taons.FileError, match="File not found") as missing:
        taons.Archive(tmp_path / "missing.h5")
    assert missing.value.filename == str(tmp_path / "missing.h5")
    assert missing.value.errno == missing.value.cause == 2
    assert str(missing.value).endswith("File not found (No such file or directory)")
    with pytest.raises(taons.FileError):
        taons.Archive(tmp_path)  # a folder is no archive
    text = tmp_path / "text.h5"
    text.write_text("not hdf5")
    with pytest.raises(taons.ArchiveError, match="not an HDF5 file") as caught:
        taons.Archive(text)
    assert caught.value.kind == "not_hdf5"
    plain = tmp_path / "plain.h5"
    with h5py.File(plain, "w") as f:
        f["x"] = 1
    with pytest.raises(taons.ArchiveError, match="not an H5MD archive") as caught:
        taons.Archive(plain)
    assert caught.value.kind == "not_h5md"
    other = tmp_path / "other.h5"
    with h5py.File(other, "w") as f:
        f.create_group("h5md/creator").attrs["name"] = "another simulator"
    with pytest.raises(taons.ArchiveError, match="made by another simulator") as caught:
        taons.Archive(other)
    assert (caught.value.kind, caught.value.flaw) == ("other_program", "none")
    part = tmp_path / "part.h5"
    part.write_bytes(path.read_bytes())
    with h5py.File(part, "a") as f:
        del f["particles/taons/velocity/value"]
    with pytest.raises(taons.ArchiveError, match="damaged") as caught:
        taons.Archive(part)
    assert (caught.value.kind, caught.value.flaw) == ("damaged", "missing")
    # Exceptions travel between processes whole.
    import pickle
    again = pickle.loads(pickle.dumps(caught.value))
    assert (type(again), str(again), again.kind, again.flaw, again.filename) == (
        taons.ArchiveError, str(caught.value), "damaged", "missing", str(part))


def test_hostile_archives_are_refused_with_their_flaw_and_nothing_outside_is_read(tmp_path):
    """The shared table of hostile files: each refused with its flaw (or kind) and the message
    taons-cli prints. What the links and external datasets point to is made a FIFO first: a
    reader that opened one would wait for a writer forever, so the table runs in a process of
    its own, with a deadline."""
    out = tmp_path / "hostile"
    made = subprocess.run([sys.executable, HOSTILE, str(out)], capture_output=True, text=True,
                          timeout=300, env={**os.environ, "TAONS_CLI": CLI})
    assert made.returncode == 0, made.stderr
    cases = [line.split("\t") for line in made.stdout.splitlines()]
    assert len(cases) >= 15
    ours = {f"{case[0]}.h5" for case in cases} | {"good.h5"}
    outside = [name for name in os.listdir(out) if name not in ours]
    assert outside  # the links' and external datasets' targets
    for name in outside + ["missing-source.h5"]:
        target = out / name
        if target.exists():
            target.unlink()
        os.mkfifo(target)
    script = (
        "import json, sys, taons\n"
        "for case in sys.argv[2:]:\n"
        "    try:\n"
        "        taons.Archive(f'{sys.argv[1]}/{case}.h5')\n"
        "        print(json.dumps([case, 'read']), flush=True)\n"
        "    except taons.ArchiveError as e:\n"
        "        print(json.dumps([case, e.kind, e.flaw, str(e), e.filename]), flush=True)\n"
        "    except BaseException as e:\n"
        "        print(json.dumps([case, 'raised', type(e).__name__, str(e)]), flush=True)\n")
    done = subprocess.run([sys.executable, "-c", script, str(out)] + [c[0] for c in cases],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    results = {r[0]: r for r in map(json.loads, done.stdout.splitlines())}
    for case, flaw, fragment in cases:
        result = results[case]
        assert result[1] not in ("read", "raised"), result
        _, kind, got_flaw, message, filename = result
        assert (got_flaw if kind == "damaged" else kind) == flaw, result
        assert fragment in message, result
        assert filename == str(out / f"{case}.h5")
        said = cli("info", out / f"{case}.h5")
        assert said.returncode == 1
        assert said.stderr == f"taons-cli: {message}\n", case
    assert (out / "good.h5").exists() and len(taons.Archive(out / "good.h5")) > 1


def a_start_at_step_30():
    sim = taons.example("cluster")
    sim.steps(30)
    return sim


def writing_cases():
    """name -> (simulation, steps, every): examples, odd configurations, a run not at step 0."""
    odd = odd_configurations()
    return {
        "cluster every 1": (taons.example("cluster"), 40, 1),
        "cluster every 7": (taons.example("cluster"), 100, 7),
        "every beyond the run": (taons.example("bound-pair"), 25, 1000),
        "no steps": (taons.example("cluster"), 0, 5),
        "destruction": (odd["destruction"], 12, 3),
        "absent taons": (odd["absent taons"], 30, 4),
        "reserved bytes": (odd["reserved bytes"], 20, 6),
        "from step 30": (a_start_at_step_30(), 50, 20),
    }


@pytest.mark.parametrize("name", list(writing_cases()))
def test_steps_writes_the_archive_taons_cli_run_writes(tmp_path, name):
    sim, steps, every = writing_cases()[name]
    first = sim.step
    source = tmp_path / "start.dao"
    sim.save(source)
    ours = tmp_path / "ours.h5"
    sim.steps(steps, archive=ours, every=every)
    assert sim.step == first + steps
    assert not os.path.exists(taons.partial_archive_name(ours))
    theirs = tmp_path / "theirs.h5"
    done = cli("run", source, "--steps", steps, "--archive", theirs, "--every", every, "-q")
    assert done.returncode == 0, done.stderr
    with taons.Archive(ours) as run, taons.Archive(theirs) as cli_run:
        # The simulation's own step is the first frame's; the frames are the CLI's, K apart.
        assert list(run.steps) == [first + s for s in cli_run.steps]
        assert np.array_equal(run.records, cli_run.records)
        assert run.every == every
        assert run.simulation(first + steps) == sim
    if first == 0:
        assert contents(ours) == contents(theirs)
    else:
        mine, cli_file = contents(ours), contents(theirs)
        for key in mine:
            if not key.endswith(("/step", "/time")):
                assert mine[key] == cli_file[key], key


@pytest.mark.parametrize("name", ["destruction", "absent taons", "reserved bytes", "from step 30"])
def test_an_archive_written_by_steps_gives_back_every_state_exactly(tmp_path, name):
    sim, steps, every = writing_cases()[name]
    start = sim.step
    fresh_start = sim.to_bytes()
    path = tmp_path / "run.h5"
    sim.steps(steps, archive=path, every=every)
    run = taons.Archive(path)
    for step in sorted({start, start + 1, start + every - 1, start + every + 1,
                        start + steps - 1, start + steps}):
        if not start <= step <= start + steps:
            continue
        got = run.simulation(step, threads=2)
        fresh = taons.Simulation.from_bytes(fresh_start)
        fresh.steps(step - start)
        assert got.step == step
        assert got.to_bytes() == fresh.to_bytes(), (name, step)
        # And it runs on as the run did.
        got.steps(1)
        fresh.steps(1)
        assert got == fresh


def test_a_failed_step_leaves_the_archive_in_progress_and_the_old_archive(tmp_path):
    path = tmp_path / "run.h5"
    taons.figure("square").steps(5, archive=path)
    old = path.read_bytes()
    sim = head_on()
    with pytest.raises(taons.FloatError) as caught:
        sim.steps(50, archive=path, every=2)
    assert (caught.value.step, sim.step) == (5, 4)
    assert path.read_bytes() == old
    partial = taons.partial_archive_name(path)
    assert partial == str(path) + ".partial"
    left = taons.Archive(partial)
    assert list(left.steps) == [0, 2, 4]
    assert left.simulation(4) == sim


def test_bad_arguments_and_targets(tmp_path):
    sim = taons.figure("square")
    with pytest.raises(TypeError, match="every goes with archive"):
        sim.steps(3, every=2)
    for every, error in [(0, ValueError), (-1, ValueError), (1.5, TypeError), (True, TypeError),
                         ("2", TypeError)]:
        with pytest.raises(error):
            sim.steps(3, archive=tmp_path / "x.h5", every=every)
    assert sim.step == 0 and not (tmp_path / "x.h5").exists()
    sim.steps(3, archive=tmp_path / "x.h5", every=np.int64(2))
    assert list(taons.Archive(tmp_path / "x.h5").steps) == [0, 2, 3]
    with pytest.raises(taons.FileError, match="Path not found") as caught:
        sim.steps(3, archive=tmp_path / "no" / "such" / "run.h5")
    assert caught.value.filename == str(tmp_path / "no" / "such" / "run.h5")
    assert sim.step == 3  # nothing was run
    fifo = tmp_path / "fifo.h5"
    os.mkfifo(fifo)
    with pytest.raises(taons.FileError):
        sim.steps(3, archive=fifo)
    with pytest.raises(taons.FloatError, match="step 1: Invalid floating point operation"):
        nan = taons.figure("square")
        nan.position[0, 0] = np.longdouble("nan")
        nan.steps(3, archive=tmp_path / "nan.h5")
    assert not os.path.exists(taons.partial_archive_name(tmp_path / "nan.h5"))


def test_archive_layout_is_the_files(tmp_path):
    layout = taons.archive_layout()
    path = archived(tmp_path, 30, 10)
    with taons.Archive(path) as run:
        sizes = {"frames": len(run), "taon_count": 20}
    assert {row["type"] for row in layout} <= {"int32", "int64", "uint8", "float64"}
    # A link's dataset comes after the one it links to, as the writer makes them.
    paths = [row["path"] for row in layout]
    for k, row in enumerate(layout):
        assert row["link_of"] is None or row["link_of"] in paths[:k], row
    with h5py.File(path, "r") as f:
        for row in layout:
            dataset = f[row["path"]]
            assert dataset.dtype == np.dtype(row["type"]), row
            assert dataset.shape == tuple(sizes.get(d, d) for d in row["shape"]), row
            assert row["holds"]
            if row["link_of"] is not None:
                assert h5py.h5o.get_info(dataset.id).addr == \
                    h5py.h5o.get_info(f[row["link_of"]].id).addr, row
        names = {name for name, _, obj in walk(f) if isinstance(obj, h5py.Dataset)}
    assert names == {row["path"] for row in layout}


def test_ctrl_c_stops_a_seek_and_a_run_that_archives(tmp_path):
    # A replay of two thousand million steps: frame 290 of the good archive moved to a step
    # that far on (its time, the interval and the checksums made to agree).
    path = archived(tmp_path, 300, 10)
    far = stretch_last_frame(path)
    assert taons.Archive(path).last_step == far
    # The replay and the run release the GIL: a thread of the script beats meanwhile, and the
    # timer that sends Ctrl+C runs at all.
    script = (
        "import os, signal, sys, threading, time, taons\n"
        "beats = []\n"
        "def beat():\n"
        "    while True:\n"
        "        beats.append(1)\n"
        "        time.sleep(0.01)\n"
        "threading.Thread(target=beat, daemon=True).start()\n"
        "threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()\n"
        "try:\n"
        "    if sys.argv[1] == 'seek':\n"
        "        taons.Archive(sys.argv[2]).simulation(2**31 - 2)\n"
        "    else:\n"
        "        taons.example('cluster').steps(10**12, archive=sys.argv[2], every=1000)\n"
        "except KeyboardInterrupt:\n"
        "    print(len(beats))\n")
    for how, target in (("seek", path), ("steps", tmp_path / "long.h5")):
        done = subprocess.run([sys.executable, "-c", script, how, str(target)],
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, (how, done.stderr)
        assert int(done.stdout) > 5, how
    left = taons.Archive(taons.partial_archive_name(tmp_path / "long.h5"))
    assert left.first_step == 0 and left.every == 1000 and len(left) >= 1
    assert not (tmp_path / "long.h5").exists()


def test_mdanalysis_reads_the_positions(tmp_path):
    mda = pytest.importorskip("MDAnalysis")
    path = archived(tmp_path, 120, 10)
    with taons.Archive(path) as run:
        steps, times, positions, velocities = run.steps, run.times, run.positions, run.velocities
    universe = mda.Universe.empty(20)
    universe.load_new(str(path), format="H5MD", convert_units=False)
    assert universe.trajectory.n_frames == len(steps) == 13
    for k in (0, 5, 12):
        frame = universe.trajectory[k]
        assert np.array_equal(frame.positions, positions[k].astype(np.float32))
        assert np.array_equal(frame.velocities, velocities[k].astype(np.float32))
        assert frame.time == times[k]
        assert frame.data["step"] == steps[k]


def test_h5py_and_taons_read_one_archive_at_once_in_one_process(tmp_path):
    path = archived(tmp_path, 30, 10)
    with h5py.File(path, "r") as f:
        run = taons.Archive(path)
        assert np.array_equal(f["particles/taons/record/value"][()], run.records)
        with h5py.File(path, "r") as g:
            assert g["particles/taons/position/step"].shape == (4,)


def test_the_module_uses_the_shared_hdf5_that_h5py_loads():
    script = (
        "import ctypes, os, sys, taons\n"
        "assert 'h5py' not in sys.modules\n"
        "ctypes.CDLL('libhdf5_serial.so.103', mode=os.RTLD_NOLOAD | os.RTLD_LAZY)\n"
        "import h5py\n"
        "print(h5py.version.hdf5_version)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    nm = shutil.which("nm")
    if nm:
        # Its calls go to that library: HDF5's functions are undefined in the module itself.
        symbols = subprocess.run([nm, "-D", taons._core.__file__], capture_output=True,
                                 text=True, timeout=60).stdout.splitlines()
        undefined = [line.split()[-1].split("@")[0] for line in symbols if " U " in line]
        assert "H5Fopen" in undefined and "H5Dread" in undefined


def test_h5py_follows_a_live_run(tmp_path):
    path = tmp_path / "live.h5"
    partial = taons.partial_archive_name(path)
    run = subprocess.Popen([CLI, "run", example_path("cluster"), "--steps", "2000000000",
                            "--archive", str(path), "--every", "1", "-q"],
                           stderr=subprocess.PIPE, text=True)

    def live_file():
        try:
            return h5py.File(partial, "r", swmr=True)
        except OSError as e:  # not there yet, or not yet in single-writer mode
            live_file.error = e
            return None

    def frames_beyond(dataset, count):
        dataset.refresh()
        return dataset.shape[0] > count

    try:
        live_file.error = None
        with wait_for(live_file, lambda: f"the archive in progress to open ({live_file.error})") as f:
            values = f["particles/taons/position/value"]
            wait_for(lambda: frames_beyond(values, 0), "a first frame")
            seen = values.shape[0]
            wait_for(lambda: frames_beyond(values, seen), "more frames")
            grown = values.shape[0]
            assert values.shape[1:] == (20, 3)
            steps = f["particles/taons/position/step"]
            steps.refresh()
            assert list(steps[:3]) == [0, 1, 2]
            assert np.all(np.isfinite(values[grown - 1]))
        # One writer at a time: a second run on the same archive is refused.
        with pytest.raises(taons.ArchiveError) as caught:
            taons.figure("square").steps(3, archive=path)
        assert caught.value.kind == "in_use"
    finally:
        run.send_signal(signal.SIGTERM)
        _, stderr = run.communicate(timeout=60)
    assert run.returncode == 128 + signal.SIGTERM, stderr
    assert "stopped at step" in stderr and partial in stderr
    assert not path.exists()
    left = taons.Archive(partial)
    assert len(left) >= grown and list(left.steps[:3]) == [0, 1, 2]
    last = int(left.last_step)
    fresh = taons.example("cluster")
    fresh.steps(last)
    assert left.simulation(last) == fresh


def test_ase_reads_the_xyz_export(tmp_path):
    ase_io = pytest.importorskip("ase.io")
    helped = cli("export", "--help")
    assert "--xyz" in helped.stdout, helped.stderr
    sim = odd_configurations()["absent taons"]
    path = tmp_path / "run.h5"
    sim.steps(40, archive=path, every=10)
    run = taons.Archive(path)
    xyz = tmp_path / "run.xyz"
    done = cli("export", path, "--xyz", xyz)
    assert done.returncode == 0, done.stderr
    frames = ase_io.read(str(xyz), index=":")
    assert len(frames) == len(run) == 5
    for k, atoms in enumerate(frames):
        present = run.present[k]
        # Bit for bit the archive's float64 positions, as h5py and MDAnalysis read them.
        np.testing.assert_array_equal(atoms.get_positions(), run.positions[k][present],
                                      err_msg=f"frame {k}")
        np.testing.assert_array_equal(atoms.arrays["id"], run.ids[k][present])


def test_the_stubs_and_docstrings_cover_the_archive(tmp_path):
    import ast
    stub = ast.parse(open(os.path.join(os.path.dirname(taons.__file__), "__init__.pyi")).read())
    classes = {n.name: n for n in stub.body if isinstance(n, ast.ClassDef)}
    stubbed = {t.target.id for t in classes["Archive"].body if isinstance(t, ast.AnnAssign)}
    stubbed |= {n.name for n in classes["Archive"].body if isinstance(n, ast.FunctionDef)}
    run = taons.Archive(archived(tmp_path, 10, 5))
    methods = {name for name in dir(taons.Archive) if not name.startswith("_")}
    public = methods | {name for name in vars(run) if not name.startswith("_")}
    assert public <= stubbed
    for name in methods:
        assert getattr(taons.Archive, name).__doc__, name
    errors = {t.target.id for t in classes["ArchiveError"].body if isinstance(t, ast.AnnAssign)}
    assert {"filename", "message", "kind", "flaw"} <= errors
    for name in ("archive_layout", "partial_archive_name"):
        assert getattr(taons, name).__doc__, name


OBSERVABLES = ["kinetic_energy", "potential_energy", "total_energy", "momentum", "center_of_mass"]


@pytest.mark.parametrize("name", ["absent taons", "destruction", "cluster"])
def test_the_observables_are_each_frames_measures(tmp_path, name):
    sim = odd_configurations()[name] if name in odd_configurations() else taons.example(name)
    source, path, csv = tmp_path / "start.dao", tmp_path / "run.h5", tmp_path / "obs.csv"
    sim.save(source)
    done = cli("run", source, "--steps", 45, "--every", 10, "--archive", path,
               "--observables", csv, "-q")
    assert done.returncode == 0, done.stderr
    rows = observables_rows(csv)
    run = taons.Archive(path)
    assert list(run.steps) == sorted(rows) == [0, 10, 20, 30, 40, 45]
    for key in OBSERVABLES:
        value = getattr(run, key)
        assert value.dtype == np.longdouble
        assert value.shape == ((len(run),) if key.endswith("energy") else (len(run), 3)), key
    columns = {"kinetic_energy": ["kinetic_energy"], "potential_energy": ["potential_energy"],
               "total_energy": ["total_energy"], "momentum": [f"momentum_{a}" for a in "xyz"],
               "center_of_mass": [f"center_{a}" for a in "xyz"]}
    for k, step in enumerate(run.steps):
        state = run.simulation(int(step))
        for key in OBSERVABLES:
            archived_value = np.atleast_1d(getattr(run, key)[k])
            # The live state's measures, exactly, and taons-cli's row, digit for digit.
            mine = np.atleast_1d(getattr(state, "energy" if key == "total_energy" else key)())
            np.testing.assert_array_equal(archived_value, mine, err_msg=f"{key} at {step}")
            for value, column in zip(archived_value, columns[key]):
                assert digits(value) == rows[int(step)][column], (name, step, column)
    # The file's own observables are the same values rounded to float64.
    with h5py.File(path, "r") as f:
        for key in OBSERVABLES:
            stored = f[f"observables/{key}/value"][()]
            assert stored.dtype == np.float64
            np.testing.assert_array_equal(stored, getattr(run, key).astype(np.float64),
                                          err_msg=key)
    if name == "destruction":
        assert not run.present[-1].all() and run.present[0].sum() > run.present[-1].sum()
