"""ringtools.gridbracket: worked queries and edges, shapes, threads, and the bits of the reference
implementation."""
import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import ringtools
from helpers import assert_same_bits

INF, NAN = np.inf, np.nan
CASES = [
    # x, grid, idx (0-based), w
    ([0.5, 1.5, 3], [1, 2, 3], [0, 0, 1], [1.5, 0.5, 0]),
    # An inner grid point starts the interval to its right; outside the grid the weights extrapolate; NaN takes the
    # last interval.
    ([-INF, 1, 2, INF, NAN], [1, 2, 3], [0, 0, 1, 1, 1], [INF, 1, 1, -INF, NAN]),
    ([-1, 10], [0, 1, 2, 4], [0, 2], [2, -3]),
    # Not increasing: the first point in storage order above x decides; NaN grid points are passed over.
    ([0.5, 2.5], [0, 3, 1, 2], [0, 0], [1 - 0.5 / 3, 1 - 2.5 / 3]),
    ([0.5], [0, NAN, 1], [1, ], [NAN]),
]


@pytest.mark.parametrize("x, grid, idx, w", CASES)
def test_queries(x, grid, idx, w):
    got_idx, got_w = ringtools.gridbracket(x, grid)
    assert got_idx.dtype == np.int64 and got_idx.tolist() == idx
    assert_same_bits(got_w, np.array(w, dtype=float))


def test_weights_interpolate_a_linear_function_at_the_grid_points():
    grid = np.array([0, 0.25, 1, 3])
    idx, w = ringtools.gridbracket(grid, grid)
    f = 2 * grid + 1
    assert_same_bits(w * f[idx] + (1 - w) * f[idx + 1], f)


def test_results_have_the_shape_of_x():
    x = np.linspace(-1, 5, 24)
    grid = [0, 1, 2, 3, 4]
    idx, w = ringtools.gridbracket(x, grid)
    for shaped in (x.reshape(4, 6), x.reshape(2, 3, 4), x.reshape(6, 4).T, x[::-2]):
        i, v = ringtools.gridbracket(shaped, grid)
        flat_i, flat_v = ringtools.gridbracket(np.ascontiguousarray(shaped).ravel(), grid)
        assert i.shape == shaped.shape and v.shape == shaped.shape
        assert_same_bits(i, flat_i.reshape(shaped.shape))
        assert_same_bits(v, flat_v.reshape(shaped.shape))
    assert_same_bits(ringtools.gridbracket(x.reshape(4, 6), grid)[1].ravel(), w)
    assert ringtools.gridbracket(2.5, grid) == (2, 0.5)
    i, v = ringtools.gridbracket(np.zeros((3, 0)), [1])  # no queries: the grid is not read
    assert i.shape == (3, 0) and v.shape == (3, 0)
    # A grid of more than one dimension: its points in C order.
    assert_same_bits(ringtools.gridbracket(x, np.array(grid[:4]).reshape(2, 2))[1], ringtools.gridbracket(x, grid[:4])[1])


@pytest.mark.parametrize("ordered", [True, False])
def test_the_same_bits_for_every_thread_count(ordered):
    rng = np.random.default_rng(11)
    grid = np.cumsum(rng.random(300)) if ordered else rng.random(300) * 100
    x = rng.random(1_000_000) * 320 - 10
    idx, w = ringtools.gridbracket(x, grid)
    for threads in (2, 0):
        i, v = ringtools.gridbracket(x, grid, threads=threads)
        assert_same_bits(i, idx, f"idx, threads={threads}")
        assert_same_bits(v, w, f"w, threads={threads}")


points = st.one_of(st.floats(-1e6, 1e6), st.sampled_from([np.nan, np.inf, -np.inf]))


@settings(max_examples=200, deadline=None)
@given(x=st.lists(points, max_size=50), grid=st.lists(points, min_size=2, max_size=30), ordered=st.booleans())
def test_bits_of_the_reference_implementation(reference, x, grid, ordered):
    grid = np.sort(grid) if ordered else np.array(grid)
    idx, w = ringtools.gridbracket(x, grid, threads=2)
    ref_idx, ref_w = reference.gridbracket(np.array(x, dtype=float), grid)
    assert_same_bits(idx + 1.0, ref_idx[0], "idx + 1")
    assert_same_bits(w, ref_w[0], "w")
