#!/usr/bin/python3
"""Load a shipped example, run it, and plot the taons' paths into a PNG.

    PYTHONPATH=build/default/python /usr/bin/python3 examples/python/run_and_plot.py \
        --example bound-pair --steps 8000 --out paths.png
"""
import argparse

import matplotlib

matplotlib.use("Agg")  # a file, no window
import matplotlib.pyplot as plt
import numpy as np

import taons


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--example", default="bound-pair",
                        help="one of: " + ", ".join(e.name for e in taons.examples()))
    parser.add_argument("--steps", type=int, default=8000)
    parser.add_argument("--every", type=int, default=20, help="steps between two points")
    parser.add_argument("--out", default="paths.png")
    args = parser.parse_args()

    sim = taons.example(args.example)
    present = np.flatnonzero(sim.present)
    path = [sim.position[present].astype(float)]
    try:
        for _ in range(args.steps // args.every):
            sim.steps(args.every)
            path.append(sim.position[present].astype(float))
    except taons.FloatError as e:
        print(f"the run ended at {e}")
    path = np.array(path)  # (points, taons, 3)

    # The plane the paths spread in most: the two axes of the widest ranges.
    spread = np.ptp(path.reshape(-1, 3), axis=0)
    u, v = sorted(np.argsort(spread)[-2:])
    names = "xyz"
    fig, ax = plt.subplots(figsize=(7, 7))
    for k, taon in enumerate(present):
        ax.plot(path[:, k, u], path[:, k, v], lw=0.8, label=f"taon {taon + 1}")
    ax.set(xlabel=names[u], ylabel=names[v], aspect="equal")
    if len(present) <= 10:
        ax.legend(fontsize="small")
    fig.suptitle(f"{args.example}: {sim.step} steps of dt = {float(sim.dt):g}")
    fig.savefig(args.out, dpi=100)
    print(f"{args.out}: {len(present)} paths of {sim.step} steps")


if __name__ == "__main__":
    main()
