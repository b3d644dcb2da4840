# The first hour: the empty Simulation() and its repr, picture() as taons-cli movie's frame of the
# same state, and plot() as the view projects the paths.
import math
import os
import pickle
import re
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

import taons
from conftest import CLI, odd_configurations


def destroyed():
    """Two taons of equal A and B meeting with destruction on: both gone at step 7."""
    sim = odd_configurations()["destruction"]
    sim.steps(7)
    return sim


def some():
    sim = taons.Simulation()
    sim.present[[0, 1, 2, 3, 6, 9, 10]] = 1
    sim.dt = "0.005"
    return sim


def destruction_on():
    sim = taons.example("square")
    sim.destruction = True
    sim.ann = "0.25"
    return sim


REPRS = [
    ("none", taons.Simulation,
     "<taons.Simulation dt=0.01 taons=0 [] destruction=off step=0>"),
    ("some", some,
     "<taons.Simulation dt=0.005 taons=7 [1-4, 7, 10, 11] destruction=off step=0>"),
    ("destroyed", destroyed,
     "<taons.Simulation dt=0.125 taons=0 [] destruction=on ann=0.2999999999999999889 step=7>"),
    ("destruction on", destruction_on,
     "<taons.Simulation dt=0.001 taons=4 [1-4] destruction=on ann=0.25 step=0>"),
    ("spiral", lambda: taons.figure("spiral"), "<taons.Simulation the spiral figure>"),
]


@pytest.mark.parametrize("name, make, text", REPRS, ids=[r[0] for r in REPRS])
def test_repr_shows_dt_the_taons_present_and_destruction(name, make, text):
    sim = make()
    assert repr(sim) == text
    assert "\n" not in repr(sim)
    # A pickle keeps what the repr shows.
    assert repr(pickle.loads(pickle.dumps(sim))) == text


def test_simulation_without_a_path_is_the_empty_one():
    empty = taons.Simulation()
    assert empty == taons.Simulation.new() == taons.Simulation(None)
    assert not empty.present.any() and empty.step == 0 and not empty.destruction
    assert empty.dt == np.longdouble("0.01") and empty.ann == np.longdouble("0.01")
    # Each is a state of its own.
    other = taons.Simulation()
    other.present[0] = 1
    assert not empty.present.any()
    with pytest.raises(TypeError, match="Simulation\\(\\) is empty"):
        taons.Simulation("a.dao", "b.dao")


def read_png(data):
    """The pixels of an 8-bit RGB PNG as bytes, three a pixel, rows from the top; every chunk's
    checksum checked, every row's filter type 0 (none)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, []
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, kind
        chunks.append((kind, body))
        at += 12 + length
    assert at == len(data) and chunks[0][0] == b"IHDR" and chunks[-1] == (b"IEND", b"")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (depth, colour, interlace) == (8, 2, 0)
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    row = 3 * width
    assert len(raw) == (row + 1) * height
    assert all(raw[y * (row + 1)] == 0 for y in range(height))
    pixels = b"".join(raw[y * (row + 1) + 1:(y + 1) * (row + 1)] for y in range(height))
    return width, height, pixels


def movie_frame(tmp_path, sim, steps, options):
    """The last frame of `taons-cli movie` run on sim's file for steps steps with these options
    (Python's names): decoded from a GIF (lossless here) by ffmpeg, three bytes a pixel."""
    source = tmp_path / "state.dao"
    sim.save(source)
    movie = tmp_path / "run.gif"
    command = [CLI, "movie", str(source), "--steps", str(steps), "--every", str(max(steps, 1)),
               "--out", str(movie)]
    for name, value in options.items():
        flag = "--" + name.replace("_", "-")
        if isinstance(value, bool):
            command += [flag] if value else []
        else:
            command += [flag, str(value)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    raw = tmp_path / "run.rgb"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", str(movie), "-f", "rawvideo",
                    "-pix_fmt", "rgb24", str(raw)], check=True, timeout=120)
    frames = raw.read_bytes()
    size = 3 * options.get("width", 596) * options.get("height", 200)
    assert len(frames) % size == 0 and len(frames) >= size
    return frames[-size:]


# (name, example, steps before the picture, options)
PICTURES = [
    ("defaults", "planet", 0, {}),
    ("after a run", "chase", 700, {}),
    ("turned, scaled, odd sides", "cluster", 0,
     {"teta": "0.3", "psi": -0.5, "phi": "1.25", "scale": 95, "width": 301, "height": 177}),
    ("numbers and arrows", "cluster", 40, {"numbers": True, "arrows": True, "teta": 0.4}),
    ("follow a taon, shifted", "planet", 300,
     {"follow": 2, "shift_x": -40, "shift_y": "12.5", "arrows": True}),
    ("follow the mean", "burst", 200, {"follow": "mean", "numbers": True, "scale": 300}),
    ("destroyed taons", "destruction", 1000, {"numbers": True}),
]


