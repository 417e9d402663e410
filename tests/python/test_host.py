"""What the Python host does for every function: how arguments convert, the exceptions and their identifiers, the
GIL released while a driver runs, Ctrl-C, and the examples in the docstrings."""
import _thread
import doctest
import pickle
import threading
import time

import numpy as np
import pytest

import ringtools
from helpers import assert_same_bits


def long_profiles(p, seed=0):
    """Profiles whose ringpath call takes a while (about 3 ms each on one core)."""
    Y = 3 * np.random.default_rng(seed).random((2000, p))
    Y[Y < 1] = 0
    return Y


def test_docstring_examples():
    result = doctest.testmod(ringtools, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted >= 4 and result.failed == 0


def test_every_function_has_its_help():
    for name in ("ringpath", "ringsmooth", "focbisect", "gridbracket"):
        doc = getattr(ringtools, name).__doc__
        for part in ("Parameters", "Returns", "Raises", "Examples", ">>>"):
            assert part in doc, f"{name}: no {part}"


@pytest.mark.parametrize("integers, accepted", [
    (np.array([2**53, -2**53], dtype=np.int64), True),
    (np.array([2**53 + 1], dtype=np.int64), False),
    (np.array([-2**53 - 1], dtype=np.int64), False),
    (np.array([2**53], dtype=np.uint64), True),
    (np.array([2**64 - 1], dtype=np.uint64), False),
    (np.array([2**31 - 1, -2**31], dtype=np.int32), True),
])
def test_integers_are_taken_when_float64_holds_them_exactly(integers, accepted):
    grid = [-2.0**60, 2.0**60]
    if accepted:
        assert_same_bits(ringtools.gridbracket(integers, grid)[1],
                         ringtools.gridbracket(integers.astype(np.float64), grid)[1])
    else:
        with pytest.raises(ringtools.InvalidValueError, match="cannot hold exactly") as refused:
            ringtools.gridbracket(integers, grid)
        assert refused.value.identifier == "gridbracket:value"


def test_exception_classes():
    assert issubclass(ringtools.ClassError, TypeError) and issubclass(ringtools.SizeError, ValueError)
    assert issubclass(ringtools.InvalidValueError, ValueError) and issubclass(ringtools.OutOfMemoryError, MemoryError)
    for cls in (ringtools.ClassError, ringtools.SizeError, ringtools.InvalidValueError, ringtools.OutOfMemoryError):
        assert issubclass(cls, ringtools.Error)
    # A refusal survives pickling (a Dask worker sends it to the client).
    try:
        ringtools.ringsmooth([1, 2], 1)
    except ringtools.Error as refused:
        copy = pickle.loads(pickle.dumps(refused))
        assert (type(copy), copy.identifier, str(copy)) == (type(refused), refused.identifier, str(refused))


def test_the_gil_is_released_while_a_driver_runs():
    # One thread runs a long call; while it is inside, the main thread makes a
    # whole call of its own. Holding the GIL, the long call would keep the main
    # thread from running at all until it ended.
    Y = long_profiles(200)
    started, finished = threading.Event(), threading.Event()

    def long_call():
        started.set()
        ringtools.ringpath(Y, 1.03, 0.95, 1.5)
        finished.set()

    worker = threading.Thread(target=long_call)
    worker.start()
    started.wait()
    time.sleep(0.05)  # into the call
    A, C, k = ringtools.ringpath(long_profiles(2, seed=1), 1.03, 0.95, 1.5)
    inside = not finished.is_set()
    worker.join()
    assert inside, "the short call ended only after the long one"


@pytest.mark.parametrize("threads", [1, 2])
def test_ctrl_c_ends_a_long_call_with_keyboard_interrupt(threads):
    Y = long_profiles(3000)  # some 9 s on one core, 4.5 s on two: far longer than the wait below
    # Well into the call even on a loaded machine, far from its end.
    timer = threading.Timer(1.0, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt) as interrupted:
            ringtools.ringpath(Y, 1.03, 0.95, 1.5, threads=threads)
    finally:
        timer.cancel()
    # Ended by the driver (a call run to its end would see the interrupt only on return, without the note).
    assert interrupted.value.__notes__ == ["Interrupted (Ctrl-C); no result was assigned."]
    # The next call runs as usual.
    assert ringtools.ringpath([0, 0, 0, 5, 0, 0], 1.05, 0.9, 2)[2] == 3


_OUT_OF_MEMORY_CHILD = r"""
import resource, sys
import numpy as np
import ringtools

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

Y = np.ones(10**7)
# Room for the call's own results (A and C, 160 MB) but not for its scratch
# (among the rest, a working copy of a pass: another 160 MB).
room = address_space() + (300 << 20)
resource.setrlimit(resource.RLIMIT_AS, (room, room))
try:
    ringtools.ringpath(Y, 1.01, 0.95, 2.0)
except ringtools.OutOfMemoryError as e:
    print(e.identifier, "|", e)
"""


def test_a_call_without_memory_for_its_scratch_raises_out_of_memory():
    """Under an address-space limit (in a child process) a call whose scratch cannot be allocated ends with
    OutOfMemoryError at once, instead of taking the interpreter down."""
    import subprocess
    import sys
    child = subprocess.run([sys.executable, "-c", _OUT_OF_MEMORY_CHILD], capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == ("ringpath:outOfMemory | "
                                    "Out of memory: the call could not allocate its results or scratch.")
