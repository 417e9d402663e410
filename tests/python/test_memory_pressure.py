"""Calls with memory nearly exhausted: refused with plugin:outOfMemory or
answered, never the end of the process.

A worker thread must never raise a C++ exception: throwing needs the
thread's share of the C++ runtime's thread-local storage, which the C
library allocates on first use for a library loaded at run time (as this
extension is); when that allocation fails as well, the C library ends the
process ("cannot allocate memory for thread-local data: ABORT"). So each
case runs in a child process that lowers its own address-space limit
(RLIMIT_AS) step by step to a little above what it already uses, calls the
plug-in a few times at each step and then lifts the limit again. Where
exactly an allocation fails depends on the process's layout, so the steps
sweep a range of headroom: some step lands where a worker's allocation,
and not the calling thread's, is the one that fails.
"""
import os
import subprocess
import sys
import textwrap

import pytest

pytest.importorskip("resource")

# The child: builds the inputs, then for each headroom (MiB) calls the
# plug-in three times under the limit; prints one line per call.
CHILD = textwrap.dedent(
    """
    import resource, sys
    import numpy as np
    import ringtools

    plugin, threads = sys.argv[1], int(sys.argv[2])
    rng = np.random.default_rng(5)
    if plugin == "ringpath":
        Y = rng.random((2000, 64))
        call = lambda: ringtools.ringpath(Y, 1.001, 0.985, 2, threads=threads)
    elif plugin == "ringsmooth":
        Y = rng.random((4000, 256))
        call = lambda: ringtools.ringsmooth(Y, 1.001, threads=threads)
    elif plugin == "focbisect":
        N, m = 200000, 400
        grid = np.linspace(0.0, 40.0, m)
        Cnext = np.vstack([0.5 + 0.3 * grid, 0.6 + 0.3 * grid])
        P = np.array([[0.9, 0.1], [0.2, 0.8]])
        lo, hi = np.full(N, 0.01), np.full(N, 30.0)
        held, state = np.zeros(N, dtype=bool), rng.integers(0, 2, N)
        cash = 20.0 + 10.0 * rng.random(N)
        call = lambda: ringtools.focbisect(lo, hi, held, Cnext, grid, state, P, cash,
                                           beta=0.95, r=0.04, sigma=2.0, threads=threads)
    else:
        grid = np.sort(rng.random(100000))
        x = rng.random(2000000)
        call = lambda: ringtools.gridbracket(x, grid, threads=threads)
    call()  # every library the call needs is loaded before the limit is set

    page = resource.getpagesize()
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    for headroom in range(0, 124, 4):
        with open("/proc/self/statm") as f:
            size = int(f.read().split()[0]) * page
        resource.setrlimit(resource.RLIMIT_AS, (size + headroom * 2**20, hard))
        outcomes = []
        for _ in range(3):
            try:
                call()
                outcomes.append("done")
            except ringtools.Error as e:
                outcomes.append(e.identifier)
            except MemoryError as e:
                outcomes.append("MemoryError without identifier")
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        print(headroom, ",".join(outcomes), flush=True)
    print("END", flush=True)
    """
)

PLUGINS = ["ringpath", "ringsmooth", "focbisect", "gridbracket"]


@pytest.mark.parametrize("threads", [1, 2, 8])
@pytest.mark.parametrize("plugin", PLUGINS)
def test_nearly_exhausted_memory_never_ends_the_process(plugin, threads, tmp_path):
    script = tmp_path / "child.py"
    script.write_text(CHILD)
    # The child's own interpreter, with the module this suite tests.
    child = subprocess.run([sys.executable, str(script), plugin, str(threads)], capture_output=True, text=True,
                           timeout=600, env=dict(os.environ, PYTHONFAULTHANDLER="1"))
    lines = child.stdout.splitlines()
    assert child.returncode == 0 and lines and lines[-1] == "END", (
        f"the child process ended with status {child.returncode} after "
        f"{lines[-1] if lines else 'no output'!r}; stderr: {child.stderr[-2000:]}")
    allowed = {"done", f"{plugin}:outOfMemory"}
    for line in lines[:-1]:
        headroom, outcomes = line.split(" ", 1)
        assert set(outcomes.split(",")) <= allowed, f"with {headroom} MiB to spare: {outcomes}"