@pytest.mark.skipif(shutil.which("ffmpeg") is None, reason="taons-cli movie needs ffmpeg")
@pytest.mark.parametrize("name, example, steps, options", PICTURES, ids=[p[0] for p in PICTURES])
def test_picture_is_the_movie_frame_of_that_state(tmp_path, name, example, steps, options):
    start = taons.example(example)
    expected = movie_frame(tmp_path, start, steps, options)
    sim = start.__copy__()
    sim.steps(steps)
    width, height, pixels = read_png(sim.picture(**options))
    assert (width, height) == (options.get("width", 596), options.get("height", 200))
    assert pixels == expected
    # Something is drawn: the taons' green at least.
    assert b"\x00\xff\x00" in pixels
    if options.get("arrows") or options.get("numbers"):
        assert pixels != read_png(sim.picture(**dict(options, arrows=False, numbers=False)))[2]


def test_a_changed_view_is_drawn_as_changed():
    sim = taons.example("square")
    before = sim.picture()
    sim.position[0] = (0.5, 0, 0.5)  # a write into the view is what the picture shows
    after = sim.picture()
    assert before != after
    assert after == sim.__copy__().picture()


def test_repr_png_is_the_default_picture_and_none_for_the_spiral():
    sim = taons.example("planet")
    assert sim._repr_png_() == sim.picture()
    spiral = taons.figure("spiral")
    assert spiral._repr_png_() is None
    with pytest.raises(ValueError, match="spiral figure"):
        spiral.picture()


BAD_OPTIONS = [
    ({"colour": "red"}, "picture has no option 'colour'"),
    ({"shift-x": 1}, "picture has no option 'shift-x'"),
    ({"width": 1}, "width takes a whole number of pixels from 2 to 10000, not 1"),
    ({"height": 10001}, "height takes a whole number of pixels from 2 to 10000"),
    ({"width": 30.0}, "width takes a whole number"),
    ({"height": True}, "height takes a whole number"),
    ({"teta": "x"}, "teta takes a finite number, not 'x'"),
    ({"psi": float("nan")}, "psi takes a finite number"),
    ({"phi": np.inf}, "phi takes a finite number"),
    ({"scale": None}, "scale takes a finite number"),
    ({"shift_x": [1, 2]}, "shift_x takes a finite number"),
    ({"shift_y": True}, "shift_y takes a finite number"),
    ({"follow": 0}, "follow takes None, 'mean' or a taon's number from 1 to 20, not 0"),
    ({"follow": 21}, "follow takes None, 'mean' or a taon's number"),
    ({"follow": "centre"}, "follow takes None, 'mean' or a taon's number"),
    ({"numbers": 2}, "numbers takes True or False"),
    ({"arrows": "yes"}, "arrows takes True or False"),
]


