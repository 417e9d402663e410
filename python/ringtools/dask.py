"""ringtools over ``dask.array``: the four functions, lazily, block by block.

    import dask, dask.array as da, ringtools.dask as rd
    Y = da.random.random((52, 1_000_000), chunks=(52, 20_000))   # profiles along axis 0
    A, C, k = rd.ringpath(Y, 1.03, 0.95, 2.0)                     # dask arrays; nothing computed yet
    A, C, k = dask.compute(A, C, k)                                # one task per block of profiles

Each function takes the arguments of its namesake in ``ringtools`` and returns
dask arrays of the same shapes and dtypes, with the same bits as one local
call. The work is split where the model splits it:

- ``ringpath``, ``ringsmooth``: along the profiles; every task needs whole
  profiles, so the periods axis (``axis``, 0 by default) is rechunked to one
  chunk;
- ``focbisect``: along the agents; the economy (``Cnext``, ``grid``, ``P``) is
  one chunk that every task shares;
- ``gridbracket``: along the query points, in ``x``'s own chunks; the grid is
  one chunk.

Shapes, chunks and dtypes of the results are known when the call returns,
without computing anything. A call refused for its shapes, dtypes or scalar
parameters raises at once, as the local call would and with its message
(the user's shapes), before any task is made; masked arrays and ragged
sequences are refused as the local call refuses them. Anything that is a
Dask collection (a dask-backed ``xarray.DataArray``: its ``.data``) stays
lazy, in its own chunks.
Refusals that depend on the data (a ``focbisect`` state out of range) raise
when the block is computed, naming the block's first agent.

Warnings are the local call's. ``ringpath``'s blocks return the profiles
they found no start for as data, numbered within the whole call; when A, C
or k is computed (:func:`dask.compute`, ``.compute()``, ``np.asarray``) the
caller gives the ``NoStartWarning``\ s once for all of them, in profile
order, with one cap and one summary over the whole call, in the calling
thread: the caller's warning filters apply as they would to a local call
(``simplefilter("error", NoStartWarning)`` makes ``compute`` raise), on
every scheduler, ``processes`` and ``dask.distributed`` included. A result
derived from them (``A.sum()``) gives no warnings unless A, C or k is
computed with it. With ``Client.compute``, which finishes on a worker, the
warnings reach the client as Dask's ``warn`` events. A ``RowVectorWarning``
is given by the call itself, once, since the shape shows it.

On a cluster every worker must import ringtools: start workers with the Python
of the environment ringtools is installed in, for example
``<env>/bin/python -m distributed.cli.dask_worker tcp://<scheduler>:8786``,
not a ``dask worker`` command that runs another interpreter. A worker that
cannot import ringtools fails the task with a ``ModuleNotFoundError`` saying
which interpreter on which machine it was.

Install with ``pip install ringtools[dask]``; ``import ringtools`` alone never
imports Dask.
"""
from __future__ import annotations

import importlib
import operator
import pickle
import uuid
import warnings
from collections import OrderedDict
from itertools import product
from typing import Any, Callable, Dict, List, Optional, Sequence, SupportsIndex, Tuple

import numpy as np

try:
    import dask.array as da
    from dask.base import is_dask_collection, tokenize
    from dask.highlevelgraph import HighLevelGraph
except ImportError as error:  # pragma: no cover - exercised in a subprocess
    raise ImportError(
        f"ringtools.dask needs Dask ({error}); install it with pip install ringtools[dask] "
        "(or Debian's python3-dask and python3-distributed)") from error

import ringtools
from ringtools import _errors

__all__ = ["ringpath", "ringsmooth", "focbisect", "gridbracket"]

Block = Tuple[Any, ...]


# ---------------------------------------------------------------- on a worker

def _make_runner() -> Callable[..., Any]:
    # Every task calls this function, which Dask sends by value (it is made
    # here, so pickle cannot name it): a worker without ringtools runs it and
    # says why it cannot go on, instead of failing to unpickle the task with
    # a bare "No module named 'ringtools'".
    def run_block(block_function: str, *args: Any) -> Any:
        try:
            from ringtools import dask as module
        except ImportError as error:
            import socket
            import sys
            raise ModuleNotFoundError(
                f"ringtools.dask: this Dask worker's Python ({sys.executable} on {socket.gethostname()}) cannot "
                f"import ringtools ({error}). Start every worker with the Python of the environment that ringtools "
                "is installed in: <env>/bin/python -m distributed.cli.dask_worker tcp://<scheduler>:8786",
                name="ringtools") from error
        return getattr(module, block_function)(*args)
    return run_block


