"""ringtools.ringpath: worked profiles, warnings, shapes and memory orders, threads, and the bits of the
reference implementation."""
import warnings

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import ringtools
from helpers import assert_same_bits

G = (0.9 * 1.05) ** 0.5
WORKED = [
    # Y, R, beta, sigma, k (0-based), A, C
    ([0, 0, 0, 5, 0, 0], 1.05, 0.9, 2, 3,
     [0, 3.9982793000781554, 3.2244094488188981, 2.4390038598337003, 1.6407283464566942, 0.82820313573182391,
      1.6653345369377348e-15],
     [1.0017206999218444, 0.97378381626316568, 0.94662606142614292, 0.9202257063686915, 0.894561628047705,
      0.86961329251841346]),
    # G = R = 1: even spending over the segment.
    ([1, 2, 3, 4], 1, 1, 1, 2, [0, 0.5, 2, 0.5, 0], [2.5] * 4),
    ([2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4], 1, 1, 2, 11, [0, 3.5, 5, 4.5, 4, 3.5, 3, 2.5, 2, 1.5, 1, 0.5, 0], [0.5] * 12),
    ([1] * 5, 1.05, 0.9, 2, 0, [0] * 6, [1] * 5),
    ([1] * 5, 1, 0.95, 2, 4, [0] * 6, [1] * 5),
    (3.5, 1.05, 0.9, 2, 0, [0, 0], [3.5]),
]


@pytest.mark.parametrize("Y, R, beta, sigma, k, A, C", WORKED)
def test_worked_profiles(Y, R, beta, sigma, k, A, C):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        got_A, got_C, got_k = ringtools.ringpath(Y, R, beta, sigma)
    assert got_k == k and type(got_k) is int
    assert_same_bits(got_A, np.array(A, dtype=float), "A")
    assert_same_bits(got_C, np.array(C, dtype=float), "C")


def test_consumption_grows_by_G_within_a_segment():
    A, C, k = ringtools.ringpath([0, 0, 0, 5, 0, 0], 1.05, 0.9, 2)
    assert_same_bits(C[1:], C[:-1] * G, "C")


def test_no_start_warns_once_per_profile_and_keeps_the_others():
    Y = np.array([[1, 0, np.nan], [np.nan, 5, 2], [1, 0, 2]])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        A, C, k = ringtools.ringpath(Y, 1.05, 0.9, 2)
    assert [(type(w.message), w.message.identifier, str(w.message)) for w in caught] == [
        (ringtools.NoStartWarning, "ringpath:noStart", f"No start of profile {j} is accepted; A[:, {j}] and "
         f"C[:, {j}] hold the pass of the start tried last, k[{j}].") for j in (0, 2)]
    assert all(issubclass(w.category, ringtools.RingtoolsWarning) for w in caught)
    A1, C1, k1 = ringtools.ringpath(Y[:, 1], 1.05, 0.9, 2)
    assert k[1] == k1
    assert_same_bits(A[:, 1], A1)
    assert_same_bits(C[:, 1], C1)
    # The profile without a start holds the pass of the start tried last.
    with pytest.warns(ringtools.NoStartWarning, match="^No start of the profile is accepted; A and C hold the pass "
                      "of the start tried last, k.$"):
        assert ringtools.ringpath([1, np.nan, 2], 1.05, 0.9, 2)[2] == 2
    # ... and the notice can be made an error by its class.
    with warnings.catch_warnings():
        warnings.simplefilter("error", ringtools.NoStartWarning)
        with pytest.raises(ringtools.NoStartWarning):
            ringtools.ringpath([1, np.nan, 2], 1.05, 0.9, 2)


@pytest.mark.parametrize("p", [10, 11, 25])
def test_no_start_warns_for_the_first_ten_profiles_then_once_for_the_rest(p):
    # Every other profile has no accepted start: NaN income, or a spike of income so large that every pass ends
    # with assets left.
    Y = np.ones((6, 2 * p))
    Y[2, 0::4] = np.nan
    Y[3, 2::4] = 1e15
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", ringtools.PatientWarning)  # beta*R > 1
        A, C, k = ringtools.ringpath(Y, 1.05, 0.985, 2)
    texts = [str(w.message) for w in caught]
    assert all(w.category is ringtools.NoStartWarning for w in caught)
    unaccepted = list(range(0, 2 * p, 2))
    assert texts[:10] == [f"No start of profile {j} is accepted; A[:, {j}] and C[:, {j}] hold the pass of the start "
                          f"tried last, k[{j}]." for j in unaccepted[:10]]
    if p <= 10:
        assert len(texts) == p
    else:
        assert texts[10:] == [f"{p - 10} further profile{'s have' if p > 11 else ' has'} no accepted start ({p} in "
                              "all); they are those with ~(A[-1] < 1e-6) | (A[-1] < -1e-9 * np.abs(Y).max(axis=0))."]
    # The expression the notice gives finds them all.
    assert np.flatnonzero(~(A[-1] < 1e-6) | (A[-1] < -1e-9 * np.abs(Y).max(axis=0))).tolist() == unaccepted


