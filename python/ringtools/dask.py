"""ringtools over ``dask.array``: the four functions, lazily, block by block.

    import dask, dask.array as da, ringtools.dask as rd
    Y = da.random.random((52, 1_000_000), chunks=(52, 20_000))   # profiles along axis 0
    A, C, k = rd.ringpath(Y, 1.03, 0.95, 2.0)                     # dask arrays; nothing computed yet
    A, C, k = dask.compute(A, C, k)                                # one task per block of profiles

Each function takes the arguments of its namesake in ``ringtools`` and returns
dask arrays of the same shapes and dtypes, with the same bits as one local
call. The work is split where the model splits it:

- ``ringpath``, ``ringsmooth``: along the profiles (axes 1, 2, ...); every task
  needs whole profiles, so axis 0 is rechunked to one chunk;
- ``focbisect``: along the agents; the economy (``Cnext``, ``grid``, ``P``) is
  one chunk that every task shares;
- ``gridbracket``: along the query points, in ``x``'s own chunks; the grid is
  one chunk.

Shapes, chunks and dtypes of the results are known when the call returns,
without computing anything. A call refused for its shapes, dtypes or scalar
parameters raises at once, as the local call would, before any task is made.
Refusals that depend on the data (a ``focbisect`` state out of range) raise
when the block is computed, naming the block's first agent.

Warnings given while a block is computed (``ringpath``'s ``NoStartWarning``)
reach the caller once for each time the local call would give them: with the
local schedulers they are given in the calling process; on a
``dask.distributed`` cluster they travel to the client (Dask's ``warn`` event)
and are given there before ``compute`` returns. A ``RowVectorWarning`` is given
by the call itself, once, since the shape shows it.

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
import warnings
from itertools import product
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np

try:
    import dask.array as da
    from dask.base import tokenize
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


def _recorded(call: Callable[..., Any], *args: Any) -> Tuple[Any, List[Warning]]:
    """call(*args) and the ringtools warnings it would have given, held back (for this thread only)."""
    result, notices = _core().collected(call, *args)
    return result, list(notices)


def _give(notices: Sequence[Warning]) -> None:
    """Gives a block's warnings where its caller sees them: to the client of a distributed worker, else here."""
    # Given by the call, once: they depend on the shape of Y and the parameters, not on a block.
    notices = [n for n in notices if not isinstance(n, (ringtools.RowVectorWarning, ringtools.PatientWarning))]
    if not notices:
        return
    worker = None
    try:
        from distributed import get_worker
        worker = get_worker()
    except (ImportError, ValueError):
        pass
    for warning in notices:
        if worker is None:
            warnings.warn(warning, stacklevel=2)
        else:
            # The payload of distributed.warn, sent without also warning on the worker.
            worker.log_event("warn", {"message": pickle.dumps(warning), "category": pickle.dumps(type(warning))})


def _ringpath_block(Y: np.ndarray, R: Any, beta: Any, sigma: Any, threads: int) -> Block:
    (A, C, k), notices = _recorded(_core().ringpath, Y, R, beta, sigma, threads)
    _give(notices)
    return A, C, np.asarray(k, dtype=np.int64).reshape(Y.shape[1:])


def _ringsmooth_block(Y: np.ndarray, R: Any, threads: int) -> Block:
    (A, k, v), notices = _recorded(_core().ringsmooth, Y, R, threads)
    _give(notices)
    return A, np.asarray(k, dtype=np.int64).reshape(Y.shape[1:]), np.asarray(v, dtype=np.float64).reshape(Y.shape[1:])


def _focbisect_block(first: int, lo: np.ndarray, hi: np.ndarray, held: np.ndarray, state: np.ndarray,
                     cash: np.ndarray, Cnext: np.ndarray, grid: np.ndarray, P: np.ndarray, beta: float, r: float,
                     sigma: float, threads: int) -> Block:
    try:
        (c, resid), notices = _recorded(_core().focbisect, lo, hi, held, Cnext, grid, state, P, cash, beta, r, sigma,
                                        threads)
    except _errors.Error as error:
        if first == 0:
            raise
        # The message counts agents from the block's first one.
        raise type(error)(error.identifier, f"{error} (in the block whose agent 0 is agent {first} of the "
                                             "whole population)") from None
    _give(notices)
    return c, resid