_run = _make_runner()


def _core() -> Any:
    return importlib.import_module("ringtools._core")


class _Noted(np.ndarray):
    """A block's result carrying the block's notices: (run, profiles), run naming this computation of the block
    (A, C and k of one block share it) and profiles the call's numbers of its profiles without a start."""

    notices: Optional[Tuple[str, np.ndarray]] = None

    def __reduce__(self) -> Any:  # the notices travel with the block between processes
        return (_noted, (self.view(np.ndarray), self.notices))


def _noted(a: np.ndarray, notices: Optional[Tuple[str, np.ndarray]]) -> _Noted:
    out = np.asarray(a).view(_Noted)
    out.notices = notices
    return out


try:  # dask.distributed sends arrays as bare buffers: a _Noted goes by pickle, notices and all
    from distributed.protocol import dask_deserialize, dask_serialize

    @dask_serialize.register(_Noted)
    def _serialize_noted(a: _Noted) -> Tuple[Dict[str, Any], List[bytes]]:
        return {}, [pickle.dumps(a, protocol=pickle.HIGHEST_PROTOCOL)]

    @dask_deserialize.register(_Noted)
    def _deserialize_noted(header: Dict[str, Any], frames: List[Any]) -> _Noted:
        noted: _Noted = pickle.loads(frames[0])
        return noted
except ImportError:  # pragma: no cover - without distributed, the local schedulers pickle it themselves
    pass


def _ringpath_block(first: int, Y: np.ndarray, R: Any, beta: Any, sigma: Any, threads: int, axis: int) -> Block:
    A, C, k, profiles = _core().ringpath(Y, R, beta, sigma, threads, axis, False)
    notices = (uuid.uuid4().hex, profiles + first)
    k = np.asarray(k, dtype=np.int64).reshape(Y.shape[1:] if Y.ndim < 2 else (Y.shape[1 - axis],))
    return _noted(A, notices), _noted(C, notices), _noted(k, notices)


# Runs whose notices this process has given: a block computed once gives them once, however many of its results
# are computed together; a block computed again gives them again.
_GIVEN: "OrderedDict[str, None]" = OrderedDict()


def _give_no_start(results: Any, one_profile: bool, periods_last: bool) -> None:
    """Gives the NoStartWarnings of the blocks in results (nested lists of _Noted, in block order) not given yet."""
    runs: List[Tuple[str, np.ndarray]] = []

    def walk(r: Any) -> None:
        if isinstance(r, (list, tuple)):
            for part in r:
                walk(part)
        elif isinstance(r, _Noted) and r.notices is not None and r.notices[0] not in _GIVEN:
            runs.append(r.notices)
    walk(results)
    if not runs:
        return
    for run, _ in runs:
        _GIVEN[run] = None
    while len(_GIVEN) > 4096:
        _GIVEN.popitem(last=False)
    profiles = np.concatenate([p for _, p in runs]).astype(np.int64, copy=False)
    worker = None
    try:
        from distributed import get_worker
        worker = get_worker()
    except (ImportError, ValueError):
        pass
    if worker is None:
        _core().warn_no_start(profiles, one_profile, periods_last)
        return
    # Finishing on a worker (Client.compute): the payload of distributed.warn, sent to the client.
    with warnings.catch_warnings(record=True) as given:
        warnings.simplefilter("always")
        _core().warn_no_start(profiles, one_profile, periods_last)
    for w in given:
        worker.log_event("warn", {"message": pickle.dumps(w.message), "category": pickle.dumps(w.category)})


def _finalize_with_notices(results: Any, finalize: Callable[..., Any], extra: Tuple[Any, ...], one_profile: bool,
                           periods_last: bool) -> Any:
    value = finalize(results, *extra)
    _give_no_start(results, one_profile, periods_last)
    return value.view(np.ndarray) if isinstance(value, np.ndarray) else value