def test_a_single_row_is_one_period_profiles():
    with pytest.warns(ringtools.RowVectorWarning) as caught:
        A, C, k = ringtools.ringpath([[1.0, 2.0, 3.0]], 1.05, 0.9, 2)
    assert caught[0].message.identifier == "ringpath:rowVector"
    assert str(caught[0].message) == ("Y is a single row, so each of its columns is taken as a one-period profile. "
                                      "To pass one profile, give it as a column: Y.reshape(-1, 1).")
    assert A.shape == (2, 3) and C.shape == (1, 3) and k.tolist() == [0, 0, 0]


def test_threads_argument_is_checked():
    with pytest.raises(ValueError, match="threads"):
        ringtools.ringpath([1, 2], 1.05, 0.9, 2, threads=-1)
    with pytest.raises(TypeError):
        ringtools.ringpath([1, 2], 1.05, 0.9, 2, threads=1.5)


def random_profiles(rng, n, p):
    Y = 3 * rng.random((n, p))
    Y[Y < 1] = 0
    return Y


def test_memory_orders_and_shapes_give_the_bits_of_one_profile_at_a_time():
    rng = np.random.default_rng(7)
    big = random_profiles(rng, 34, 30)
    views = {
        "C order": np.ascontiguousarray(big[:17]),
        "Fortran order": np.asfortranarray(big[:17]),
        "strided slice": big[::2, ::3],
        "transposed": np.ascontiguousarray(big[:17].T).T,
        "negative strides": big[:17, ::-1],
    }
    for what, Y in views.items():
        A, C, k = ringtools.ringpath(Y, 1.03, 0.95, 1.5)
        n, p = Y.shape
        assert A.shape == (n + 1, p) and C.shape == (n, p) and k.shape == (p,) and k.dtype == np.int64, what
        for j in range(p):
            Aj, Cj, kj = ringtools.ringpath(np.array(Y[:, j]), 1.03, 0.95, 1.5)
            assert_same_bits(A[:, j], Aj, f"{what}: A, profile {j}")
            assert_same_bits(C[:, j], Cj, f"{what}: C, profile {j}")
            assert k[j] == kj, what


def test_lists_integers_and_booleans_are_read_as_doubles():
    expected = ringtools.ringpath(np.array([0.0, 1.0, 0.0, 1.0]), 1.05, 0.9, 2)
    for Y in ([0, 1, 0, 1], np.array([0, 1, 0, 1], dtype=np.uint8), np.array([False, True, False, True]),
              np.array([0, 1, 0, 1], dtype=np.float32), (0, 1, 0, 1)):
        got = ringtools.ringpath(Y, np.int64(1) * 1.05, [0.9], np.array([[2]]))
        for g, e in zip(got, expected):
            assert_same_bits(g, e, repr(Y))


def test_no_profiles():
    A, C, k = ringtools.ringpath(np.zeros((5, 0)), 1.05, 0.9, 2)
    assert A.shape == (6, 0) and C.shape == (5, 0) and k.shape == (0,) and k.dtype == np.int64


def test_the_same_bits_for_every_thread_count():
    rng = np.random.default_rng(3)
    Y = random_profiles(rng, 40, 257)
    Y[5, 17] = np.nan  # one profile without a start among them
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ringtools.NoStartWarning)
        one = ringtools.ringpath(Y, 1.04, 0.93, 2.5, threads=1)
        for threads in (2, 3, 0):
            other = ringtools.ringpath(Y, 1.04, 0.93, 2.5, threads=threads)
            for name, a, b in zip("ACk", one, other):
                assert_same_bits(a, b, f"{name}, threads={threads}")


@settings(max_examples=60, deadline=None)
@given(n=st.integers(1, 40), p=st.integers(1, 4), seed=st.integers(0, 2**32 - 1),
       R=st.floats(0.95, 1.2), beta=st.floats(0.5, 1.0), sigma=st.floats(0.3, 5.0), sparse=st.booleans())
def test_bits_of_the_reference_implementation(reference, n, p, seed, R, beta, sigma, sparse):
    rng = np.random.default_rng(seed)
    Y = 3 * rng.random((n, p))
    if sparse:
        Y[Y < 2] = 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        A, C, k = ringtools.ringpath(Y, R, beta, sigma, threads=2)
    ref_A, ref_C, ref_k, ref_warnings = reference.ringpath(Y, R, beta, sigma)
    assert_same_bits(A, ref_A, "A")
    assert_same_bits(C, ref_C, "C")
    assert_same_bits(k + 1.0, ref_k[0], "k + 1")
    assert sum(w.category is ringtools.NoStartWarning for w in caught) == ref_warnings  # p <= 4: one each


