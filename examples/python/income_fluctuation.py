"""The income-fluctuation problem in Python: time iteration with focbisect and gridbracket, the stationary
distribution of assets, and a sweep over the interest rate with ringtools.dask on a LocalCluster.

A household enters each period with assets a >= 0 and an income state s, has
cash on hand (1 + r)*a + y[s], consumes c and carries a' = cash - c into the
next period; it may not borrow (a' >= 0). Income follows a Markov chain with
transition matrix P (P[s, j] from state s to state j), marginal utility is
c**-sigma, and beta*(1 + r) < 1, so that assets stay bounded. Income is in
units of its mean.

Time iteration: given next period's policy C[j, l] (state j, grid point l),
every grid point and state is an agent; those whose Euler equation still
asks for more at c = cash are held at the borrowing limit, the others solve
    c**-sigma = beta*(1 + r) * sum_j P[s, j] * C_j(cash - c)**-sigma
with focbisect; gridbracket reads the policy at assets off the grid.

The stationary distribution puts each agent's mass on the grid points either
side of its next assets, with gridbracket's weights, and iterates until it
settles. The sweep solves the economy for several interest rates at once:
each step of time iteration is one ringtools.dask.focbisect call per rate,
all of them computed together on the cluster's workers, and it draws the
mean assets the household holds at each rate (the supply of capital).

    python3 examples/python/income_fluctuation.py                   # writes income_fluctuation.png here
    python3 examples/python/income_fluctuation.py --points 40 --rates 4 --output small.png

It draws without a display (matplotlib's Agg backend).
"""
import argparse

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ringtools  # noqa: E402

BETA, R_NET, SIGMA = 0.95, 0.03, 2.0    # beta*(1 + r) = 0.9785 < 1
Y = np.array([0.6, 1.4])                # income in the two states: mean 1
P = np.array([[0.9, 0.1], [0.1, 0.9]])  # persistent income
TOP = 40.0                              # the grid's top, well past the assets agents reach


def asset_grid(points):
    return TOP * np.linspace(0, 1, points) ** 2  # more points where the policy bends


def read_policy(C, grid, a):
    """C's policy of every state at assets a (1-D), linear between grid points: shape (ns, a.size)."""
    idx, w = ringtools.gridbracket(a, grid)
    return C[:, idx] * w + C[:, idx + 1] * (1 - w)


class Agents:
    """Every (state, grid point) of an economy as one agent, in C order of (ns, m)."""

    def __init__(self, grid, r):
        self.grid, self.r = grid, r
        self.cash = ((1 + r) * grid + Y[:, None]).ravel()
        self.state = np.repeat(np.arange(Y.size), grid.size)
        self.lo = np.full(self.cash.size, 1e-10)

    def held(self, C):
        # Held at the limit: at c = cash (nothing carried) the Euler equation still asks for more today.
        c0 = read_policy(C, self.grid, np.zeros(1))[:, 0]
        return self.cash ** -SIGMA > BETA * (1 + self.r) * (P[self.state] @ c0 ** -SIGMA)

    def start(self):
        return self.cash.reshape(Y.size, self.grid.size)  # consume all cash


def time_iteration(grid, r, tol):
    """The policy C[s, l] by time iteration with ringtools.focbisect, and the iterations it took."""
    agents = Agents(grid, r)
    C = agents.start()
    for iteration in range(1, 5001):
        c, _ = ringtools.focbisect(agents.lo, agents.cash, agents.held(C), C, grid, agents.state, P, agents.cash,
                                   beta=BETA, r=r, sigma=SIGMA)
        C_new = c.reshape(C.shape)
        change = np.abs(C_new - C).max()
        C = C_new
        if change < tol:
            return C, iteration
    raise RuntimeError(f"time iteration did not settle at r = {r}")


def stationary(C, grid, r, tol=1e-10):
    """The stationary distribution D[s, l] of the economy's agents over states and grid points."""
    ns, m = C.shape
    a_next = np.clip((1 + r) * grid + Y[:, None] - C, 0, grid[-1])  # within the grid
    idx, w = ringtools.gridbracket(a_next, grid)  # each agent's next assets: mass w on idx, 1 - w on idx + 1
    D = np.full((ns, m), 1 / (ns * m))
    for _ in range(100_000):
        # Each state's mass on next period's grid points, then over next period's states.
        here = np.array([np.bincount(idx[s], D[s] * w[s], m) + np.bincount(idx[s] + 1, D[s] * (1 - w[s]), m)
                         for s in range(ns)])
        D_new = P.T @ here
        if np.abs(D_new - D).max() < tol:
            return D_new
        D = D_new
    raise RuntimeError("the distribution did not settle")