class _WithNotices(da.Array):
    """A result of ringtools.dask.ringpath: computed, it gives the call's NoStartWarnings in the caller."""

    _one_profile = False
    _periods_last = False

    def __dask_postcompute__(self) -> Any:
        finalize, extra = super().__dask_postcompute__()
        return _finalize_with_notices, (finalize, extra, self._one_profile, self._periods_last)


def _ringsmooth_block(Y: np.ndarray, R: Any, threads: int, axis: int) -> Block:
    A, k, v = _core().ringsmooth(Y, R, threads, axis, False)  # a row of profiles: the call itself warned
    profiles = Y.shape[1:] if Y.ndim < 2 else (Y.shape[1 - axis],)
    return A, np.asarray(k, dtype=np.int64).reshape(profiles), np.asarray(v, dtype=np.float64).reshape(profiles)


def _focbisect_block(first: int, lo: np.ndarray, hi: np.ndarray, held: np.ndarray, state: np.ndarray,
                     cash: np.ndarray, Cnext: np.ndarray, grid: np.ndarray, P: np.ndarray, beta: float, r: float,
                     sigma: float, threads: int) -> Block:
    try:
        # The call gave its GrossRateWarning, once.
        c, resid = _core().focbisect(lo, hi, held, Cnext, grid, state, P, cash, beta, r, sigma, threads, False)
    except _errors.Error as error:
        if first == 0:
            raise
        # The message counts agents from the block's first one.
        raise type(error)(error.identifier, f"{error} (in the block whose agent 0 is agent {first} of the "
                                             "whole population)") from None
    return c, resid


def _gridbracket_block(x: np.ndarray, grid: np.ndarray, threads: int) -> Block:
    idx, w = _core().gridbracket(x, grid, threads)
    return np.asarray(idx, dtype=np.int64).reshape(x.shape), np.asarray(w, dtype=np.float64).reshape(x.shape)


# --------------------------------------------------------------- on the caller

def _dask(a: Any, name: str, plugin: str) -> da.Array:
    """a as a dask array: a dask array as it is; another Dask collection (a dask-backed xarray.DataArray) by its
    dask array, lazily, in its own chunks; anything else read as the local call reads it, refusing masks and
    ragged sequences with the local call's words."""
    if not isinstance(a, da.Array) and is_dask_collection(a):
        data = getattr(a, "data", None)
        a = data if isinstance(data, da.Array) else da.asarray(a)
    if isinstance(a, da.Array):
        if isinstance(a._meta, np.ma.MaskedArray):
            _core().as_array(a._meta, plugin, name)  # refused as the local call refuses a masked array
    else:
        a = _core().as_array(a, plugin, name)
        # Dask cannot size blocks of objects; the local call refuses them anyway.
        a = da.from_array(a, chunks=-1 if a.dtype == object else "auto")
    if any(np.isnan(s) for s in a.shape):
        raise ValueError(f"{name} has chunks of unknown size; call {name}.compute_chunk_sizes() first")
    return a


def _whole(a: Any, name: str, plugin: str) -> da.Array:
    """An array as one chunk, which every task receives whole."""
    a = _dask(a, name, plugin)
    return a.rechunk({axis: -1 for axis in range(a.ndim)})


def _zeros(a: da.Array, shape: Optional[Tuple[int, ...]] = None) -> np.ndarray:
    """A stand-in of a's dtype (and shape) for checking a call before any task is made."""
    return np.zeros(a.shape if shape is None else shape, dtype=a.dtype)


def _threads(threads: Any) -> int:
    # Called after a probe of the local function has refused what it refuses.
    return operator.index(threads)


def _parameter(value: Any) -> Any:
    # A scalar argument goes into every task as it is (a tuple or list would
    # be read by Dask as a task of its own).
    return np.asarray(value) if isinstance(value, (list, tuple, da.Array)) else value


