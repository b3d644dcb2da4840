#!/usr/bin/python3
"""Sweep B of the bound pair over 200 values on a Dask cluster and plot which stay bound.

    PYTHONPATH=build/default/python /usr/bin/python3 examples/python/sweep_bound.py --out bound.png

starts a local cluster of one worker per CPU this process may use. On a cluster of many
machines, start `dask-scheduler` and `dask-worker tcp://SCHEDULER:8786` on each (see the README)
and give --scheduler tcp://SCHEDULER:8786: the sweep is the same line.
"""
import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
from distributed import Client, LocalCluster

import taons


def distance(sim):
    return float(np.linalg.norm((sim.position[0] - sim.position[1]).astype(float)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--values", type=int, default=200)
    parser.add_argument("--steps", type=int, default=20000)
    parser.add_argument("--scheduler", help="address of a running scheduler")
    parser.add_argument("--workers", type=int, default=len(os.sched_getaffinity(0)),
                        help="local workers (default: the CPUs this process may use)")
    parser.add_argument("--out", default="bound.png")
    args = parser.parse_args()

    base = taons.example("bound-pair")
    b_values = np.linspace(np.longdouble("0.02"), np.longdouble("6"), args.values)
    changes = [{"B": np.where(base.present, b, base.B)} for b in b_values]

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    with client:
        results = taons.sweep(base, changes, args.steps, client=client)

    b = b_values.astype(float)
    failed = [isinstance(r, taons.FloatError) for r in results]
    d = np.array([np.nan if f else distance(r) for f, r in zip(failed, results)])
    bound = d < 2  # they started one unit apart
    fig, ax = plt.subplots(figsize=(8, 4))
    ax.scatter(b[bound], d[bound], s=8, c="tab:blue", label="bound")
    ax.scatter(b[~bound & ~np.isnan(d)], d[~bound & ~np.isnan(d)], s=8, c="tab:red",
               label="flew apart")
    ax.set(xlabel="B of both taons", ylabel=f"distance after {args.steps} steps",
           yscale="log", title="The bound pair over B")
    ax.legend()
    fig.savefig(args.out, dpi=100)
    print(f"{args.out}: {int(bound.sum())} of {len(results)} stay bound, "
          f"{sum(failed)} runs failed")


if __name__ == "__main__":
    main()