def sweep(grid, rates, tol, client, steps=25):
    """The policy of each interest rate by time iteration over ringtools.dask, on the cluster.

    Each round chains `steps` steps of every unsettled rate lazily (the held
    flags and the next table are lazy too) and computes them all in one go; a rate settles at the first step whose change is below tol, so it
    stops where time_iteration would, with the same bits."""
    import dask
    import dask.array as da
    import ringtools.dask as rd

    economies = [Agents(grid, r) for r in rates]
    policies = [e.start() for e in economies]
    iterations = [0] * len(rates)
    settled = [False] * len(rates)
    while not all(settled):
        todo = [i for i, done in enumerate(settled) if not done]
        chains = []
        for i in todo:
            e = economies[i]
            shape = policies[i].shape
            C = da.from_array(policies[i])
            chain = []
            for _ in range(steps):
                held = da.from_delayed(dask.delayed(e.held)(C), shape=e.cash.shape, dtype=bool)
                # One block of agents a rate: the rates' chains run side by side on the workers.
                c, _ = rd.focbisect(e.lo, e.cash, held, C, grid, e.state, P, e.cash, beta=BETA, r=e.r, sigma=SIGMA)
                C = c.reshape(shape)
                chain.append(C)
            chains.append(chain)
        for i, chain in zip(todo, dask.compute(*chains, scheduler=client)):
            for C_new in chain:
                iterations[i] += 1
                change = np.abs(C_new - policies[i]).max()
                policies[i] = C_new
                if change < tol:
                    settled[i] = True
                    break
    return policies, iterations


def draw(grid, C, D, rates, mean_assets, output):
    figure, (left, middle, right) = plt.subplots(1, 3, figsize=(13.5, 4.7), dpi=100)
    shown = grid <= 12
    for s, colour in zip(range(Y.size), ("tab:blue", "tab:orange")):
        left.plot(grid[shown], C[s, shown], color=colour, linewidth=2.5, label=f"consumption, y = {Y[s]:.1f}")
    left.plot(grid[shown], (1 + R_NET) * grid[shown] + Y[0], "k:", linewidth=1, label="cash on hand, y = 0.6")
    left.set(xlim=(0, 12), ylim=(0, 2.5), xlabel="assets at the start of the period",
             ylabel="consumption (mean income = 1)", title=f"policies by time iteration, r = {R_NET}")
    # The share of agents with at most a, over both income states: a jump at 0, the borrowing limit.
    share = np.cumsum(D.sum(axis=0))
    mean = D.sum(axis=0) @ grid
    middle.step(grid[shown], share[shown], where="post", color="b", linewidth=2, label="share of agents")
    middle.plot([0], [share[0]], "bo", label=f"at the borrowing limit: {100 * share[0]:.1f}%")
    middle.axvline(mean, color="k", linestyle=":", label=f"mean assets {mean:.2f}")
    middle.set(xlim=(0, 12), ylim=(0, 1.02), xlabel="assets a", ylabel="share of agents with assets <= a",
               title="the stationary distribution")
    right.plot(np.array(rates) * 100, mean_assets, "bo-", linewidth=2, label="mean assets held")
    right.set(xlabel="interest rate r (%)", ylabel="mean assets (mean income = 1)",
              title="the supply of capital (ringtools.dask sweep)")
    for axes, where in ((left, "upper left"), (middle, "lower right"), (right, "upper left")):
        axes.legend(loc=where, fontsize=9)
        axes.grid(True)
    figure.tight_layout()
    figure.savefig(output)
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=200, help="asset grid points")
    parser.add_argument("--rates", type=int, default=7, help="interest rates in the sweep, from 0 to 4.5%%")
    parser.add_argument("--tol", type=float, default=1e-6, help="on consumption, between iterations")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the LocalCluster")
    parser.add_argument("--output", default="income_fluctuation.png", help="the PNG to write")
    args = parser.parse_args(argv)

    grid = asset_grid(args.points)
    C, iterations = time_iteration(grid, R_NET, args.tol)
    D = stationary(C, grid, R_NET)
    print(f"r = {R_NET}: {iterations} iterations; mean assets {(D.sum(axis=0) @ grid):.4f}; "
          f"{100 * D[:, 0].sum():.1f}% of agents at the borrowing limit")

    from distributed import Client, LocalCluster
    rates = list(np.round(np.linspace(0.0, 0.045, args.rates), 6))  # with 4 or 7 rates, 3% among them
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None,
                      host="127.0.0.1") as cluster, Client(cluster) as client:
        policies, counts = sweep(grid, rates, args.tol, client)
    mean_assets = [stationary(Cr, grid, r).sum(axis=0) @ grid for Cr, r in zip(policies, rates)]
    print(f"sweep over ringtools.dask on a LocalCluster of {args.workers} workers:")
    for r, a, Cr, n in zip(rates, mean_assets, policies, counts):
        same = ""
        if r == R_NET:
            same = ", the local policy's bits" if Cr.tobytes() == C.tobytes() else ", NOT the local policy's bits"
        print(f"  r = {r:.4f}: {n} iterations; mean assets {a:.4f}{same}")
    draw(grid, C, D, rates, mean_assets, args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
