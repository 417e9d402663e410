"""ringtools.focbisect: worked agents, 0-based states, shapes, threads, and the bits of the reference
implementation."""
import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import ringtools
from helpers import assert_same_bits

GRID = np.arange(0, 2.5, 0.5)
CNEXT = np.array([0.5 + 0.4 * GRID, 0.7 + 0.4 * GRID])
P = np.array([[0.9, 0.1], [0.2, 0.8]])
ECONOMY = dict(beta=0.95, r=0.04, sigma=2)


def call(lo=(0.01,), hi=(1,), held=(False,), Cnext=CNEXT, grid=GRID, state=(0,), P=P, cash=(1,), **kw):
    return ringtools.focbisect(lo, hi, held, Cnext, grid, state, P, cash, **{**ECONOMY, **kw})


def test_worked_agents():
    # All converged; the third has assets above the grid's top.
    c, resid = call([0.01] * 3, [1, 1, 5], [False] * 3, state=[0, 1, 1], cash=[1, 1, 5])
    assert_same_bits(c, np.array([0.65556539535522473, 0.74908977508544905, 1.4614327287673947]))
    assert_same_bits(resid, np.zeros(3))
    # Held agents consume their cash, with resid -1; their bracket and state are not read.
    c, resid = call([0.01, 0.01, np.nan], [1, 1, np.nan], [True, False, True], state=[-7, 1, 99], cash=[1, 1, 5])
    assert_same_bits(c, np.array([1, 0.74908977508544905, 5]))
    assert_same_bits(resid, np.array([-1.0, 0, -1]))


def test_held_is_read_by_value():
    expected = call([0.01] * 4, [1] * 4, [True, False, True, False], state=[0] * 4, cash=[1] * 4)
    for held in ([1, 0, 200, 0], np.array([1, 0, 200, 0], dtype=np.uint8), [0.5, -1, 3, np.nan],
                 np.array([True, False, True, False]), np.array([True, True, False, False] * 2)[::2],
                 np.array([1, 0, 1, 0], dtype=np.int64)):
        for got, want in zip(call([0.01] * 4, [1] * 4, held, state=[0] * 4, cash=[1] * 4), expected):
            assert_same_bits(got, want, repr(held))


def test_states_are_0_based_and_float_states_truncate_toward_zero():
    one = call(state=[1])
    for state in ([1], np.array([1], dtype=np.uint8), [1.0], [1.7]):
        assert_same_bits(call(state=state)[0], one[0], repr(state))
    assert not np.array_equal(call(state=[0])[0], one[0])


def test_per_agent_arguments_of_any_shape_and_no_agents():
    rng = np.random.default_rng(2)
    cash = 0.2 + 3 * rng.random((3, 4))
    state = rng.integers(0, 2, (3, 4))
    c, resid = call(np.full((3, 4), 1e-3), cash, np.zeros((3, 4), bool), state=state, cash=cash)
    assert c.shape == (12,) and resid.shape == (12,)
    flat = call(np.full(12, 1e-3), cash.ravel(), np.zeros(12, bool), state=state.ravel(), cash=cash.ravel())
    assert_same_bits(c, flat[0])
    # Cnext and P in C or Fortran order, or as strided views, give the same bits.
    for Cnext, P_ in ((np.asfortranarray(CNEXT), np.asfortranarray(P)), (np.repeat(CNEXT, 2, axis=1)[:, ::2],
                                                                          np.kron(P, np.ones((1, 2)))[:, ::2])):
        got = call(np.full(12, 1e-3), cash.ravel(), np.zeros(12, bool), Cnext, state=state.ravel(), P=P_,
                   cash=cash.ravel())
        assert_same_bits(got[0], flat[0])
    c, resid = call([], [], [], state=[], cash=[])
    assert c.shape == (0,) and resid.shape == (0,)


def population(rng, N, ns=4, m=25, ordered=True):
    grid = np.cumsum(rng.random(m)) if ordered else 10 * rng.random(m)
    Cnext = 0.3 + (0.2 + 0.1 * np.arange(1, ns + 1))[:, None] * np.sqrt(np.abs(grid))[None, :]
    Pm = rng.random((ns, ns))
    Pm /= Pm.sum(axis=1, keepdims=True)
    cash = 0.2 + 15 * rng.random(N)
    return dict(lo=np.full(N, 1e-3), hi=cash, held=rng.random(N) < 0.1, Cnext=Cnext, grid=grid,
                state=rng.integers(0, ns, N), P=Pm, cash=cash)


@pytest.mark.parametrize("ordered", [True, False])
def test_the_same_bits_for_every_thread_count(ordered):
    agents = population(np.random.default_rng(4), 20_000, ordered=ordered)
    c, resid = ringtools.focbisect(**agents, beta=0.96, r=0.03, sigma=1.5)
    for threads in (2, 0):
        c2, resid2 = ringtools.focbisect(**agents, beta=0.96, r=0.03, sigma=1.5, threads=threads)
        assert_same_bits(c2, c, f"c, threads={threads}")
        assert_same_bits(resid2, resid, f"resid, threads={threads}")


@settings(max_examples=80, deadline=None)
@given(seed=st.integers(0, 2**32 - 1), N=st.integers(0, 60), ns=st.integers(1, 5), m=st.integers(2, 30),
       ordered=st.booleans(), beta=st.floats(0.5, 1.0), r=st.floats(-0.05, 0.1), sigma=st.floats(0.5, 5))
def test_bits_of_the_reference_implementation(reference, seed, N, ns, m, ordered, beta, r, sigma):
    a = population(np.random.default_rng(seed), N, ns, m, ordered)
    c, resid = ringtools.focbisect(**a, beta=beta, r=r, sigma=sigma, threads=2)
    ref_c, ref_resid = reference.focbisect(a["lo"], a["hi"], a["held"].tolist(), a["Cnext"], a["grid"],
                                           a["state"] + 1.0, a["P"], a["cash"], [ns, m, beta, r, sigma])
    assert_same_bits(c, ref_c[0], "c")
    assert_same_bits(resid, ref_resid[0], "resid")


@pytest.mark.parametrize("r, notice", [
    (0.04, None),
    (0.999, None),
    (1.03, "r = 1.03 is read as the net interest rate r, so the gross factor 1 + r is 2.03. Was the gross factor "
           "given? Then pass r = 0.03 instead."),
    (np.array([1.0]), "r = 1 is read as the net interest rate r, so the gross factor 1 + r is 2. Was the gross "
                      "factor given? Then pass r = 0 instead."),
    (np.nan, None),
])
def test_a_gross_factor_given_as_r_is_asked_about_and_computed_as_given(r, notice):
    import warnings
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        c, resid = call([0.01] * 3, [1, 1, 5], [False] * 3, state=[0, 1, 1], cash=[1, 1, 5], r=r)
    assert [(w.category, w.message.identifier, str(w.message)) for w in caught] == (
        [] if notice is None else [(ringtools.GrossRateWarning, "focbisect:grossRate", notice)])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        c2, resid2 = call([0.01] * 3, [1, 1, 5], [False] * 3, state=[0, 1, 1], cash=[1, 1, 5], r=r)
    assert c.tobytes() == c2.tobytes() and resid.tobytes() == resid2.tobytes()
