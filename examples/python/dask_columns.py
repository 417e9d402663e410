"""Many machines through Dask: ringpath over thousands of income profiles and
focbisect over a large population, split into blocks that the workers of a
dask.distributed cluster compute; the blocks are gathered and checked against
one local call, bit for bit.

    python3 examples/python/dask_columns.py                   # a LocalCluster of 4 worker processes
    python3 examples/python/dask_columns.py --workers 8
    python3 examples/python/dask_columns.py --scheduler tcp://10.0.0.5:8786   # a running cluster

On a real cluster every worker needs ringtools installed (the same build, so
the same bits: every build compiles without contraction of a*b+c). Profiles
are independent, and so are agents: any split gives the results of one call.
The script prints what a task costs: the round trip of an empty task and the
time per block.
"""
import argparse
import sys
import time

import numpy as np

import ringtools


def income_profiles(n, p, seed=1):
    """p seasonal profiles of n periods: a harvest or two of random size and timing, little between."""
    rng = np.random.default_rng(seed)
    t = np.arange(n)[:, None]
    peak = rng.integers(0, n, p)[None, :]
    size = 2 + 6 * rng.random(p)[None, :]
    Y = 0.2 + size * np.exp(-0.5 * ((t - peak) % n) ** 2 / 4)
    Y[:, ::3] += 0.5 * rng.random((n, (p + 2) // 3))
    return Y


def population(N, ns=5, m=60, seed=2):
    """N agents over ns income states, a policy table Cnext on an m-point grid, brackets [1e-3, cash]."""
    rng = np.random.default_rng(seed)
    grid = np.linspace(0, 40, m) ** 1.3 / 40**0.3
    Cnext = 0.3 + (0.15 + 0.05 * np.arange(1, ns + 1))[:, None] * np.sqrt(grid)[None, :]
    P = 0.7 * np.eye(ns) + 0.3 * rng.random((ns, ns))
    P /= P.sum(axis=1, keepdims=True)
    cash = 0.2 + 40 * rng.random(N)
    return dict(lo=np.full(N, 1e-3), hi=cash, held=rng.random(N) < 0.05, Cnext=Cnext, grid=grid,
                state=rng.integers(0, ns, N), P=P, cash=cash)


RINGPATH = dict(R=1.03, beta=0.95, sigma=2.0)
FOCBISECT = dict(beta=0.96, r=0.03, sigma=1.5)


def ringpath_block(Y):
    """One block of profiles on a worker (a function of this file: Dask sends it by value)."""
    return ringtools.ringpath(Y, RINGPATH["R"], RINGPATH["beta"], RINGPATH["sigma"])


def focbisect_block(agents, Cnext, grid, P):
    lo, hi, held, state, cash = agents
    return ringtools.focbisect(lo, hi, held, Cnext, grid, state, P, cash, **FOCBISECT)


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    bytes_a, bytes_b = (np.ascontiguousarray(x).view(np.uint8) for x in (a, b))
    return a.shape == b.shape and a.dtype == b.dtype and np.array_equal(bytes_a, bytes_b)


def run(client, periods, profiles, agents, blocks):
    """Computes both problems in `blocks` blocks on the cluster and once locally; True when every bit agrees."""
    ok = True
    workers = len(client.scheduler_info()["workers"])

    # What a task costs by itself: the round trip of tasks that do nothing.
    start = time.perf_counter()
    client.gather(client.map(lambda i: i, range(200), pure=False))
    empty = (time.perf_counter() - start) / 200
    print(f"cluster: {workers} workers; an empty task costs {1e3 * empty:.2f} ms of scheduling (200 in a batch)")

    # ringpath: blocks of columns.
    Y = income_profiles(periods, profiles)
    edges = np.linspace(0, profiles, blocks + 1).astype(int)
    start = time.perf_counter()
    # The blocks go to the workers first (scatter), then the tasks that use them.
    data = client.scatter([Y[:, a:b] for a, b in zip(edges[:-1], edges[1:])])
    futures = [client.submit(ringpath_block, block, pure=False) for block in data]
    parts = client.gather(futures)
    spread = time.perf_counter() - start
    A, C, k = (np.concatenate([part[i] for part in parts], axis=-1) for i in range(3))
    start = time.perf_counter()
    local = ringtools.ringpath(Y, **RINGPATH)
    alone = time.perf_counter() - start
    same = all(same_bits(x, y) for x, y in zip((A, C, k), local))
    ok &= same
    print(f"ringpath: {profiles} profiles of {periods} periods in {blocks} blocks: {spread:.2f} s on the cluster, "
          f"{alone:.2f} s in one local call; {1e3 * spread / blocks:.1f} ms per block; "
          f"{'same bits' if same else 'DIFFERENT BITS'}")

    # focbisect: blocks of agents; the economy goes to the workers once.
    pop = population(agents)
    Cnext, grid, P = (client.scatter(pop[name], broadcast=True) for name in ("Cnext", "grid", "P"))
    edges = np.linspace(0, agents, blocks + 1).astype(int)
    per_agent = [pop[name] for name in ("lo", "hi", "held", "state", "cash")]
    start = time.perf_counter()
    data = client.scatter([[x[a:b] for x in per_agent] for a, b in zip(edges[:-1], edges[1:])])
    futures = [client.submit(focbisect_block, block, Cnext, grid, P, pure=False) for block in data]
    parts = client.gather(futures)
    spread = time.perf_counter() - start
    c, resid = (np.concatenate([part[i] for part in parts]) for i in range(2))
    start = time.perf_counter()
    local = ringtools.focbisect(**pop, **FOCBISECT)
    alone = time.perf_counter() - start
    same = same_bits(c, local[0]) and same_bits(resid, local[1])
    ok &= same
    print(f"focbisect: {agents} agents in {blocks} blocks: {spread:.2f} s on the cluster, {alone:.2f} s in one "
          f"local call; {1e3 * spread / blocks:.1f} ms per block; {'same bits' if same else 'DIFFERENT BITS'}")
    return ok


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="address of a running scheduler (tcp://host:8786); default: a LocalCluster")
    parser.add_argument("--workers", type=int, default=4, help="worker processes of the LocalCluster")
    parser.add_argument("--periods", type=int, default=104)
    parser.add_argument("--profiles", type=int, default=20000)
    parser.add_argument("--agents", type=int, default=1_000_000)
    parser.add_argument("--blocks", type=int, default=32)
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster

    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
    try:
        ok = run(client, args.periods, args.profiles, args.agents, args.blocks)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print("every block gave the bits of one local call" if ok else "FAILED: a block differs from the local call")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
