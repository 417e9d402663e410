"""Per-call cost of tiny ringtools calls from Python, against numpy.searchsorted on one point.

    python3 bench/python/tiny_calls.py

Each figure is the best of several timeit repeats, in microseconds per call,
all measured in one run; the ratio column is each call over searchsorted.
"""
import platform
import sys
import timeit

import numpy as np

import ringtools


def best(stmt, number=200_000, repeat=7, **names):
    return min(timeit.repeat(stmt, globals=names, number=number, repeat=repeat)) / number * 1e6


def main():
    grid = np.linspace(0.0, 2.0, 5)
    Y = np.array([0.0, 0.0, 5.0, 0.0])
    Cnext = np.array([0.5 + 0.4 * grid, 0.7 + 0.4 * grid])
    P = np.array([[0.9, 0.1], [0.2, 0.8]])
    one = np.array([0.3])
    names = dict(np=np, ringtools=ringtools, grid=grid, Y=Y, Cnext=Cnext, P=P, one=one,
                 lo=np.array([0.01]), hi=np.array([1.0]), held=np.array([False]), state=np.array([0]),
                 cash=np.array([1.0]))
    rows = [
        ("numpy.searchsorted(grid, 0.3)", "np.searchsorted(grid, 0.3)"),
        ("gridbracket(0.3, grid)", "ringtools.gridbracket(0.3, grid)"),
        ("gridbracket(one, grid), one of shape (1,)", "ringtools.gridbracket(one, grid)"),
        ("ringpath(Y, 1.05, 0.9, 2), n = 4", "ringtools.ringpath(Y, 1.05, 0.9, 2)"),
        ("ringsmooth(Y, 1.05), n = 4", "ringtools.ringsmooth(Y, 1.05)"),
        ("focbisect of one agent, ns = 2, m = 5",
         "ringtools.focbisect(lo, hi, held, Cnext, grid, state, P, cash, beta=0.95, r=0.04, sigma=2.0)"),
        ("refused: gridbracket(0.3, [1.0])", "try:\n    ringtools.gridbracket(0.3, grid[:1])\nexcept ringtools.Error:\n    pass"),
    ]
    base = None
    print(f"# {platform.processor() or platform.machine()}, Python {sys.version.split()[0]}, NumPy {np.__version__}")
    print(f"{'call':48s} {'us/call':>8s} {'x searchsorted':>15s}")
    for label, stmt in rows:
        t = best(stmt, **names)
        base = base or t
        print(f"{label:48s} {t:8.2f} {t / base:15.2f}")


if __name__ == "__main__":
    main()