@pytest.mark.parametrize("options, message", BAD_OPTIONS, ids=[str(o) for o, _ in BAD_OPTIONS])
def test_a_bad_option_is_a_value_error_naming_it(options, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        taons.example("square").picture(**options)


def svg_paths(svg):
    """taon -> the pixels of its first polyline in a taons-cli plot SVG."""
    paths = {}
    for taon, body in re.findall(r'<g id="taon-(\d+)"[^>]*>\n(.*?)</g>', svg, re.S):
        lines = re.findall(r'<polyline points="([^"]*)"', body)
        if lines:
            # points at pixel centres: x.5
            paths[int(taon)] = [tuple(int(math.floor(float(c))) for c in p.split(","))
                                for p in lines[0].split()]
            assert all(c.endswith(".5") for p in lines[0].split() for c in p.split(","))
    return paths


def pixels_of(x, z, scale=120, width=596, height=200):
    """The view's pixels of turned points, repeats merged, as taons-cli plot writes them."""
    px = np.rint(round(width / 2) + x * scale / 2).astype(int)
    py = np.rint(round(height / 2) + z * scale / 2).astype(int)
    merged = []
    for p in zip(px.tolist(), py.tolist()):
        if not merged or merged[-1] != p:
            merged.append(p)
    return merged


def test_plot_projects_the_paths_as_taons_cli_plot_does(tmp_path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sim = taons.example("planet")
    steps, angles = 1500, {"teta": "0.7", "psi": "0.2", "phi": "-0.4"}
    out = tmp_path / "paths.svg"
    command = [CLI, "plot", sim_file(tmp_path, sim), "--steps", str(steps), "--out", str(out)]
    for name, value in angles.items():
        command += ["--" + name, value]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    expected = svg_paths(out.read_text())
    # The sun stays on one pixel (a path of one point has no line); the planet goes round.
    assert sorted(expected) == [2] and len(expected[2]) > 100

    ax = taons.plot(sim, steps=steps, **angles)
    assert sim.step == 0  # the simulation given is left as it was
    lines = {line.get_label(): line for line in ax.get_lines()}
    for taon, pixels in expected.items():
        line = lines[f"taon {taon}"]
        x, z = line.get_xdata(), line.get_ydata()
        assert len(x) == steps + 1
        assert pixels_of(x, z) == pixels
        assert line.get_color() == taons._core._colours()[taon - 1]
    sun = lines["taon 1"]
    assert len(pixels_of(sun.get_xdata(), sun.get_ydata())) == 1
    assert ax.yaxis_inverted()  # z downwards, as the view shows it
    plt.close(ax.figure)


def sim_file(tmp_path, sim):
    path = tmp_path / "start.dao"
    sim.save(path)
    return str(path)


def test_plot_shows_what_a_plain_x_y_plot_flattens():
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sim = taons.example("planet")
    ax = taons.plot(sim, steps=2000)
    run = sim.__copy__()
    run.steps(2000)
    # The planet moves in the x-z plane: y stays 0, the view's vertical (z) does not.
    assert (run.position[:2, 1] == 0).all()
    z = np.concatenate([line.get_ydata() for line in ax.get_lines()
                        if line.get_label().startswith("taon")])
    assert np.ptp(z) > 0.1
    plt.close(ax.figure)


def test_plot_takes_an_archive_its_path_and_positions_alike(tmp_path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sim = taons.example("chase")
    archive = tmp_path / "run.h5"
    run = sim.__copy__()
    run.steps(400, archive=archive, every=10)
    from_sim = taons.plot(sim, steps=400, every=10, teta=0.5)
    with taons.Archive(archive) as opened:
        from_archive = taons.plot(opened, teta=0.5)
        positions = opened.positions
    from_path = taons.plot(archive, teta=0.5)
    from_positions = taons.plot(positions[:, :2], teta=0.5)
    turned = np.asarray(taons._core._turn(positions, teta=0.5), dtype=float)

    def data(ax):
        return {line.get_label(): np.stack([line.get_xdata(), line.get_ydata()])
                for line in ax.get_lines() if line.get_label().startswith("taon")}

    reference = data(from_sim)
    assert sorted(reference) == ["taon 1", "taon 2"]
    for ax in (from_archive, from_path, from_positions):
        got = data(ax)
        assert sorted(got) == sorted(reference)
        for label, xy in reference.items():
            assert xy.shape == (2, 41)
            # The archive holds float64: equal to its rounding.
            assert np.allclose(got[label], xy, rtol=0, atol=1e-12)
            k = int(label.split()[1]) - 1
            assert (got[label] == turned[:, k][:, [0, 2]].T).all()
    plt.close("all")


def test_plot_breaks_a_path_where_its_taon_is_gone():
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sim = odd_configurations()["destruction"]
    ax = taons.plot(sim, steps=10, numbers=False)
    (line,) = [line for line in ax.get_lines() if line.get_label() == "taon 1"]
    x = line.get_xdata()
    assert np.isfinite(x[:7]).all() and np.isnan(x[7:]).all()
    plt.close(ax.figure)


@pytest.mark.parametrize("call, message", [
    (lambda: taons.plot(taons.figure("spiral")), "spiral figure has none"),
    (lambda: taons.plot(taons.example("square"), steps=-1), "steps takes a whole number"),
    (lambda: taons.plot(taons.example("square"), steps=5, every=0), "every takes a whole"),
    (lambda: taons.plot(np.zeros((3, 2))), "positions of shape (points, taons, 3)"),
    (lambda: taons.plot(np.zeros((3, 2, 3)), steps=4), "steps and every go with a Simulation"),
    (lambda: taons.plot(taons.example("square"), taons=[0]), "taons takes taons' numbers"),
    (lambda: taons.plot(taons.example("square"), teta="x"), "teta takes a finite number"),
])
def test_plot_refuses_what_it_cannot_draw(call, message):
    import matplotlib

    matplotlib.use("Agg")
    with pytest.raises(ValueError, match=re.escape(message)):
        call()


def test_the_module_imports_without_matplotlib():
    script = ("import sys\n"
              "sys.modules['matplotlib'] = None  # an import of it fails\n"
              "import taons\n"
              "sim = taons.example('square')\n"
              "assert sim.picture().startswith(b'\\x89PNG')\n"
              "print('matplotlib' in sys.modules and sys.modules['matplotlib'] is not None)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60, env=os.environ)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "False"
