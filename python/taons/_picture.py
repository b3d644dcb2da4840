"""Pictures of taons: the PNG of Simulation.picture() and the paths of plot()."""

import os
import struct
import zlib

import numpy as np

from taons import _core

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Without every, a path gets about this many points, as taons-cli plot gives it.
PATH_POINTS = 2000


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, rgb):
    """PNG bytes of a picture of width x height pixels given as RGB, three bytes a pixel, rows
    from the top: 8-bit truecolour, each row unfiltered, so the pixels come back exactly."""
    row = 3 * width
    if len(rgb) != row * height:
        raise ValueError(f"{width} x {height} pixels take {row * height} bytes, not {len(rgb)}")
    pixels = memoryview(rgb)
    raw = b"".join(b"\x00" + pixels[y * row:(y + 1) * row] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (PNG_SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, 6))
            + _chunk(b"IEND", b""))


def _whole(value, name, low):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or value < low:
        raise ValueError(f"{name} takes a whole number of {low} or more, not {value!r}")
    return int(value)


def _run_paths(sim, steps, every):
    """A copy of sim run steps steps: its positions (points, 20, 3) and present flags (points,
    20) at the start, every every-th step and the last, as taons-cli plot samples them."""
    run = sim.__copy__()
    positions = [np.array(run.position)]
    present = [np.array(run.present) != 0]
    done = 0
    while done < steps:
        chunk = min(every, steps - done)
        run.steps(chunk)
        done += chunk
        positions.append(np.array(run.position))
        present.append(np.array(run.present) != 0)
    return np.array(positions), np.array(present)


def _paths(source, steps, every):
    from taons._archive import Archive

    if isinstance(source, _core.Simulation):
        if source.is_figure:
            raise ValueError("plot draws taons' paths, and the spiral figure has none")
        steps = 0 if steps is None else _whole(steps, "steps", 0)
        if every is None:
            every = max(1, -(-steps // PATH_POINTS))
        return _run_paths(source, steps, _whole(every, "every", 1))
    if steps is not None or every is not None:
        raise ValueError("steps and every go with a Simulation, which plot runs; an archive or "
                         "an array of positions holds its paths")
    if isinstance(source, (str, bytes, os.PathLike)):
        with Archive(source) as run:
            return run.positions, run.present
    if isinstance(source, Archive):
        return source.positions, source.present
    positions = np.asarray(source)
    if positions.ndim != 3 or positions.shape[2] != 3 or positions.shape[1] > _core.TAONS:
        raise ValueError("plot takes a Simulation, a taons.Archive, an archive's path or "
                         "positions of shape (points, taons, 3) for up to "
                         f"{_core.TAONS} taons, not shape {positions.shape}")
    return positions, np.ones(positions.shape[:2], dtype=bool)


def plot(source, ax=None, *, steps=None, every=None, teta=0, psi=0, phi=0, taons=None,
         numbers=True, **line_options):
    """Draws the taons' paths with matplotlib as the program's view shows them, and returns the
    Axes.

    The view turns each point by the matrix of its angles teta, psi and phi (radians; 0, the
    view at start-up, by default) and shows the turned x to the right and the turned z
    downwards; so does this plot, in length units (a plain x-y plot shows many runs, which
    move in the plane the view shows, as flat lines). The turn is the view's own code.

    source is one of:
      - a Simulation: with steps=N a copy of it runs N steps (the simulation given is left as
        it is) and each path takes a point at the start, every `every` steps and the last
        (without every, about 2000 points, as taons-cli plot); without steps, its points alone;
      - a taons.Archive, or the path of a run archive: its frames' positions;
      - positions of shape (points, taons, 3), taon k in column k - 1.

    A taon's path breaks where it is absent. taons names the taons to draw (their numbers, 1 to
    20; default: every taon present at some point); numbers writes each one's number at its
    last point. ax is the Axes to draw into (default: a new figure's); line_options go to
    Axes.plot (lw=0.5, for instance). Each path is the line labelled "taon K". A run that fails
    raises its taons.FloatError.
    """
    positions, present = _paths(source, steps, every)
    turned = np.asarray(_core._turn(positions, teta=teta, psi=psi, phi=phi), dtype=np.float64)
    if taons is None:
        chosen = [k + 1 for k in range(positions.shape[1]) if present[:, k].any()]
    else:
        chosen = list(taons)
        for k in chosen:
            if isinstance(k, bool) or not isinstance(k, (int, np.integer)) or not (
                    1 <= k <= positions.shape[1]):
                raise ValueError(f"taons takes taons' numbers from 1 to {positions.shape[1]}, "
                                 f"not {k!r}")
    import matplotlib.pyplot as plt  # only here: the module imports without matplotlib

    if ax is None:
        _, ax = plt.subplots(figsize=(8, 4))
    colours = _core._colours()
    ax.set_facecolor("black")
    options = {"lw": 0.8}
    options.update(line_options)
    for k in chosen:
        x = np.where(present[:, k - 1], turned[:, k - 1, 0], np.nan)
        z = np.where(present[:, k - 1], turned[:, k - 1, 2], np.nan)
        colour = colours[(k - 1) % len(colours)]
        ax.plot(x, z, color=colour, label=f"taon {k}", **options)
        shown = np.flatnonzero(np.isfinite(x) & np.isfinite(z))
        if len(shown):
            last = shown[-1]
            ax.plot([x[last]], [z[last]], "o", color=colour, ms=3)
            if numbers:
                ax.annotate(str(k), (x[last], z[last]), xytext=(4, -4),
                            textcoords="offset points", color=colour, fontsize="small")
    ax.set_aspect("equal", adjustable="datalim")
    if not ax.yaxis_inverted():
        ax.invert_yaxis()  # the view's z points down the screen
    ax.set_xlabel("x turned (to the right)")
    ax.set_ylabel("z turned (downwards)")
    return ax
