#!/usr/bin/python3
"""A sweep of 512 runs x 5,000 steps of the cluster example on a local Dask cluster of one
worker per core, against the same runs one by one in one process.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/python_sweep_bench.py \
        [--runs 512] [--steps 5000] [--workers CORES]

Prints both times, the speed-up (one by one over the cluster) and the goal, 0.7 x the
workers. Both sides run one step thread per run, and the results are checked equal.
"""
import argparse
import os
import time

import numpy as np
from distributed import Client, LocalCluster

import taons
from taons._sweep import run_one


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=512)
    parser.add_argument("--steps", type=int, default=5000)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    args = parser.parse_args()

    base = taons.example("cluster")
    changes = [{"B": base.B * (1 + np.longdouble(k) / (8 * args.runs))}
               for k in range(args.runs)]

    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      host="127.0.0.1", dashboard_address=None) as cluster, \
            Client(cluster) as client:
        client.wait_for_workers(args.workers)
        taons.sweep(base, changes[: args.workers], 10, client=client)  # workers warm
        start = time.perf_counter()
        on_cluster = taons.sweep(base, changes, args.steps, client=client)
        cluster_seconds = time.perf_counter() - start

    start = time.perf_counter()
    alone = [run_one(base, change, args.steps) for change in changes]
    alone_seconds = time.perf_counter() - start

    assert all(a == b for a, b in zip(on_cluster, alone)), "the cluster's results differ"
    speedup = alone_seconds / cluster_seconds
    print(f"{args.runs} runs x {args.steps} steps: one by one {alone_seconds:.2f} s, "
          f"Dask cluster of {args.workers} workers {cluster_seconds:.2f} s, "
          f"speed-up {speedup:.2f} = {speedup / args.workers:.2f} x workers "
          f"(goal >= {0.7 * args.workers:.1f} = 0.70 x workers); load average "
          f"{os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
