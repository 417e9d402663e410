"""A small typed use of ringtools, as a user's code would be: it runs, and mypy finds nothing in it."""
import sys
from typing import Any

if sys.version_info >= (3, 11):
    from typing import assert_type
else:  # pragma: no cover
    def assert_type(value: Any, _: Any) -> Any:
        return value

import dask
import dask.array as da
import numpy as np
from numpy.typing import NDArray

import ringtools
import ringtools.dask as rd

Floats = NDArray[np.float64]
Ints = NDArray[np.int64]

# One profile as a list: k is an int.
A, C, k = ringtools.ringpath([0.0, 0.0, 0.0, 5.0, 0.0, 0.0], 1.05, 0.9, 2)
assert_type(A, Floats)
assert_type(k, int)
assert A.shape == (7,) and k + 1 == 4

# Profiles along axis 0 as nested lists: k is an array.
A2, k2, v2 = ringtools.ringsmooth([[0, 3], [0, 0], [4, 0], [0, 1]], 1.05, threads=0)
assert_type(k2, Ints)
assert_type(v2, Floats)
assert k2.tolist() == [2, 0]

# An ndarray of any number of dimensions: the kind of k is Any.
Y: Floats = np.random.default_rng(1).random((52, 40))
A3, C3, k3 = ringtools.ringpath(Y, 1.03, 0.95, 2.0, threads=2)
total: float = float(C3.sum())

# What the run time takes: one-element arrays for the numbers, NumPy integers for threads and axis.
A4, C4, k4 = ringtools.ringpath(Y.T, np.array([1.03]), np.float32(0.95), [2.0], axis=np.int64(-1),
                                threads=np.int64(2))
assert np.array_equal(k4, k3)

grid = np.arange(0, 2.5, 0.5)
Cnext = np.array([0.5 + 0.4 * grid, 0.7 + 0.4 * grid])
c, resid = ringtools.focbisect([0.01] * 3, [1, 1, 5], [False] * 3, Cnext, grid, [0, 1, 1], [[0.9, 0.1], [0.2, 0.8]],
                               [1, 1, 5], beta=np.array([0.95]), r=np.float64(0.04), sigma=2)
assert_type(c, Floats)
assert bool((resid == 0).all())

i, w = ringtools.gridbracket(0.5, [1, 2, 3])
assert_type(i, int)
assert_type(w, float)
idx, wts = ringtools.gridbracket([0.5, 1.5, 3], [1, 2, 3])
assert_type(idx, Ints)
assert idx.tolist() == [0, 0, 1]

try:
    ringtools.ringsmooth([1.0, 2.0], 0.5)
except ringtools.Error as refusal:
    reason: str = refusal.identifier
    assert reason == "ringsmooth:value"

# The Dask versions return dask arrays.
Ad, Cd, kd = rd.ringpath(da.from_array(Y, chunks=(52, 10)), 1.03, 0.95, 2.0)
assert_type(kd, da.Array)
As, ks, vs = rd.ringsmooth(da.from_array(Y.T, chunks=(10, 52)), 1.03, axis=-1, threads=np.int64(1))
cd, rd_ = rd.focbisect(da.ones(4, chunks=2) * 0.01, np.ones(4), np.zeros(4, bool), Cnext, grid, np.zeros(4, int),
                       [[0.9, 0.1], [0.2, 0.8]], np.ones(4), beta=0.95, r=0.04, sigma=2.0)
(kd_value,) = dask.compute(kd, scheduler="sync")
assert np.array_equal(kd_value, k3)
print("typed use ran")
