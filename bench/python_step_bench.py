#!/usr/bin/python3
"""sim.steps(N) from Python against `taons-cli run --steps N` on the cluster example.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/python_step_bench.py \
        build/default/taons-cli [--steps 100000] [--turns 3]

Each turn runs the CLI, then the module, on the default threads and on one thread; the best
turn of each counts (a busy machine only slows a turn). The ratio is the CLI's time over the
module's: 1 is as fast, more is faster.
"""
import argparse
import re
import subprocess
import time

import taons


def cli_seconds(cli, path, steps, threads):
    command = [cli, "run", path, "--steps", str(steps)]
    if threads:
        command += ["--threads", str(threads)]
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    # The CLI's own figure: the stepping alone, without start-up and loading.
    return float(re.search(r"steps in ([0-9.]+) s", done.stderr).group(1))


def module_seconds(path, steps, threads):
    sim = taons.Simulation(path)
    start = time.perf_counter()
    sim.steps(steps, threads=threads)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--steps", type=int, default=100000)
    parser.add_argument("--turns", type=int, default=3)
    args = parser.parse_args()
    path = taons.examples()[[e.name for e in taons.examples()].index("cluster")].path
    for threads, label in [(None, f"default threads ({taons.default_threads()})"), (1, "1 thread")]:
        cli, module = [], []
        for _ in range(args.turns):
            cli.append(cli_seconds(args.cli, path, args.steps, threads))
            module.append(module_seconds(path, args.steps, threads))
        c, m = min(cli), min(module)
        print(f"cluster, {args.steps} steps, {label}: taons-cli {c:.3f} s, "
              f"module {m:.3f} s, ratio {c / m:.3f} (goal >= 0.97)")


if __name__ == "__main__":
    main()
