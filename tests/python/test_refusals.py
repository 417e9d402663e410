"""What the Python functions refuse, and with what words: every case of refusals.tsv (case, identifier, message)
is called here and must raise the ringtools exception of its reason with exactly that identifier and message."""
import csv
import os

import numpy as np
import pytest

import ringtools

GRID = np.arange(0, 2.5, 0.5)
CNEXT = np.array([0.5 + 0.4 * GRID, 0.7 + 0.4 * GRID])
P = np.array([[0.9, 0.1], [0.2, 0.8]])


def foc(lo=(0.01,), hi=(1,), held=(False,), Cnext=CNEXT, grid=GRID, state=(0,), P=P, cash=(1,), **kw):
    return ringtools.focbisect(lo, hi, held, Cnext, grid, state, P, cash, **{"beta": 0.95, "r": 0.04, "sigma": 2, **kw})


def path(Y=(1, 2), R=1.05, beta=0.9, sigma=2, **kw):
    return ringtools.ringpath(Y, R, beta, sigma, **kw)


def smooth(Y=(1, 2), R=1.05, **kw):
    return ringtools.ringsmooth(Y, R, **kw)


def bracket(x=(0.5,), grid=(0, 1), **kw):
    return ringtools.gridbracket(x, grid, **kw)


CASES = {
    # ringpath
    "ringpath: complex Y": lambda: path([1, 2j]),
    "ringpath: object Y": lambda: path(np.array([1, None])),
    "ringpath: str Y": lambda: path(["a", "b"]),
    "ringpath: longdouble R": lambda: path(R=np.longdouble(1.05)),
    "ringpath: complex64 sigma": lambda: path(sigma=np.complex64(2)),
    "ringpath: bool beta": lambda: path(beta=True),
    "ringpath: empty R": lambda: path(R=[]),
    "ringpath: R of two elements": lambda: path(R=[1.05, 1.1]),
    "ringpath: beta of shape (2, 0)": lambda: path(beta=np.zeros((2, 0))),
    "ringpath: Y with columns but no rows": lambda: path(np.zeros((0, 3))),
    "ringpath: Y of three dimensions": lambda: path(np.zeros((4, 2, 3))),
    "ringpath: masked Y": lambda: path(np.ma.masked_invalid([1.0, np.nan])),
    "ringpath: masked profile in a list": lambda: path([[1.0, 2.0], list(np.ma.masked_invalid([1.0, np.nan]))]),
    "ringpath: ragged Y": lambda: path([[1, 2], [3]]),
    "ringpath: Y beyond 2^53": lambda: path(np.array([1, 2**60])),
    "ringpath: R a Python int beyond 2^53": lambda: path(R=2**60),
    "ringpath: the class before the size, in argument order": lambda: path([1j], R=[]),
    "ringpath: the class before integers beyond 2^53": lambda: path([1j], R=np.array([2**60])),
    "ringpath: threads True": lambda: path(threads=True),
    "ringpath: threads a NumPy bool": lambda: path(threads=np.bool_(True)),
    "ringpath: threads -1": lambda: path(threads=-1),
    "ringpath: threads 1.5": lambda: path(threads=1.5),
    # ringsmooth
    "ringsmooth: R = 1": lambda: smooth(R=1),
    "ringsmooth: R inf": lambda: smooth(R=np.inf),
    "ringsmooth: R nan": lambda: smooth(R=np.nan),
    "ringsmooth: R below 1": lambda: smooth(R=0.5),
    "ringsmooth: complex R": lambda: smooth(R=1 + 2j),
    "ringsmooth: str Y": lambda: smooth(np.array(["1"])),
    "ringsmooth: empty R": lambda: smooth(R=[]),
    "ringsmooth: masked R": lambda: smooth(R=np.ma.array([1.05])),
    "ringsmooth: Y of one column and no rows": lambda: smooth(np.zeros((0, 1))),
    "ringsmooth: Y of two columns and no rows": lambda: smooth(np.zeros((0, 2))),
    "ringsmooth: Y of three dimensions": lambda: smooth(np.ones((3, 1, 1))),
    # gridbracket
    "gridbracket: grid of one point": lambda: bracket(1, [2]),
    "gridbracket: empty grid": lambda: bracket(1, []),
    "gridbracket: complex x": lambda: bracket(np.int8(1) + 0j, [1, 2]),
    "gridbracket: str grid": lambda: bracket([1], ["a", "b"]),
    "gridbracket: datetime64 grid": lambda: bracket([1], np.array([np.datetime64("2026-01-01")] * 2)),
    "gridbracket: x beyond 2^53": lambda: bracket([2**62], [1, 2]),
    "gridbracket: uint64 x beyond 2^53": lambda: bracket(np.array([2**53 + 1], dtype=np.uint64), [1, 2]),
    "gridbracket: masked grid": lambda: bracket(grid=np.ma.array([0.0, 1.0], mask=[False, True])),
    "gridbracket: ragged x": lambda: bracket([[1, 2], [3]]),
    "gridbracket: threads 2.0": lambda: bracket(threads=2.0),
    # focbisect
    "focbisect: complex lo": lambda: foc(lo=[1j]),
    "focbisect: str held": lambda: foc(held=np.array(["x"])),
    "focbisect: object state": lambda: foc(state=np.array([None])),
    "focbisect: complex beta": lambda: foc(beta=1j),
    "focbisect: str sigma": lambda: foc(sigma="2"),
    "focbisect: bool r": lambda: foc(r=False),
    "focbisect: beta of two elements": lambda: foc(beta=[0.95, 0.9]),
    "focbisect: empty sigma": lambda: foc(sigma=np.array([])),
    "focbisect: hi of two agents": lambda: foc(hi=[1, 1]),
    "focbisect: empty cash": lambda: foc(cash=[]),
    "focbisect: masked held": lambda: foc(held=np.ma.array([False])),
    "focbisect: masked cash in a tuple": lambda: foc(cash=(np.ma.masked_invalid([np.nan])[0],)),
    "focbisect: Cnext flattened": lambda: foc(Cnext=CNEXT.ravel()),
    "focbisect: Cnext transposed": lambda: foc(Cnext=CNEXT.T),
    "focbisect: Cnext of three dimensions": lambda: foc(Cnext=CNEXT[:, :, None]),
    "focbisect: Cnext narrower than the grid": lambda: foc(grid=np.arange(6.0)),
    "focbisect: P flattened": lambda: foc(P=P.ravel()),
    "focbisect: P of three states": lambda: foc(P=np.eye(3)),
    "focbisect: a grid of one point": lambda: foc(Cnext=CNEXT[:, :1], grid=GRID[:1]),
    "focbisect: no income states": lambda: foc(Cnext=CNEXT[:0], P=np.zeros((0, 0))),
    "focbisect: state 2 of two": lambda: foc(state=[2]),
    "focbisect: state -1 of the third agent": lambda: foc(lo=[0.1] * 3, hi=[1] * 3, held=[True, False, False],
                                                          state=[5, 1, -1], cash=[1] * 3),
    "focbisect: state nan": lambda: foc(state=[np.nan]),
    "focbisect: state -inf": lambda: foc(state=[-np.inf]),
    "focbisect: state -0.5": lambda: foc(state=[-0.5]),
    "focbisect: threads -3": lambda: foc(threads=-3),
}

KIND = {"class": ringtools.ClassError, "size": ringtools.SizeError, "value": ringtools.InvalidValueError}


def read_table():
    path = os.path.join(os.path.dirname(__file__), "refusals.tsv")
    with open(path, newline="") as f:
        rows = [row for row in csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE) if row and not row[0].startswith("#")]
    assert all(len(row) == 3 for row in rows), [row for row in rows if len(row) != 3]
    return rows


TABLE = read_table()


def test_every_case_of_the_table_is_called_here():
    assert sorted(case for case, _, _ in TABLE) == sorted(CASES)


@pytest.mark.parametrize("case, identifier, message", TABLE, ids=[row[0] for row in TABLE])
def test_refusal(case, identifier, message):
    with pytest.raises(ringtools.Error) as refused:
        CASES[case]()
    assert (refused.value.identifier, str(refused.value)) == (identifier, message)
    assert isinstance(refused.value, KIND[identifier.split(":")[1]])


def test_messages_speak_python():
    for case, _, message in TABLE:
        for matlab in ("par(", "-by-", "Y(:)", "(argument ", "Inf", "NaN"):
            assert matlab not in message, f"{case}: {message}"
