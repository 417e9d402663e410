"""What the Python host does for every function: how arguments convert, the exceptions and their identifiers, the
GIL released while a driver runs, Ctrl-C, and the examples in the docstrings."""
import _thread
import doctest
import os
import pickle
import signal
import threading
import time
import warnings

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

N = 10**7
arguments, call, headroom = {
    # Room for the call's own results (A and C, 160 MB) but not for its scratch (among the rest, a working copy
    # of a pass: another 160 MB).
    "scratch": (lambda: [np.ones(N)], lambda Y: ringtools.ringpath(Y, 1.01, 0.95, 2.0), 300),
    # No room for the results (A, 80 MB).
    "results": (lambda: [np.ones(N)], lambda Y: ringtools.ringsmooth(Y, 1.05), 40),
    # No room for the check's copy of the held flags and states (50 MB).
    "check": (lambda: [np.ones(N)] * 2 + [np.zeros(N, bool), np.ones((1, 2)), np.arange(2.0), np.zeros(N),
                       np.ones((1, 1)), np.ones(N)],
              lambda *a: ringtools.focbisect(*a, beta=0.9, r=0.01, sigma=2), 20),
}[sys.argv[1]]
given = arguments()
room = address_space() + (headroom << 20)
resource.setrlimit(resource.RLIMIT_AS, (room, room))
try:
    call(*given)
except ringtools.OutOfMemoryError as e:
    print(e.identifier, "|", e)
"""


@pytest.mark.parametrize("what, plugin", [("scratch", "ringpath"), ("results", "ringsmooth"), ("check", "focbisect")])
def test_a_call_without_memory_raises_out_of_memory(what, plugin):
    """Under an address-space limit (in a child process) a call whose scratch, results or checked copies cannot be
    allocated ends with OutOfMemoryError at once, instead of taking the interpreter down."""
    import subprocess
    import sys
    child = subprocess.run([sys.executable, "-c", _OUT_OF_MEMORY_CHILD, what], capture_output=True, text=True,
                           timeout=120)
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == (f"{plugin}:outOfMemory | "
                                    "Out of memory: the call could not allocate its results or scratch.")


def test_threads_beyond_the_cores_are_one_per_core():
    Y = long_profiles(8)
    expected = ringtools.ringpath(Y, 1.03, 0.95, 1.5)
    for threads in (10**6, 2**31, 2**80, np.int64(3)):
        for got, want in zip(ringtools.ringpath(Y, 1.03, 0.95, 1.5, threads=threads), expected):
            assert_same_bits(got, want, f"threads={threads!r}")


@pytest.mark.parametrize("make", [
    # A C-ordered array copied to column order, and 64-bit integers scanned for values float64 rounds.
    lambda: np.ones((4096, 8192), dtype=np.int8),
    lambda: np.ones((4096, 4096), dtype=np.int64),
])
def test_ctrl_c_ends_the_conversion_of_a_large_input(make):
    """Converting tens of millions of elements takes long enough to be interrupted: SIGINT 10 ms into the call
    ends it with KeyboardInterrupt (R is refused, so no driver ever runs: without the polls during the conversion
    the call would end by the refusal)."""
    import signal
    Y = make()
    previous = signal.signal(signal.SIGALRM, lambda *_: _thread.interrupt_main())
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.01)
        with pytest.raises(KeyboardInterrupt) as interrupted:
            ringtools.ringpath(Y, [], 0.95, 1.5)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert interrupted.value.__notes__ == ["Interrupted (Ctrl-C); no result was assigned."]


def test_zero_dimensional_and_python_numbers():
    # A 0-d Y is one profile of one period; Python and NumPy numbers are the same scalars.
    assert ringtools.ringpath(np.array(3.5), 1.05, 0.9, 2)[2] == 0
    for R in (1.05, np.float64(1.05), np.float32(1.05), np.array([[1.05]]), [1.05]):
        want = np.float64(np.float32(1.05)) if isinstance(R, np.float32) else 1.05
        assert_same_bits(ringtools.ringsmooth([1, 0, 2], R)[0], ringtools.ringsmooth([1, 0, 2], want)[0], repr(R))
    # Byte-swapped and unaligned arrays are read by value.
    x = np.linspace(-1, 3, 9)
    swapped = x.astype(">f8")
    unaligned = np.frombuffer(b"\0" + x.tobytes(), dtype=np.float64, offset=1)
    for shaped in (swapped, unaligned, x.astype(np.float16), x.astype(">i4")):
        assert_same_bits(ringtools.gridbracket(shaped, [0, 1, 2])[1],
                         ringtools.gridbracket(shaped.astype(np.float64), [0, 1, 2])[1], str(shaped.dtype))


def test_a_process_forked_from_another_thread_hears_ctrl_c():
    """A child forked from a thread other than the main one (a pool's handler thread, a library that forks) has
    that thread as its main one: SIGINT during a long call there ends the call, not only the call's return."""
    Y = long_profiles(3000)  # some 9 s on one core
    ready_r, ready_w = os.pipe()
    children = []

    def fork():
        pid = os.fork()
        if pid == 0:  # the child: only this thread
            code = 3
            try:
                os.write(ready_w, b"x")
                try:
                    ringtools.ringpath(Y, 1.03, 0.95, 1.5, threads=1)
                    code = 2  # ran to its end
                except KeyboardInterrupt as interrupted:
                    code = 0 if interrupted.__notes__ == ["Interrupted (Ctrl-C); no result was assigned."] else 1
            finally:
                os._exit(code)
        children.append(pid)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # Python 3.12 warns of fork in a process with threads
        forker = threading.Thread(target=fork)
        forker.start()
        forker.join()
    pid, done, status = children[0], 0, 0
    try:
        assert os.read(ready_r, 1) == b"x"
        time.sleep(0.5)  # into the call
        os.kill(pid, signal.SIGINT)
        sent = time.monotonic()
        while time.monotonic() - sent < 20:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.02)
        back = time.monotonic() - sent
    finally:
        os.close(ready_r)
        os.close(ready_w)
        if not done:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, "the child's call was not ended by Ctrl-C"
    assert back < 1.5, f"the child came back {back:.2f} s after SIGINT"