def _gridbracket_block(x: np.ndarray, grid: np.ndarray, threads: int) -> Block:
    (idx, w), notices = _recorded(_core().gridbracket, x, grid, threads)
    _give(notices)
    return np.asarray(idx, dtype=np.int64).reshape(x.shape), np.asarray(w, dtype=np.float64).reshape(x.shape)


# --------------------------------------------------------------- on the caller

def _dask(a: Any, name: str) -> da.Array:
    if not isinstance(a, da.Array):
        a = np.asarray(a)
        # Dask cannot size blocks of objects; the local call refuses them anyway.
        a = da.from_array(a, chunks=-1 if a.dtype == object else "auto")
    if any(np.isnan(s) for s in a.shape):
        raise ValueError(f"{name} has chunks of unknown size; call {name}.compute_chunk_sizes() first")
    return a


def _whole(a: Any, name: str) -> da.Array:
    """An array as one chunk, which every task receives whole."""
    a = _dask(a, name)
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
          outputs: Sequence[Tuple[str, tuple, Any, bool]]) -> Tuple[da.Array, ...]:
    """Dask arrays of one task per block, each returning a tuple, and of one picking each result out of it.

    tasks maps a block's index to its task; outputs are (label, chunks, dtype, leading): leading results have
    one chunk on an axis before the block's own, as A and C of ringpath have for the periods."""
    name = f"{function}-{token}"
    layers = {name: {(name,) + index: task for index, task in tasks.items()}}
    graph = HighLevelGraph.from_collections(name, layers[name], dependencies=dependencies)
    all_layers, all_dependencies = dict(graph.layers), dict(graph.dependencies)
    arrays = []
    for position, (label, chunks, dtype, leading) in enumerate(outputs):
        out = f"{function}-{label}-{token}"
        lead = (0,) if leading else ()
        all_layers[out] = {(out,) + lead + index: (operator.getitem, (name,) + index, position) for index in tasks}
        all_dependencies[out] = {name}
        meta = np.empty((0,) * len(chunks), dtype=dtype)
        arrays.append((out, chunks, meta))
    full = HighLevelGraph(all_layers, all_dependencies)
    return tuple(da.Array(full, out, chunks, meta=meta) for out, chunks, meta in arrays)


def _profiles(Y: Any) -> da.Array:
    Y = _dask(Y, "Y")
    if Y.ndim == 0:
        Y = Y.reshape((1,))  # a number is a profile of one period
    return Y.rechunk({0: -1})  # every task needs whole profiles


def _probe_profiles(Y: da.Array) -> np.ndarray:
    """A Y that the local call refuses (or not) as it would refuse Y, of at most one profile."""
    if Y.shape[0] == 0 or Y.size == 0:
        return _zeros(Y)  # no elements: free at any shape
    return _zeros(Y, (Y.shape[0],) + (1,) * (Y.ndim - 1))


def _check_profiles(function: str, Y: da.Array, *args: Any, threads: Any) -> None:
    """Raises what the local call would raise for Y (and args); gives its RowVectorWarning and PatientWarning, once."""
    # The compiled call itself, which returns its warnings instead of giving them: the stand-in's (a zero
    # profile, say, that a NaN R leaves without a start) are not the call's.
    call = getattr(_core(), function)
    for notice in _recorded(call, _probe_profiles(Y), *args, threads)[1]:
        if isinstance(notice, ringtools.PatientWarning):
            warnings.warn(notice, stacklevel=3)
    if Y.ndim >= 2 and Y.shape[0] == 1 and Y.size > 1:
        for notice in _recorded(call, np.zeros((1, 2), dtype=Y.dtype), *args, 1)[1]:
            if isinstance(notice, ringtools.RowVectorWarning):
                warnings.warn(notice, stacklevel=3)


def _profile_tasks(Y: da.Array, block_function: str, *args: Any) -> Dict[Tuple[int, ...], Tuple[Any, ...]]:
    return {index: (_run, block_function, (Y.name, 0) + index) + args
            for index in product(*(range(b) for b in Y.numblocks[1:]))}


