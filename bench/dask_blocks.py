"""Which blocks pay off with ringtools.dask: time against block size on a LocalCluster of worker processes, beside
one local call (threads=0, every core; threads=1; threads equal to the workers), and what one task costs.

    /usr/bin/python3 bench/dask_blocks.py                        # 4 workers; writes docs/images/dask_blocks.png
    /usr/bin/python3 bench/dask_blocks.py --workers 8 --output /tmp/blocks.png

Run it with the Python that imports ringtools (a virtual environment's). The inputs are persisted on the workers
before the clock starts, as data made or loaded there would be. Two timings per block size:
- "compute": the results come back to the caller (what replaces one local call);
- "persist": the results stay on the workers (what a longer Dask computation sees).
Each point is the median of --repeats runs. Every run is checked to give the bits of the local call.
"""
import argparse
import logging
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import dask.array as da
from dask.distributed import Client, LocalCluster, wait

import ringtools
import ringtools.dask as rd

RINGPATH = dict(R=1.03, beta=0.95, sigma=2.0)
FOCBISECT = dict(beta=0.96, r=0.03, sigma=1.5)


def income_profiles(n, p, seed=1):
    """p seasonal profiles of n periods: a harvest of random size and timing, little between."""
    rng = np.random.default_rng(seed)
    t = np.arange(n)[:, None]
    peak = rng.integers(0, n, p)[None, :]
    size = 2 + 6 * rng.random(p)[None, :]
    return 0.2 + size * np.exp(-0.5 * ((t - peak) % n) ** 2 / 4) + 0.3 * rng.random((n, p))


def population(N, ns=5, m=60, seed=2):
    """N agents over ns income states, a policy table on an m-point grid, brackets [1e-3, cash]."""
    rng = np.random.default_rng(seed)
    grid = np.linspace(0, 40, m) ** 1.3 / 40**0.3
    Cnext = 0.3 + (0.15 + 0.05 * np.arange(1, ns + 1))[:, None] * np.sqrt(grid)[None, :]
    P = 0.7 * np.eye(ns) + 0.3 * rng.random((ns, ns))
    P /= P.sum(axis=1, keepdims=True)
    cash = 0.2 + 40 * rng.random(N)
    return dict(lo=np.full(N, 1e-3), hi=cash, held=rng.random(N) < 0.05, Cnext=Cnext, grid=grid,
                state=rng.integers(0, ns, N), P=P, cash=cash)


def median_time(run, repeats, between=lambda: None):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
        between()
    return statistics.median(times)


def scheduler_tasks(client):
    return client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.tasks))


def settle(client, tasks, timeout=60):
    """Waits until the scheduler has forgotten the last run's results, so that the next run computes them again."""
    deadline = time.monotonic() + timeout
    while scheduler_tasks(client) > tasks and time.monotonic() < deadline:
        time.sleep(0.01)


def same_bits(got, want):
    return all(np.asarray(g).dtype == np.asarray(w).dtype and
               np.array_equal(np.ascontiguousarray(g).view(np.uint8), np.ascontiguousarray(w).view(np.uint8))
               for g, w in zip(got, want))


def measure(client, name, size, blocks, make_dask, local, repeats, workers):
    """Times one problem: local calls, then the cluster at each block count."""
    print(f"\n{name}: {size}")
    rows = {"local": {}}
    for threads in (1, workers, 0):
        rows["local"][threads] = median_time(lambda: local(threads), repeats)
        print(f"  one local call, threads={threads}: {rows['local'][threads]:.3f} s")
    want = local(0)
    rows["cluster"] = []
    for count in blocks:
        outputs, per_block = make_dask(count)
        inputs = scheduler_tasks(client)  # the persisted inputs
        got = client.compute(list(outputs), sync=True)
        assert same_bits(got, want), f"{name}: {count} blocks do not give the bits of one local call"
        del got
        settle(client, inputs)
        computed = median_time(lambda: client.compute(list(outputs), sync=True), repeats,
                               lambda: settle(client, inputs))

        def persist():
            wait(client.persist(list(outputs)))  # the results are released on return
        persisted = median_time(persist, repeats, lambda: settle(client, inputs))
        rows["cluster"].append((per_block, count, computed, persisted))
        print(f"  {count:5d} blocks of {per_block:8d}: compute {computed:.3f} s, persist {persisted:.3f} s")
    return rows


def task_cost(client, repeats):
    """The round trip of tasks that do nothing, per task, in a batch of 1000."""
    def batch():
        client.gather(client.map(lambda i: i, range(1000), pure=False))
    return median_time(batch, repeats) / 1000


