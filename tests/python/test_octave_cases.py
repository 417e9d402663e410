"""The bits of the Octave MEX files: write_octave_cases.m called them on a shared set of cases and wrote inputs and
results; ringtools, given the same inputs, must give the same bits (its 0-based indices plus 1 being MATLAB's)."""
import warnings

import numpy as np
import pytest

import ringtools
from helpers import assert_same_bits


def scalar(a):
    return float(a[0, 0])


def check_ringpath(c):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        A, C, k = ringtools.ringpath(c["Y"], scalar(c["R"]), scalar(c["beta"]), scalar(c["sigma"]))
    return {"A": A, "C": C, "k": (k + 1.0)[None, :], "notices": [[profiles_without_start(caught)]]}


def profiles_without_start(caught):
    """How many profiles the NoStartWarnings of a call name: one each, then one for all the rest ("(N in all)")."""
    notices = [str(w.message) for w in caught if w.category is ringtools.NoStartWarning]
    for text in notices:
        if " in all)" in text:
            return int(text.split(" in all)")[0].rsplit("(", 1)[1])
    return len(notices)


def check_ringsmooth(c):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ringtools.RowVectorWarning)
        A, k, v = ringtools.ringsmooth(c["Y"], scalar(c["R"]))
    return {"A": A, "k": (k + 1.0)[None, :], "v": v[None, :]}


def check_gridbracket(c):
    idx, w = ringtools.gridbracket(c["x"][0], c["grid"][0])
    return {"idx": (idx + 1.0)[None, :], "w": w[None, :]}


def check_focbisect(c):
    ns, m, beta, r, sigma = c["par"][0, :5]
    assert c["Cnext"].shape == (ns, m)
    resid_c = ringtools.focbisect(c["lo"][0], c["hi"][0], c["held"][0] > 0, c["Cnext"], c["grid"][0],
                                  c["state"][0].astype(np.int64) - 1, c["P"], c["cash"][0], beta=beta, r=r,
                                  sigma=sigma)
    return {"c": resid_c[0][None, :], "resid": resid_c[1][None, :]}


CHECKS = {"ringpath": check_ringpath, "ringsmooth": check_ringsmooth, "gridbracket": check_gridbracket,
          "focbisect": check_focbisect}


@pytest.mark.parametrize("function", sorted(CHECKS))
def test_same_bits_as_the_mex_files(octave_cases, function):
    cases = [(name, arrays) for name, fn, arrays in octave_cases if fn == function]
    assert cases, f"no {function} cases in the file"
    for name, arrays in cases:
        for result, got in CHECKS[function](arrays).items():
            assert_same_bits(np.asarray(got, dtype=float), arrays[result], f"{function} {name}: {result}")
