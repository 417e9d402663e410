"""ringtools.ringsmooth: worked profiles, shapes and memory orders, threads, and the bits of the reference
implementation."""
import warnings

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import ringtools
from helpers import assert_same_bits


def test_worked_profiles():
    A, k, v = ringtools.ringsmooth([[0, 3], [0, 0], [4, 0], [0, 1]], 1.05)
    assert k.tolist() == [2, 0] and k.dtype == np.int64
    assert_same_bits(v, np.array([22.560946608277003, 21.792958440880469]))
    assert A[2, 0] == 0 and A[0, 1] == 0
    np.testing.assert_allclose(A, [[2.00, 0], [1.02, 1.96], [0, 1.02], [2.93, 0.036]], atol=0.006)


def test_one_profile_gives_python_numbers_and_keeps_consumption_constant():
    Y = np.array([0, 0, 4, 0.0])
    A, k, v = ringtools.ringsmooth(Y, 1.05)
    assert (type(k), type(v), A.shape) == (int, float, (4,))
    assert A[k] == 0
    c = 1.05 * A + Y - np.roll(A, -1)
    np.testing.assert_allclose(c, c[0], atol=1e-12)


def test_no_positive_value_starts_at_period_0():
    A, k, v = ringtools.ringsmooth(-np.ones(5), 1.05)
    assert k == 0 and v == 0 and A[0] == 0


def test_no_profiles_and_a_single_row():
    A, k, v = ringtools.ringsmooth(np.zeros((5, 0)), 1.05)
    assert A.shape == (5, 0) and k.shape == (0,) and v.shape == (0,)
    with pytest.warns(ringtools.RowVectorWarning) as caught:
        A, k, v = ringtools.ringsmooth([[1.0, 2.0]], 1.05)
    assert caught[0].message.identifier == "ringsmooth:rowVector" and A.shape == (1, 2)


def test_memory_orders_and_threads_give_the_same_bits():
    rng = np.random.default_rng(5)
    big = rng.standard_normal((60, 90)) + 0.5
    expected = ringtools.ringsmooth(np.asfortranarray(big[:30]), 1.07)
    views = {"C order": np.ascontiguousarray(big[:30]), "strided": big[::2, ::3], "negative strides": big[29::-1]}
    for what, Y in views.items():
        got = ringtools.ringsmooth(Y, 1.07)
        ref = ringtools.ringsmooth(np.asfortranarray(Y), 1.07)
        for name, a, b in zip("Akv", got, ref):
            assert_same_bits(a, b, f"{what}: {name}")
    for threads in (2, 0):
        for name, a, b in zip("Akv", ringtools.ringsmooth(big[:30], 1.07, threads=threads), expected):
            assert_same_bits(a, b, f"threads={threads}: {name}")
    # Each profile as alone.
    for j in (0, 44, 89):
        A, k, v = ringtools.ringsmooth(big[:30, j].copy(), 1.07)
        assert_same_bits(A, expected[0][:, j])
        assert k == expected[1][j] and v == expected[2][j]


@settings(max_examples=60, deadline=None)
@given(n=st.integers(1, 300), p=st.integers(1, 4), seed=st.integers(0, 2**32 - 1), R=st.floats(1.001, 1.5),
       shift=st.floats(-1, 2))
def test_bits_of_the_reference_implementation(reference, n, p, seed, R, shift):
    Y = np.random.default_rng(seed).standard_normal((n, p)) + shift
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ringtools.RowVectorWarning)
        A, k, v = ringtools.ringsmooth(Y, R, threads=2)
    ref_A, ref_k, ref_v = reference.ringsmooth(Y, R)
    assert_same_bits(A, ref_A, "A")
    assert_same_bits(k + 1.0, ref_k[0], "k + 1")
    assert_same_bits(v, ref_v[0], "v")