def _lazy(function: str, token: str, tasks: Dict[Tuple[int, ...], Tuple[Any, ...]], dependencies: List[da.Array],
          outputs: Sequence[Tuple[str, tuple, Any, Optional[int]]],
          kind: Callable[..., da.Array] = da.Array) -> Tuple[da.Array, ...]:
    """Dask arrays of one task per block, each returning a tuple, and of one picking each result out of it.

    tasks maps a block's index to its task; outputs are (label, chunks, dtype, periods): a result with periods
    has one chunk on that axis beside the block's own, as A and C of ringpath have for the periods."""
    name = f"{function}-{token}"
    layers = {name: {(name,) + index: task for index, task in tasks.items()}}
    graph = HighLevelGraph.from_collections(name, layers[name], dependencies=dependencies)
    all_layers, all_dependencies = dict(graph.layers), dict(graph.dependencies)
    arrays = []
    for position, (label, chunks, dtype, periods) in enumerate(outputs):
        out = f"{function}-{label}-{token}"

        def key(index: Tuple[int, ...]) -> Tuple[Any, ...]:
            return (out,) + (index if periods is None else index[:periods] + (0,) + index[periods:])
        all_layers[out] = {key(index): (operator.getitem, (name,) + index, position) for index in tasks}
        all_dependencies[out] = {name}
        meta = np.empty((0,) * len(chunks), dtype=dtype)
        arrays.append((out, chunks, meta))
    full = HighLevelGraph(all_layers, all_dependencies)
    return tuple(kind(full, out, chunks, meta=meta) for out, chunks, meta in arrays)


def _profiles(Y: Any, plugin: str) -> da.Array:
    Y = _dask(Y, "Y", plugin)
    if Y.ndim == 0:
        Y = Y.reshape((1,))  # a number is a profile of one period
    return Y


def _periods_axis(Y: da.Array, axis: Any) -> int:
    """The axis of Y holding the periods, 0 or 1, once the local call has accepted axis."""
    return operator.index(axis) % Y.ndim if Y.ndim == 2 else 0


def _probe_profiles(Y: da.Array, periods: int) -> np.ndarray:
    """A Y that the local call refuses (or not) as it would refuse Y, of at most one profile."""
    if Y.size == 0:
        return _zeros(Y)  # no elements: free at any shape
    if Y.ndim > 2:  # refused by its shape, which the message names: a view of one zero at that shape
        return np.broadcast_to(np.zeros((), dtype=Y.dtype), Y.shape)
    shape = list(Y.shape)
    if Y.ndim == 2:
        shape[1 - periods] = 1
    return _zeros(Y, tuple(shape))


def _check_profiles(function: str, Y: da.Array, axis: Any, *args: Any, threads: Any) -> int:
    """Raises what the local call would raise for Y (and args); gives its RowVectorWarning and PatientWarning,
    once, as the local call gives them. Returns the periods axis."""
    call = getattr(_core(), function)
    try:
        periods = _periods_axis(Y, axis)
    except TypeError:
        periods = 0  # axis is not an integer: the probe refuses it
    # The compiled call on stand-ins, its warnings held back: only those that the shape of Y and the parameters
    # give are the call's (a zero profile, say, that a NaN R leaves without a start is not).
    given = _held(call, _probe_profiles(Y, periods), *args, threads, axis, True)
    if Y.ndim == 2 and Y.shape[periods] == 1 and Y.size > 1:  # a row of profiles, which the shape shows
        row = np.zeros((1, 2) if periods == 0 else (2, 1), dtype=Y.dtype)
        for notice in _held(call, row, *args, 1, axis, True):
            if isinstance(notice, ringtools.RowVectorWarning):
                warnings.warn(notice, stacklevel=3)
    for notice in given:
        if isinstance(notice, ringtools.PatientWarning):
            warnings.warn(notice, stacklevel=3)
    return periods


def _held(call: Callable[..., Any], *args: Any) -> List[Warning]:
    """The warnings call(*args) gives, held back."""
    with warnings.catch_warnings(record=True) as given:
        warnings.simplefilter("always")
        call(*args)
    return [w.message for w in given if isinstance(w.message, Warning)]


def _profile_tasks(Y: da.Array, periods: int, block_function: str, *args: Any,
                   first: bool = False) -> Dict[Tuple[int, ...], Tuple[Any, ...]]:
    """One task per block of profiles: block_function([first profile,] Y's block, *args)."""
    if Y.ndim < 2:
        return {(): (_run, block_function) + ((0,) if first else ()) + ((Y.name, 0),) + args}
    chunks = Y.chunks[1 - periods]
    starts = np.concatenate([[0], np.cumsum(chunks)[:-1]]).astype(int)
    tasks: Dict[Tuple[int, ...], Tuple[Any, ...]] = {}
    for b in range(len(chunks)):
        block = (Y.name, 0, b) if periods == 0 else (Y.name, b, 0)
        tasks[(b,)] = (_run, block_function) + ((int(starts[b]),) if first else ()) + (block,) + args
    return tasks