def ringpath(Y: Any, R: Any, beta: Any, sigma: Any, *, threads: int = 1) -> Tuple[da.Array, da.Array, da.Array]:
    """``ringtools.ringpath`` over blocks of profiles: ``A, C, k`` as dask arrays.

    Y is a dask array (or anything ``dask.array.asarray`` takes) of profiles
    along axis 0, chunked along the profiles; axis 0 is rechunked to one chunk.
    A has shape (n+1, ...), C (n, ...), k the profiles' shape (0-d for one
    profile, where the local call returns an int). threads is per task.
    """
    Y = _profiles(Y)
    R, beta, sigma = _parameter(R), _parameter(beta), _parameter(sigma)
    _check_profiles("ringpath", Y, R, beta, sigma, threads=threads)
    threads = _threads(threads)
    n, rest = Y.shape[0], Y.chunks[1:]
    return _lazy("ringpath", tokenize(Y, R, beta, sigma, threads),
                 _profile_tasks(Y, "_ringpath_block", R, beta, sigma, threads), [Y],
                 [("A", ((n + 1,),) + rest, np.float64, True), ("C", ((n,),) + rest, np.float64, True),
                  ("k", rest, np.int64, False)])  # type: ignore[return-value]


def ringsmooth(Y: Any, R: Any, *, threads: int = 1) -> Tuple[da.Array, da.Array, da.Array]:
    """``ringtools.ringsmooth`` over blocks of profiles: ``A, k, v`` as dask arrays.

    Chunked as ``ringpath``: A has Y's shape, k and v the profiles' shape
    (0-d for one profile).
    """
    Y = _profiles(Y)
    R = _parameter(R)
    _check_profiles("ringsmooth", Y, R, threads=threads)
    threads = _threads(threads)
    n, rest = Y.shape[0], Y.chunks[1:]
    return _lazy("ringsmooth", tokenize(Y, R, threads), _profile_tasks(Y, "_ringsmooth_block", R, threads), [Y],
                 [("A", ((n,),) + rest, np.float64, True), ("k", rest, np.int64, False),
                  ("v", rest, np.float64, False)])  # type: ignore[return-value]


_PER_AGENT = ("lo", "hi", "held", "state", "cash")


def focbisect(lo: Any, hi: Any, held: Any, Cnext: Any, grid: Any, state: Any, P: Any, cash: Any, *, beta: Any,
              r: Any, sigma: Any, threads: int = 1) -> Tuple[da.Array, da.Array]:
    """``ringtools.focbisect`` over blocks of agents: ``c, resid`` as dask arrays of shape (N,).

    The per-agent arguments (lo, hi, held, state, cash) are read in C order
    and split as the first of them that is a dask array is chunked (the
    others are rechunked to match); Cnext, grid and P are one chunk each,
    sent once to every worker that needs them.
    """
    given = dict(zip(_PER_AGENT, (lo, hi, held, state, cash)))
    split = next((name for name, a in given.items() if isinstance(a, da.Array)), "lo")
    agents = {name: _dask(a, name) for name, a in given.items()}
    N = agents["lo"].size
    for name, a in agents.items():
        if a.size != N:
            raise _errors.SizeError("focbisect:size", f"{name} must have one element per agent, {N} as lo has; "
                                                      f"got {a.size} (shape {a.shape}).")
    economy = {name: _whole(a, name) for name, a in (("Cnext", Cnext), ("grid", grid), ("P", P))}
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
                 [("c", chunks, np.float64, False), ("resid", chunks, np.float64, False)])  # type: ignore[return-value]


def gridbracket(x: Any, grid: Any, *, threads: int = 1) -> Tuple[da.Array, da.Array]:
    """``ringtools.gridbracket`` over ``x``'s blocks: ``idx, w`` as dask arrays of x's shape and chunks.

    The grid is one chunk, sent once to every worker that needs it. A 0-d x
    gives 0-d arrays (where the local call returns an int and a float).
    """
    x = _dask(x, "x")
    grid = _whole(grid, "grid")
    ringtools.gridbracket(_zeros(x, (min(x.size, 1),)), _zeros(grid), threads=threads)
    threads = _threads(threads)
    g = (grid.name,) + (0,) * grid.ndim
    tasks: Dict[Tuple[int, ...], Tuple[Any, ...]] = {index: (_run, "_gridbracket_block", (x.name,) + index, g, threads)
             for index in product(*(range(b) for b in x.numblocks))}
    return _lazy("gridbracket", tokenize(x, grid, threads), tasks, [x, grid],
                 [("idx", x.chunks, np.int64, False), ("w", x.chunks, np.float64, False)])  # type: ignore[return-value]