@pytest.mark.parametrize("R, beta, warns", [(1.01, 1.0, True), (2.0, 0.5, False), (1.0, 1.0, False),
                                            (1.05, 0.9, False)])
def test_a_patient_household_is_warned_once_and_its_results_kept(R, beta, warns):
    # beta*R > 1: no plan repeats each pass; the pass returned ends each pass
    # with no assets and breaks the Euler condition where the ring wraps.
    Y = np.array([[2.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4]]).T @ np.ones((1, 3))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        A, C, k = ringtools.ringpath(Y, R, beta, 2)
    patient = [w.message for w in caught if isinstance(w.message, ringtools.PatientWarning)]
    assert len(patient) == (1 if warns else 0)
    if warns:
        assert patient[0].identifier == "ringpath:patient"
        assert "no plan that repeats each pass of the ring" in str(patient[0])
        assert (C[0] < (beta * R) ** 0.5 * C[-1]).all()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        A2, C2, k2 = ringtools.ringpath(Y, R, beta, 2)
    assert A.tobytes() == A2.tobytes() and C.tobytes() == C2.tobytes() and (k == k2).all()


def _given(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in caught]


@pytest.mark.parametrize("axis", [1, -1])
def test_periods_along_the_last_axis_give_the_transposed_results_and_notices_in_that_orientation(axis):
    rng = np.random.default_rng(21)
    Y = rng.random((9, 14)) * 3
    Y[2, [1, 12]] = np.nan
    (A, C, k), notices = _given(lambda: ringtools.ringpath(Y, 1.03, 0.95, 2.0))
    YT = np.ascontiguousarray(Y.T)  # (p, n), C order: read in place
    (At, Ct, kt), noticesT = _given(lambda: ringtools.ringpath(YT, 1.03, 0.95, 2.0, axis=axis))
    assert At.shape == (14, 10) and Ct.shape == (14, 9) and At.flags.c_contiguous
    assert_same_bits(At, A.T, "A")
    assert_same_bits(Ct, C.T, "C")
    assert np.array_equal(kt, k)
    assert noticesT == [f"No start of profile {j} is accepted; A[{j}] and C[{j}] hold the pass of the start tried "
                        f"last, k[{j}]." for j in (1, 12)]
    assert len(notices) == 2
    (As, ks, vs), (Ast, kst, vst) = ringtools.ringsmooth(Y, 1.03), ringtools.ringsmooth(YT, 1.03, axis=axis)
    assert Ast.shape == YT.shape
    assert_same_bits(Ast, As.T, "A")
    assert np.array_equal(kst, ks) and vst.tobytes() == vs.tobytes()


def test_the_summary_in_the_last_axis_orientation_finds_every_profile():
    Y = np.ones((30, 5))  # (p, n)
    Y[3:28, 1] = np.nan
    (A, C, k), notices = _given(lambda: ringtools.ringpath(Y, 1.05, 0.9, 2, axis=-1))
    assert notices[-1] == ("15 further profiles have no accepted start (25 in all); they are those with "
                           "~(A[:, -1] < 1e-6) | (A[:, -1] < -1e-9 * np.abs(Y).max(axis=1)).")
    assert np.array_equal(np.flatnonzero(~(A[:, -1] < 1e-6) | (A[:, -1] < -1e-9 * np.abs(Y).max(axis=1))),
                          np.arange(3, 28))


@pytest.mark.parametrize("Y, axis, kind, message", [
    (np.ones((4, 3)), 2, ringtools.InvalidValueError,
     "axis must be 0, 1, -2 or -1 for a Y of 2 dimensions (the axis that holds the periods); got 2."),
    (np.ones(4), 1, ringtools.InvalidValueError,
     "axis must be 0 or -1 for a Y of 1 dimension (the axis that holds the periods); got 1."),
    (np.ones((4, 3)), 1.0, ringtools.ClassError,
     "axis must be an integer, the axis of Y that holds the periods; got float 1.0."),
    (np.ones((4, 3)), True, ringtools.ClassError,
     "axis must be an integer, the axis of Y that holds the periods; got bool True."),
])
def test_a_bad_axis_is_refused(Y, axis, kind, message):
    for function, args in ((ringtools.ringpath, (1.05, 0.9, 2)), (ringtools.ringsmooth, (1.05,))):
        with pytest.raises(kind) as error:
            function(Y, *args, axis=axis)
        assert str(error.value) == message and error.value.identifier == function.__name__ + ":" + {
            ringtools.InvalidValueError: "value", ringtools.ClassError: "class"}[kind]


def test_np_integer_axis_and_one_profile_along_either_axis():
    y = [0, 0, 0, 5, 0, 0]
    assert ringtools.ringpath(y, 1.05, 0.9, 2, axis=np.int64(-1))[2] == 3
    A, C, k = ringtools.ringpath([y], 1.05, 0.9, 2, axis=1)  # one row, periods along it
    assert A.shape == (1, 7) and list(k) == [3]
