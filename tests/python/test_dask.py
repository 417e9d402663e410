"""ringtools.dask: the four functions over dask arrays give the bits and warnings (their full texts, in order) of
one local call, on the local schedulers (a pool of processes among them), a LocalCluster of worker processes and a
loopback cluster of a scheduler and two workers started here from this interpreter; refusals that the shapes show
come before any task, and without ringtools a worker says why.
"""
import os
import signal
import subprocess
import sys
import textwrap
import time
import warnings

import numpy as np
import pytest

import ringtools

dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")
import ringtools.dask as rd  # noqa: E402

from helpers import assert_same_bits  # noqa: E402


# ------------------------------------------------------------------ clusters

@pytest.fixture(scope="module")
def local_cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  host="127.0.0.1") as cluster, distributed.Client(cluster) as client:
        yield client


def _start(module, *args, env=None, log):
    return subprocess.Popen([sys.executable, "-m", module, *args], stdout=log, stderr=subprocess.STDOUT, env=env)


def _end(processes):
    for process in reversed(processes):
        if process.poll() is None:
            os.kill(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()


def _workers(client):
    return client.scheduler_info()["workers"]


def _wait(what, condition, log=None, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            said = f":\n{log.read_text()}" if log is not None and log.exists() else ""
            pytest.fail(f"timed out waiting for {what}{said}")
        time.sleep(0.05)


@pytest.fixture(scope="module")
def loopback(tmp_path_factory):
    """A scheduler and two single-threaded workers on 127.0.0.1, separate processes of this interpreter."""
    folder = tmp_path_factory.mktemp("loopback")
    scheduler_file = str(folder / "scheduler.json")
    log = open(folder / "cluster.log", "w")
    processes, client = [], None
    try:
        processes.append(_start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                                "--no-dashboard", "--scheduler-file", scheduler_file, log=log))
        _wait("the scheduler file", lambda: os.path.exists(scheduler_file) and os.path.getsize(scheduler_file) > 0,
              folder / "cluster.log")
        for name in ("one", "two"):
            processes.append(_start("distributed.cli.dask_worker", "--scheduler-file", scheduler_file, "--host",
                                    "127.0.0.1", "--nthreads", "1", "--no-nanny", "--no-dashboard", "--name", name,
                                    "--local-directory", str(folder), log=log))
        client = distributed.Client(scheduler_file=scheduler_file, timeout=30)
        client.wait_for_workers(2, timeout=30)
        client.loopback_processes = processes  # for the tests that look at them
        client.loopback_folder = folder
        yield client
    finally:
        if client is not None:
            client.close()
        _end(processes)
        log.close()


@pytest.fixture(scope="module")
def process_pool():
    """Worker processes for the "processes" scheduler, started once (each of them imports ringtools)."""
    import concurrent.futures
    import multiprocessing
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn")) as pool:
        yield pool


@pytest.fixture(params=["sync", "threads", "processes", "local-cluster", "loopback"])
def scheduler(request):
    """The keywords of dask.compute that choose a scheduler."""
    if request.param in ("sync", "threads"):
        return {"scheduler": request.param}
    if request.param == "processes":
        return {"scheduler": "processes", "pool": request.getfixturevalue("process_pool")}
    return {"scheduler": request.getfixturevalue(request.param.replace("-", "_"))}


# --------------------------------------------------------------------- cases

def _incomes(n, p, seed):
    Y = np.random.default_rng(seed).random((n, p)) * 3
    Y[0, ::4] += 4  # some profiles peak at the first period
    return Y


def _with_no_start(Y, columns):
    Y = Y.copy()
    Y[1, columns] = np.nan  # these profiles find no start: one NoStartWarning each
    return Y


def _population(N, seed):
    rng = np.random.default_rng(seed)
    grid = np.linspace(0, 10, 9)
    Cnext = np.array([0.3 + 0.2 * np.sqrt(grid), 0.5 + 0.25 * np.sqrt(grid), 0.6 + 0.3 * np.sqrt(grid)])
    P = np.array([[0.8, 0.15, 0.05], [0.1, 0.8, 0.1], [0.05, 0.15, 0.8]])
    cash = 0.2 + 9 * rng.random(N)
    held = rng.random(N) < 0.1
    state = rng.integers(0, 3, N)
    return np.full(N, 1e-3), cash, held, Cnext, grid, state, P, cash


def _case_ringpath_2d():
    Y = _with_no_start(_incomes(30, 45, 1), [3, 17, 40])
    return "ringpath", (da.from_array(Y, chunks=(8, 10)), 1.03, 0.95, 2.0), (Y, 1.03, 0.95, 2.0), {}


def _case_ringpath_one_profile():
    Y = _incomes(20, 1, 3)[:, 0]
    return "ringpath", (da.from_array(Y, chunks=6), 1.02, 0.9, 2.0), (Y, 1.02, 0.9, 2.0), {}


def _case_ringpath_row():
    Y = _incomes(1, 12, 4)  # twelve one-period profiles: one RowVectorWarning
    return "ringpath", (da.from_array(Y, chunks=(1, 5)), 1.02, 0.9, 2.0), (Y, 1.02, 0.9, 2.0), {}


def _case_ringpath_patient():
    Y = _incomes(15, 20, 9)  # beta*R > 1: one PatientWarning for the call, not one per block
    return "ringpath", (da.from_array(Y, chunks=(5, 6)), 1.01, 1.0, 2.0), (Y, 1.01, 1.0, 2.0), {}


def _case_ringsmooth_2d():
    Y = _incomes(25, 33, 5)
    return "ringsmooth", (da.from_array(Y, chunks=(6, 8)), 1.02), (Y, 1.02), {"threads": 2}


def _case_ringsmooth_one_profile():
    Y = _incomes(9, 1, 6)[:, 0]
    return "ringsmooth", (da.from_array(Y, chunks=4), 1.1), (Y, 1.1), {}


def _case_focbisect():
    lo, hi, held, Cnext, grid, state, P, cash = _population(1000, 7)
    dargs = (da.from_array(lo, chunks=170), hi, da.from_array(held, chunks=300), da.from_array(Cnext, chunks=(1, 4)),
             da.from_array(grid, chunks=5), da.from_array(state, chunks=250), P,
             da.from_array(cash.reshape(20, 50), chunks=(7, 13)))
    return "focbisect", dargs, (lo, hi, held, Cnext, grid, state, P, cash), dict(beta=0.96, r=0.03, sigma=1.5)


def _case_focbisect_gross_factor_as_r():
    # r >= 1: one GrossRateWarning for the call, not one per block.
    lo, hi, held, Cnext, grid, state, P, cash = _population(300, 18)
    dargs = (da.from_array(lo, chunks=70), hi, held, Cnext, grid, state, P, cash)
    return "focbisect", dargs, (lo, hi, held, Cnext, grid, state, P, cash), dict(beta=0.96, r=1.03, sigma=1.5)


def _case_gridbracket():
    x = np.random.default_rng(8).random((40, 30)) * 14 - 2
    x[3, 4], x[5, 0] = np.nan, np.inf
    grid = np.linspace(0, 10, 11) ** 1.2
    return "gridbracket", (da.from_array(x, chunks=(9, 7)), da.from_array(grid, chunks=3)), (x, grid), {}


def _case_gridbracket_scalar():
    return "gridbracket", (da.from_array(np.float64(2.5)), [1, 2, 3]), (2.5, [1, 2, 3]), {}


def _case_ringpath_many_without_start():
    # 60 profiles without a start over six blocks: ten notices numbered in the whole call and one summary.
    Y = _with_no_start(_incomes(12, 90, 11), list(range(5, 65)))
    return "ringpath", (da.from_array(Y, chunks=(12, 15)), 1.03, 0.95, 2.0), (Y, 1.03, 0.95, 2.0), {}


def _case_ringpath_periods_last():
    # (profiles, periods), one profile a row: split along axis 0, notices in that orientation's words.
    Y = np.ascontiguousarray(_with_no_start(_incomes(14, 40, 12), [2, 21, 22, 39]).T)
    return ("ringpath", (da.from_array(Y, chunks=(9, 5)), 1.03, 0.95, 2.0), (Y, 1.03, 0.95, 2.0), {"axis": -1})


def _case_ringsmooth_periods_last():
    Y = _incomes(11, 26, 13).T
    return "ringsmooth", (da.from_array(Y, chunks=(7, 11)), 1.04), (Y, 1.04), {"axis": 1}


CASES = [_case_ringpath_2d, _case_ringpath_one_profile, _case_ringpath_row, _case_ringpath_patient,
         _case_ringpath_many_without_start, _case_ringpath_periods_last, _case_ringsmooth_2d,
         _case_ringsmooth_one_profile, _case_ringsmooth_periods_last, _case_focbisect, _case_focbisect_gross_factor_as_r, _case_gridbracket,
         _case_gridbracket_scalar]


def _recorded(call):
    """call() and the warnings it gave: class, identifier and text, in the order given."""
    with warnings.catch_warnings(record=True) as given:
        warnings.simplefilter("always")
        result = call()
    return result, [(type(w.message).__name__, getattr(w.message, "identifier", ""), str(w.message)) for w in given]


@pytest.mark.parametrize("case", CASES, ids=[c.__name__[6:] for c in CASES])
def test_same_bits_and_warnings_as_one_local_call(case, scheduler):
    name, dargs, largs, kwargs = case()
    want, want_warnings = _recorded(lambda: getattr(ringtools, name)(*largs, **kwargs))
    got, got_warnings = _recorded(lambda: dask.compute(*getattr(rd, name)(*dargs, **kwargs), **scheduler))
    assert got_warnings == want_warnings  # each warning once, in order, none lost on a worker
    assert len(got) == len(want)
    for position, (g, w) in enumerate(zip(got, want)):
        assert np.asarray(g).dtype == np.asarray(w).dtype, f"result {position}"
        if np.asarray(w).dtype == np.int64:
            assert np.array_equal(g, w), f"result {position}"
        else:
            assert_same_bits(g, w, f"result {position}")


def test_a_warning_made_an_error_ends_compute_as_it_ends_the_local_call(scheduler):
    Y = _with_no_start(_incomes(10, 20, 14), [4, 13])
    with warnings.catch_warnings():
        warnings.simplefilter("error", ringtools.NoStartWarning)
        with pytest.raises(ringtools.NoStartWarning) as local:
            ringtools.ringpath(Y, 1.03, 0.95, 2.0)
        A, C, k = rd.ringpath(da.from_array(Y, chunks=(10, 6)), 1.03, 0.95, 2.0)
        with pytest.raises(ringtools.NoStartWarning) as got:
            dask.compute(A, C, k, **scheduler)
    assert str(got.value) == str(local.value) and got.value.identifier == "ringpath:noStart"


def test_periods_last_splits_along_the_profiles_and_keeps_the_orientation():
    Y = np.ascontiguousarray(_incomes(10, 30, 15).T)  # (p, n)
    A, C, k = rd.ringpath(da.from_array(Y, chunks=(8, 4)), 1.03, 0.95, 2.0, axis=-1)
    assert A.shape == (30, 11) and C.shape == (30, 10) and k.shape == (30,)
    assert A.chunks == ((8, 8, 8, 6), (11,)) and k.chunks == ((8, 8, 8, 6),)
    A2, k2, v2 = rd.ringsmooth(da.from_array(Y, chunks=(8, 4)), 1.03, axis=1)
    assert A2.chunks == ((8, 8, 8, 6), (10,)) and v2.chunks == ((8, 8, 8, 6),)


# ------------------------------------------------------- laziness, refusals

@pytest.fixture
def counted():
    """Dask arrays whose data come from a task that counts how often it ran."""
    runs = []

    def source(a):
        a = np.asarray(a)

        def make():
            runs.append(1)
            return a
        return da.from_delayed(dask.delayed(make, pure=False)(), shape=a.shape, dtype=a.dtype)
    source.runs = runs
    return source


def test_results_are_lazy_with_known_shapes_chunks_and_dtypes(counted):
    Y = counted(np.ones((10, 6)))
    calls = {
        "ringpath": (rd.ringpath(Y.rechunk((4, 2)), 1.05, 0.9, 2), [((11, 6), np.float64), ((10, 6), np.float64),
                                                                    ((6,), np.int64)]),
        "ringsmooth": (rd.ringsmooth(Y.rechunk((10, 4)), 1.05), [((10, 6), np.float64), ((6,), np.int64),
                                                                 ((6,), np.float64)]),
        "focbisect": (rd.focbisect(*(counted(a) for a in _population(50, 1)), beta=0.9, r=0.02, sigma=2),
                      [((50,), np.float64)] * 2),
        "gridbracket": (rd.gridbracket(Y.rechunk((3, 5)), counted([0.0, 1, 2])), [((10, 6), np.int64),
                                                                                  ((10, 6), np.float64)]),
    }
    assert counted.runs == []  # nothing ran to learn shapes or dtypes
    for name, (arrays, expected) in calls.items():
        assert [(a.shape, a.dtype) for a in arrays] == expected, name
        assert all(a._meta.dtype == a.dtype and not any(np.isnan(c) for cs in a.chunks for c in cs)
                   for a in arrays), name
    A, C, k = calls["ringpath"][0]
    assert A.chunks == ((11,), (2, 2, 2)) and k.chunks == ((2, 2, 2),)  # split along the profiles only
    assert calls["gridbracket"][0][0].chunks == ((3, 3, 3, 1), (5, 1))  # in x's own chunks
    lo, hi, *rest = _population(50, 1)
    c, resid = rd.focbisect(lo, counted(hi).rechunk(20), *rest, beta=0.9, r=0.02, sigma=2)
    assert c.chunks == resid.chunks == ((20, 20, 10),)  # split as the first dask array among the agents' arguments
    assert counted.runs == []


def _refusal_cases():
    lo, hi, held, Cnext, grid, state, P, cash = _population(20, 2)
    econ = dict(beta=0.9, r=0.02, sigma=2.0)

    def foc(**changes):
        args = dict(lo=lo, hi=hi, held=held, Cnext=Cnext, grid=grid, state=state, P=P, cash=cash)
        args.update(changes)
        return "focbisect", tuple(args.values()), econ
    Y = np.ones((6, 4))
    return {
        "ringpath complex Y": ("ringpath", (Y + 1j, 1.05, 0.9, 2.0), {}),
        "ringpath no periods": ("ringpath", (np.ones((0, 4)), 1.05, 0.9, 2.0), {}),
        "ringpath empty R": ("ringpath", (Y, np.ones(0), 0.9, 2.0), {}),
        "ringpath threads": ("ringpath", (Y, 1.05, 0.9, 2.0), {"threads": -1}),
        "ringpath threads a bool": ("ringpath", (Y, 1.05, 0.9, 2.0), {"threads": True}),
        "ringpath Y of three dimensions": ("ringpath", (np.ones((6, 2, 2)), 1.05, 0.9, 2.0), {}),
        "gridbracket threads": ("gridbracket", (np.ones(5), [1.0, 2.0]), {"threads": -2}),
        "ringsmooth R of 1": ("ringsmooth", (Y, 1.0), {}),
        "ringsmooth string Y": ("ringsmooth", (np.array([["a"]]), 1.05), {}),
        "focbisect hi one short": foc(hi=hi[:-1]),
        "focbisect cash one more": foc(cash=np.ones(21)),
        "focbisect complex state": foc(state=state + 0j),
        "focbisect Cnext one column": foc(Cnext=Cnext[:, :1], grid=grid[:1]),
        "focbisect grid short": foc(grid=grid[:-1]),
        "focbisect P not ns by ns": foc(P=np.eye(4)),
        "focbisect beta a string": ("focbisect", foc()[1], dict(econ, beta="0.9")),
        "gridbracket one grid point": ("gridbracket", (np.ones(5), [1.0]), {}),
        "gridbracket object x": ("gridbracket", (np.array([1, None]), [1.0, 2.0]), {}),
    }


REFUSALS = _refusal_cases()


@pytest.mark.parametrize("case", list(REFUSALS))
def test_refusals_raise_at_the_call_as_the_local_call_raises_them(case, counted):
    name, args, kwargs = REFUSALS[case]
    with pytest.raises(Exception) as local:
        getattr(ringtools, name)(*args, **kwargs)
    data = {"ringpath": [0], "ringsmooth": [0]}.get(name, range(len(args)))  # not R, beta, sigma
    lazy = [counted(a) if i in data and isinstance(a, np.ndarray) and a.dtype != object else a
            for i, a in enumerate(args)]
    with pytest.raises(Exception) as got:
        getattr(rd, name)(*lazy, **kwargs)
    assert type(got.value) is type(local.value)
    assert getattr(got.value, "identifier", None) == getattr(local.value, "identifier", None)
    assert counted.runs == []


class _Duck:
    """A Dask collection that is not a dask array, as a dask-backed xarray.DataArray is: its dask array is .data."""

    def __init__(self, data):
        self.data = data

    def __dask_graph__(self):
        return self.data.__dask_graph__()

    def __dask_keys__(self):
        return self.data.__dask_keys__()

    def __dask_postcompute__(self):
        return self.data.__dask_postcompute__()

    def __dask_postpersist__(self):
        return self.data.__dask_postpersist__()

    def __dask_tokenize__(self):
        return self.data.name


def test_a_dask_collection_stays_lazy_in_its_own_chunks(counted):
    Y = counted(_incomes(12, 20, 16)).rechunk((12, 7))
    A, C, k = rd.ringpath(_Duck(Y), 1.03, 0.95, 2.0)
    idx, w = rd.gridbracket(_Duck(Y), [0.0, 1, 2, 4])
    assert counted.runs == []  # nothing computed to make the graph
    assert k.chunks == ((7, 7, 6),) and idx.chunks == Y.chunks
    assert_same_bits(dask.compute(A, scheduler="sync")[0], ringtools.ringpath(Y.compute(), 1.03, 0.95, 2.0)[0], "A")


def test_a_dask_backed_data_array_stays_lazy():
    xr = pytest.importorskip("xarray")
    Y = _incomes(10, 16, 17)
    data = xr.DataArray(da.from_array(Y, chunks=(10, 5)), dims=("week", "household"))
    A, k, v = rd.ringsmooth(data, 1.03)
    assert k.chunks == ((5, 5, 5, 1),)
    assert_same_bits(v.compute(), ringtools.ringsmooth(Y, 1.03)[2], "v")


def _same_refusal(local_call, dask_call):
    with pytest.raises(ringtools.Error) as local:
        local_call()
    with pytest.raises(ringtools.Error) as got:
        dask_call()
    assert (type(got.value), got.value.identifier, str(got.value)) == (type(local.value), local.value.identifier,
                                                                       str(local.value))
    return got.value


def test_masks_ragged_sequences_and_shapes_are_refused_with_the_local_calls_words():
    masked = np.ma.masked_array(np.ones((6, 3)), mask=np.eye(6, 3, dtype=bool))
    cases = {
        "masked array": ("ringpath", (masked, 1.05, 0.9, 2.0)),
        "masked array in a list": ("ringpath", ([masked[:, 0], masked[:, 1]], 1.05, 0.9, 2.0)),
        "ragged list": ("ringsmooth", ([[1.0, 2.0], [3.0]], 1.05)),
        "Y of three dimensions": ("ringpath", (np.ones((52, 4, 3)), 1.05, 0.9, 2.0)),
        "ragged grid": ("gridbracket", (np.ones(3), [[0.0, 1.0], [2.0]])),
        "masked x": ("gridbracket", (np.ma.masked_array([0.5, 1.5], mask=[0, 1]), [0.0, 1.0, 2.0])),
    }
    for case, (name, args) in cases.items():
        error = _same_refusal(lambda: getattr(ringtools, name)(*args), lambda: getattr(rd, name)(*args))
        assert case != "Y of three dimensions" or "(52, 4, 3)" in str(error)  # the user's shape, not a probe's
    dask_masked = da.ma.masked_array(da.ones((6, 3), chunks=3), mask=da.eye(6, chunks=3)[:, :3] > 0)
    _same_refusal(lambda: ringtools.ringpath(masked, 1.05, 0.9, 2.0), lambda: rd.ringpath(dask_masked, 1.05, 0.9, 2.0))


def test_a_state_out_of_range_is_refused_when_its_block_runs_naming_the_block(local_cluster):
    lo, hi, held, Cnext, grid, state, P, cash = _population(300, 3)
    held[:] = False
    state[250] = 3  # three states: 0 .. 2
    with pytest.raises(ringtools.Error) as local:
        ringtools.focbisect(lo, hi, held, Cnext, grid, state, P, cash, beta=0.9, r=0.02, sigma=2)
    c, resid = rd.focbisect(da.from_array(lo, chunks=100), hi, held, Cnext, grid, state, P, cash, beta=0.9, r=0.02,
                            sigma=2)
    with pytest.raises(ringtools.Error) as got:
        dask.compute(c, resid, scheduler=local_cluster)
    assert type(got.value) is type(local.value) and got.value.identifier == local.value.identifier
    assert "agent 200 of the whole population" in str(got.value)  # the block of agents 200 .. 299


def test_warnings_of_outputs_computed_together_come_once(local_cluster):
    Y = _with_no_start(_incomes(15, 12, 9), [2, 9])
    A, C, k = rd.ringpath(da.from_array(Y, chunks=(15, 5)), 1.03, 0.95, 2.0)
    _, given = _recorded(lambda: dask.compute(A, C, k, A.sum(), scheduler=local_cluster))
    assert [(kind, identifier) for kind, identifier, _ in given] == [("NoStartWarning", "ringpath:noStart")] * 2


# --------------------------------------------------------------- the cluster

def test_loopback_workers_are_this_interpreter_in_processes_of_their_own(loopback):
    seen = loopback.run(lambda: (os.getpid(), sys.executable))
    assert sorted(pid for pid, _ in seen.values()) == sorted(p.pid for p in loopback.loopback_processes[1:])
    assert {executable for _, executable in seen.values()} == {sys.executable}


def test_a_worker_that_cannot_import_ringtools_says_how_to_start_workers(loopback, tmp_path):
    # A folder that hides this environment's ringtools, as a worker of another environment would lack it.
    (tmp_path / "ringtools").mkdir()
    (tmp_path / "ringtools" / "__init__.py").write_text(
        'raise ModuleNotFoundError("No module named \'ringtools\'", name="ringtools")\n')
    env = dict(os.environ, PYTHONPATH=str(tmp_path))
    scheduler_file = str(loopback.loopback_folder / "scheduler.json")
    with open(tmp_path / "worker.log", "w") as log:
        worker = _start("distributed.cli.dask_worker", "--scheduler-file", scheduler_file, "--host", "127.0.0.1",
                        "--nthreads", "1", "--no-nanny", "--no-dashboard", "--name", "without-ringtools",
                        "--local-directory", str(tmp_path), env=env, log=log)
        try:
            _wait("the worker without ringtools", lambda: len(_workers(loopback)) == 3, tmp_path / "worker.log")
            address = next(a for a, w in _workers(loopback).items() if w["name"] == "without-ringtools")
            idx, w = rd.gridbracket(da.ones(4, chunks=2), [0.0, 2.0])
            future = loopback.compute(idx, workers=[address], allow_other_workers=False)
            with pytest.raises(ModuleNotFoundError) as error:
                future.result(timeout=30)
        finally:
            _end([worker])
        _wait("the worker to leave", lambda: len(_workers(loopback)) == 2)
    message = str(error.value)
    assert "cannot import ringtools" in message and "-m distributed.cli.dask_worker" in message
    assert sys.executable in message  # the worker's interpreter, which is this one here


def test_importing_ringtools_does_not_import_dask_and_a_missing_dask_is_named():
    script = textwrap.dedent("""
        import sys
        import ringtools
        assert not [m for m in sys.modules if m.split(".")[0] in ("dask", "distributed")], "dask imported"
        sys.modules["dask"] = None  # as if Dask were not installed
        try:
            import ringtools.dask
        except ImportError as error:
            print(error)
        """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert "pip install ringtools[dask]" in done.stdout