def _with_periods(chunks: Tuple[Tuple[int, ...], ...], size: int, periods: int) -> Tuple[Tuple[int, ...], ...]:
    return chunks[:periods] + ((size,),) + chunks[periods:]


def ringpath(Y: Any, R: Any, beta: Any, sigma: Any, *, axis: SupportsIndex = 0,
             threads: SupportsIndex = 1) -> Tuple[da.Array, da.Array, da.Array]:
    """``ringtools.ringpath`` over blocks of profiles: ``A, C, k`` as dask arrays.

    Y is a dask array (or any Dask collection, or anything the local call
    takes) of profiles with their periods along ``axis`` (0 by default, or
    1 for a (p, n) Y), chunked along the profiles; the periods axis is
    rechunked to one chunk. A has shape (n+1, p), C (n, p) (or (p, n+1) and
    (p, n) with axis=1), k (p,) (0-d for one profile, where the local call
    returns an int). threads is per task. Computing A, C or k gives the
    local call's NoStartWarnings in the caller.

    See Also
    --------
    ringtools.ringpath : the local call, with the full description.
    dask.compute : computes A, C and k together, each block once.
    dask.array.Array.rechunk : sets Y's chunks along the profiles, and so the tasks.
    """
    Y = _profiles(Y, "ringpath")
    R, beta, sigma = _parameter(R), _parameter(beta), _parameter(sigma)
    periods = _check_profiles("ringpath", Y, axis, R, beta, sigma, threads=threads)
    threads = _threads(threads)
    Y = Y.rechunk({periods: -1})  # every task needs whole profiles
    n, rest = Y.shape[periods], Y.chunks[:periods] + Y.chunks[periods + 1:]
    A, C, k = _lazy("ringpath", tokenize(Y, R, beta, sigma, threads, periods),
                    _profile_tasks(Y, periods, "_ringpath_block", R, beta, sigma, threads, periods, first=True), [Y],
                    [("A", _with_periods(rest, n + 1, periods), np.float64, periods),
                     ("C", _with_periods(rest, n, periods), np.float64, periods),
                     ("k", rest, np.int64, None)], kind=_WithNotices)
    for result in (A, C, k):
        setattr(result, "_one_profile", Y.ndim < 2)
        setattr(result, "_periods_last", periods == 1)
    return A, C, k


def ringsmooth(Y: Any, R: Any, *, axis: SupportsIndex = 0, threads: SupportsIndex = 1) -> Tuple[da.Array, da.Array, da.Array]:
    """``ringtools.ringsmooth`` over blocks of profiles: ``A, k, v`` as dask arrays.

    Chunked as ``ringpath``, with the periods along ``axis``: A has Y's
    shape, k and v the profiles' shape (0-d for one profile).

    See Also
    --------
    ringtools.ringsmooth : the local call, with the full description.
    dask.compute : computes A, k and v together, each block once.
    """
    Y = _profiles(Y, "ringsmooth")
    R = _parameter(R)
    periods = _check_profiles("ringsmooth", Y, axis, R, threads=threads)
    threads = _threads(threads)
    Y = Y.rechunk({periods: -1})
    n, rest = Y.shape[periods], Y.chunks[:periods] + Y.chunks[periods + 1:]
    return _lazy("ringsmooth", tokenize(Y, R, threads, periods),
                 _profile_tasks(Y, periods, "_ringsmooth_block", R, threads, periods), [Y],
                 [("A", _with_periods(rest, n, periods), np.float64, periods), ("k", rest, np.int64, None),
                  ("v", rest, np.float64, None)])  # type: ignore[return-value]


_PER_AGENT = ("lo", "hi", "held", "state", "cash")