def per_block_cost(rows):
    """Slope of persist time against block count over the smallest blocks: what each further block adds."""
    counts = np.array([r[1] for r in rows["cluster"]], dtype=float)
    times = np.array([r[3] for r in rows["cluster"]])
    keep = counts >= counts.max() / 8
    slope, _ = np.polyfit(counts[keep], times[keep], 1)
    return slope


def plot(results, workers, machine, overhead, output):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, panels = plt.subplots(1, len(results), figsize=(11, 5.2), dpi=100)
    for axes, (name, unit, rows) in zip(panels, results):
        per_block = [r[0] for r in rows["cluster"]]
        axes.plot(per_block, [r[2] for r in rows["cluster"]], "o-", color="tab:blue", linewidth=2,
                  label=f"LocalCluster, {workers} processes: compute (results to the caller)")
        axes.plot(per_block, [r[3] for r in rows["cluster"]], "s--", color="tab:cyan", linewidth=1.5,
                  label="LocalCluster: persist (results stay on the workers)")
        styles = {0: ("tab:red", "-", "one local call, threads=0 (every core)"),
                  workers: ("tab:orange", "-.", f"one local call, threads={workers}"),
                  1: ("tab:gray", ":", "one local call, threads=1")}
        for threads, seconds in rows["local"].items():
            color, style, label = styles[threads]
            axes.axhline(seconds, color=color, linestyle=style, linewidth=1.5, label=label)
        axes.set(xscale="log", yscale="log", xlabel=f"{unit} per block", ylabel="seconds",
                 title=f"{name}: each further block adds {1e3 * per_block_cost(rows):.1f} ms")
        axes.grid(True, which="both", alpha=0.3)
    handles, labels = panels[0].get_legend_handles_labels()
    figure.legend(handles, labels, loc="lower center", ncol=3, fontsize=8)
    figure.suptitle(f"ringtools.dask: time against block size; an empty task costs {1e3 * overhead:.1f} ms\n{machine}",
                    fontsize=10)
    figure.tight_layout(rect=(0, 0.1, 1, 1))
    figure.savefig(output)
    plt.close(figure)


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--periods", type=int, default=104)
    parser.add_argument("--profiles", type=int, default=40_000)
    parser.add_argument("--agents", type=int, default=1_000_000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--output", default=os.path.join(here, "..", "docs", "images", "dask_blocks.png"))
    args = parser.parse_args(argv)

    date = subprocess.run(["date"], capture_output=True, text=True).stdout.strip()
    model = next((line.split(":", 1)[1].strip() for line in
                  subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines()
                  if line.startswith("Model name")), "unknown CPU")
    machine = f"{date}; {os.cpu_count()} cores of an {model}"
    print(machine, "; load average", os.getloadavg())

    blocks = [2**i for i in range(2, 11)]  # 4 .. 1024 blocks
    logging.getLogger("distributed.utils_perf").setLevel(logging.ERROR)  # its notes on garbage collection
    cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(cluster)
    try:
        overhead = task_cost(client, args.repeats)
        print(f"an empty task costs {1e3 * overhead:.2f} ms (round trip, in a batch of 1000)")

        Y = income_profiles(args.periods, args.profiles)

        def ringpath_blocks(count):
            per_block = -(-args.profiles // count)
            Yd = client.persist(da.from_array(Y, chunks=(args.periods, per_block)))
            wait(Yd)
            return rd.ringpath(Yd, **RINGPATH), per_block
        ringpath_rows = measure(client, "ringpath", f"{args.profiles} profiles of {args.periods} periods", blocks,
                                ringpath_blocks, lambda threads: ringtools.ringpath(Y, **RINGPATH, threads=threads),
                                args.repeats, args.workers)

        pop = population(args.agents)
        names = ("lo", "hi", "held", "Cnext", "grid", "state", "P", "cash")

        def focbisect_blocks(count):
            per_block = -(-args.agents // count)
            lazy = {k: da.from_array(v, chunks=per_block if v.ndim == 1 else v.shape) for k, v in pop.items()}
            lazy = dict(zip(lazy, client.persist(list(lazy.values()))))
            wait(list(lazy.values()))
            return rd.focbisect(*(lazy[k] for k in names), **FOCBISECT), per_block
        focbisect_rows = measure(client, "focbisect", f"{args.agents} agents", blocks, focbisect_blocks,
                                 lambda threads: ringtools.focbisect(**pop, **FOCBISECT, threads=threads),
                                 args.repeats, args.workers)
    finally:
        client.close()
        cluster.close()

    for name, rows in (("ringpath", ringpath_rows), ("focbisect", focbisect_rows)):
        print(f"{name}: each further block adds {1e3 * per_block_cost(rows):.2f} ms (persist, smallest blocks)")
    plot([("ringpath", "profiles", ringpath_rows), ("focbisect", "agents", focbisect_rows)], args.workers,
         machine, overhead, args.output)
    print(f"wrote {os.path.normpath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
