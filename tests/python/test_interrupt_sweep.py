"""Ctrl-C at many moments of each long call: SIGINT to this process while the call runs must end it with
KeyboardInterrupt within a second (1.5 s on a busy machine: a load average above half the cores).

Each case is first run once to measure its length L (at most CAP s: a longer call is interrupted there and
counted as that long); then it gets SIGINT at 0.1, 0.5, 1.5 and 3 s and, when it is shorter than the cap, at
0.3, 0.6 and 0.9 of L, less the moments within 0.3 s of an earlier one or later than L - 0.3 s (a call that
ends before a moment past L/2 ran faster this time, and gets none). So the set-up (tables, worker scratch),
the results and the kernels each get it. Serial (threads=1) every case, and with
a thread per core (threads=0) the cases whose set-up or chunks change with threads.

Cost: the cases run 4 s or more; each costs its measure (at most CAP s) and about 5 s of moments, some 11 s,
eight of them in all: about a minute and a half here (2026-12-31, 15 cores), as long on CI's two cores.
"""
import os
import signal
import threading
import time

import numpy as np
import pytest

import ringtools

CAP = 5.0


def _limit():
    return 1.5 if os.getloadavg()[0] > (os.cpu_count() or 1) / 2 else 1.0


def _focbisect_unordered(threads):
    # 200 agents on a grid of 10^7 points with one out of order: every step of every lane scans the grid.
    m, N = 10**7, 200
    grid = np.linspace(0, 50, m)
    grid[2] = grid[3] + 1
    Cnext = np.array([0.5 + 0.3 * grid, 0.6 + 0.3 * grid])
    cash = 20 + 10 * ((np.arange(1, N + 1) * 0.618) % 1)
    args = (np.full(N, 0.01), np.full(N, 40.0), np.zeros(N, bool), Cnext, grid, np.zeros(N, np.int64),
            np.array([[0.9, 0.1], [0.2, 0.8]]), cash)
    return lambda: ringtools.focbisect(*args, beta=0.95, r=0.04, sigma=2, threads=threads)


def _ringpath_one(threads):
    # One profile of 4*10^7 periods: tables, worker scratch and results of gigabytes before the search.
    Y = 1.0 + np.arange(1, 4 * 10**7 + 1) % 7
    return lambda: ringtools.ringpath(Y, 1.05, 0.9, 2, threads=threads)


def _ringpath_four(threads):
    # Four profiles of 10^7 periods: one worker's scratch each when threaded.
    Y = np.asfortranarray((1.0 + np.arange(1, 4 * 10**7 + 1) % 7).reshape(4, 10**7).T)
    return lambda: ringtools.ringpath(Y, 1.05, 0.9, 2, threads=threads)


def _ringsmooth(threads):
    # 5*10^7 profiles of two periods: results of 1.2 GB.
    Y = np.asfortranarray(np.tile([[1.0], [2.5]], (1, 5 * 10**7)))
    return lambda: ringtools.ringsmooth(Y, 1.05, threads=threads)


def _gridbracket(threads):
    # 6*10^7 queries on 2*10^6 points.
    grid = np.linspace(0, 1, 2 * 10**6)
    x = (np.arange(1, 6 * 10**7 + 1) * 0.6180339887) % 1
    return lambda: ringtools.gridbracket(x, grid, threads=threads)


CASES = {
    "focbisect_unordered": _focbisect_unordered,
    "ringpath_one": _ringpath_one,
    "ringpath_four": _ringpath_four,
    "ringsmooth": _ringsmooth,
    "gridbracket": _gridbracket,
}
THREADED = ("focbisect_unordered", "ringpath_four", "gridbracket")


def _interrupted_at(call, at):
    """Runs call() with SIGINT `at` s in: (whether the call ended by KeyboardInterrupt, s from SIGINT to then,
    s the call ran). A call that ends first gets no SIGINT."""
    lock = threading.Lock()
    state = {"running": True, "sent": None}

    def send():
        with lock:
            if state["running"]:
                state["sent"] = time.monotonic()
                os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(at, send)
    start = time.monotonic()
    interrupted = False
    try:
        timer.start()
        try:
            call()
        finally:
            with lock:
                state["running"] = False
    except KeyboardInterrupt:
        interrupted = True
    end = time.monotonic()
    timer.cancel()
    timer.join()
    back = end - state["sent"] if state["sent"] is not None else None
    return interrupted, back, end - start


def _moments(length):
    wanted = [0.1, 0.5, 1.5, 3.0] + ([0.3 * length, 0.6 * length, 0.9 * length] if length < CAP else [])
    kept = []
    for t in wanted:
        if t <= length - 0.3 and all(abs(t - k) >= 0.3 for k in kept):
            kept.append(t)
    return kept


BUILDS = [(name, 1) for name in CASES] + [(name, 0) for name in THREADED]


@pytest.mark.parametrize("name, threads", BUILDS, ids=[f"{n}-threads{t}" for n, t in BUILDS])
def test_ctrl_c_at_every_moment_ends_the_call_within_a_second(name, threads):
    call = CASES[name](threads)
    _, _, length = _interrupted_at(call, CAP)
    length = min(length, CAP)
    allowed = _limit()
    late = []
    for at in _moments(length):
        interrupted, back, ran = _interrupted_at(call, at)
        if not interrupted and at > length / 2:
            continue  # it ran faster this time (threads on a busy machine): no SIGINT came
        assert interrupted, f"{name} at {at:.2f} s: the call ended after {ran:.2f} s, before Ctrl-C"
        if back > allowed:
            late.append(f"at {at:.2f} s: back {back:.3f} s after SIGINT")
    assert not late, f"{name} (threads={threads}), allowed {allowed} s: " + "; ".join(late)
    # The next call runs as usual.
    assert ringtools.ringpath([0, 0, 0, 5, 0, 0], 1.05, 0.9, 2)[2] == 3
