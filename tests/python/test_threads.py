"""threads=0 uses the CPUs this process may use (its affinity mask, as taskset
or a Dask worker's binding sets it), and an explicit count no more than
those: the threads a call starts are counted in /proc while it runs."""
import os
import sys
import threading

import numpy as np
import pytest

import ringtools

pytestmark = pytest.mark.skipif(
    not sys.platform.startswith("linux") or len(os.sched_getaffinity(0)) < 3,
    reason="needs Linux and three CPUs allowed",
)


def _tasks():
    return len(os.listdir("/proc/self/task"))


def _extra_threads(cpus, threads, Y):
    """Runs ringsmooth(Y, 1.03, threads=threads) on the first `cpus` allowed
    CPUs; returns its results and the most threads it added."""
    allowed = sorted(os.sched_getaffinity(0))
    done = threading.Event()
    most = [0]

    def sample():  # started before the mask narrows, so it keeps every CPU
        while not done.is_set():
            most[0] = max(most[0], _tasks())

    sampler = threading.Thread(target=sample)
    sampler.start()
    while most[0] == 0:
        pass
    before = _tasks()
    os.sched_setaffinity(0, allowed[:cpus])  # this thread, which makes the call's threads
    try:
        result = ringtools.ringsmooth(Y, 1.03, threads=threads)
    finally:
        os.sched_setaffinity(0, allowed)
        done.set()
        sampler.join()
    return result, most[0] - before


@pytest.mark.parametrize(
    "cpus, threads, extra",
    [(1, 0, 0), (2, 0, 1), (3, 0, 2), (2, 8, 1), (3, 1, 0)],
)
def test_threads_within_the_cpus_allowed(cpus, threads, extra):
    Y = 0.5 + np.mod(np.outer(np.arange(1, 53), np.arange(1, 20001)), 7) / 7
    expected = ringtools.ringsmooth(Y, 1.03, threads=1)
    # On a loaded machine the counting thread may miss a call's threads (it
    # never sees more than there are): the most of up to three calls.
    result, added = _extra_threads(cpus, threads, Y)
    for _ in range(2):
        if added >= extra:
            break
        result, added = max([(result, added), _extra_threads(cpus, threads, Y)], key=lambda r: r[1])
    assert added == extra, f"{added} threads on {cpus} CPUs with threads={threads}"
    for got, want in zip(result, expected):
        assert got.dtype == want.dtype and got.shape == want.shape and got.tobytes() == want.tobytes()