def focbisect(lo: Any, hi: Any, held: Any, Cnext: Any, grid: Any, state: Any, P: Any, cash: Any, *, beta: Any,
              r: Any, sigma: Any, threads: SupportsIndex = 1) -> Tuple[da.Array, da.Array]:
    """``ringtools.focbisect`` over blocks of agents: ``c, resid`` as dask arrays of shape (N,).

    The per-agent arguments (lo, hi, held, state, cash) are read in C order
    and split as the first of them that is a dask array is chunked (the
    others are rechunked to match); Cnext, grid and P are one chunk each,
    sent once to every worker that needs them. With no dask array among them
    the agents are split as :func:`dask.array.from_array` splits lo
    (``chunks="auto"``).

    See Also
    --------
    ringtools.focbisect : the local call, with the full description.
    dask.array.from_array : a NumPy array of agents as a dask array of chosen chunks.
    """
    given = dict(zip(_PER_AGENT, (lo, hi, held, state, cash)))
    split = next((name for name, a in given.items() if isinstance(a, da.Array)), "lo")
    agents = {name: _dask(a, name, "focbisect") for name, a in given.items()}
    N = agents["lo"].size
    for name, a in agents.items():
        if a.size != N:
            raise _errors.SizeError("focbisect:size", f"{name} must have one element per agent, {N} as lo has; "
                                                      f"got {a.size} (shape {a.shape}).")
    economy = {name: _whole(a, name, "focbisect") for name, a in (("Cnext", Cnext), ("grid", grid), ("P", P))}
    # Refusals of classes, the economy's shapes, the constants and threads, from one held agent (whose state is
    # not read).
    probe = {name: _zeros(a, (min(N, 1),)) for name, a in agents.items()}
    if N:
        probe["held"][0] = 1
    ringtools.focbisect(probe["lo"], probe["hi"], probe["held"], _zeros(economy["Cnext"]), _zeros(economy["grid"]),
                        probe["state"], _zeros(economy["P"]), probe["cash"], beta=beta, r=r, sigma=sigma,
                        threads=threads)
    threads = _threads(threads)
    beta, r, sigma = (float(np.asarray(v).reshape(())) for v in (beta, r, sigma))

    flat = {name: a.ravel() for name, a in agents.items()}
    chunks = flat[split].chunks
    flat = {name: a.rechunk(chunks) for name, a in flat.items()}
    firsts = np.concatenate([[0], np.cumsum(chunks[0])[:-1]]).astype(int)
    whole = tuple((a.name,) + (0,) * a.ndim for a in economy.values())
    tasks: Dict[Tuple[int, ...], Tuple[Any, ...]] = {
        (i,): (_run, "_focbisect_block", int(firsts[i])) + tuple((flat[name].name, i) for name in _PER_AGENT)
        + whole + (beta, r, sigma, threads) for i in range(len(chunks[0]))}
    return _lazy("focbisect", tokenize(*flat.values(), *economy.values(), beta, r, sigma, threads), tasks,
                 list(flat.values()) + list(economy.values()),
                 [("c", chunks, np.float64, None), ("resid", chunks, np.float64, None)])  # type: ignore[return-value]


def gridbracket(x: Any, grid: Any, *, threads: SupportsIndex = 1) -> Tuple[da.Array, da.Array]:
    """``ringtools.gridbracket`` over ``x``'s blocks: ``idx, w`` as dask arrays of x's shape and chunks.

    The grid is one chunk, sent once to every worker that needs it. A 0-d x
    gives 0-d arrays (where the local call returns an int and a float).

    See Also
    --------
    ringtools.gridbracket : the local call, with the full description.
    dask.array.map_blocks : the same split into x's blocks, for a function of one's own.
    """
    x = _dask(x, "x", "gridbracket")
    grid = _whole(grid, "grid", "gridbracket")
    ringtools.gridbracket(_zeros(x, (min(x.size, 1),)), _zeros(grid), threads=threads)
    threads = _threads(threads)
    g = (grid.name,) + (0,) * grid.ndim
    tasks: Dict[Tuple[int, ...], Tuple[Any, ...]] = {index: (_run, "_gridbracket_block", (x.name,) + index, g, threads)
             for index in product(*(range(b) for b in x.numblocks))}
    return _lazy("gridbracket", tokenize(x, grid, threads), tasks, [x, grid],
                 [("idx", x.chunks, np.int64, None), ("w", x.chunks, np.float64, None)])  # type: ignore[return-value]
