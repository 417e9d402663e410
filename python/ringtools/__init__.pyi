# Types of ringtools for editors and type checkers (the module is compiled).
#
# Results whose kind depends on an input's shape are typed by the input where
# the type shows the shape: a sequence of numbers is one profile (k an int),
# a sequence of sequences several (k an array). For an ndarray input, whose
# number of dimensions NumPy's types do not carry, such a result is Any.
from typing import Any, List, Sequence, SupportsIndex, Tuple, Union, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

from ._errors import ClassError as ClassError
from ._errors import CountError as CountError
from ._errors import Error as Error
from ._errors import GrossRateWarning as GrossRateWarning
from ._errors import InvalidValueError as InvalidValueError
from ._errors import NoStartWarning as NoStartWarning
from ._errors import OutOfMemoryError as OutOfMemoryError
from ._errors import RingtoolsWarning as RingtoolsWarning
from ._errors import PatientWarning as PatientWarning
from ._errors import RowVectorWarning as RowVectorWarning
from ._errors import SizeError as SizeError

__all__: List[str]
__version__: str

_Float = NDArray[np.float64]
_Int = NDArray[np.int64]
# R, beta, sigma (and focbisect's beta, r, sigma): a number, or an array of
# exactly one element; not a string and not a bool array, which the run time
# refuses. (mypy takes a Python bool as an int: that one it cannot flag.)
_Real = Union[float, np.floating[Any], np.integer[Any]]
_Number = Union[_Real, NDArray[np.floating[Any]], NDArray[np.integer[Any]], Sequence[float]]
# threads and axis: an int or anything with __index__ (np.int64).
_Index = SupportsIndex
_Profile = Sequence[float]
_Profiles = Sequence[Sequence[float]]

@overload
def ringpath(Y: _Profile, R: _Number, beta: _Number, sigma: _Number, *, axis: _Index = ...,
             threads: _Index = ...) -> Tuple[_Float, _Float, int]: ...
@overload
def ringpath(Y: _Profiles, R: _Number, beta: _Number, sigma: _Number, *, axis: _Index = ...,
             threads: _Index = ...) -> Tuple[_Float, _Float, _Int]: ...
@overload
def ringpath(Y: ArrayLike, R: _Number, beta: _Number, sigma: _Number, *, axis: _Index = ...,
             threads: _Index = ...) -> Tuple[_Float, _Float, Any]: ...
@overload
def ringsmooth(Y: _Profile, R: _Number, *, axis: _Index = ..., threads: _Index = ...) -> Tuple[_Float, int, float]: ...
@overload
def ringsmooth(Y: _Profiles, R: _Number, *, axis: _Index = ..., threads: _Index = ...) -> Tuple[_Float, _Int, _Float]: ...
@overload
def ringsmooth(Y: ArrayLike, R: _Number, *, axis: _Index = ..., threads: _Index = ...) -> Tuple[_Float, Any, Any]: ...
def focbisect(lo: ArrayLike, hi: ArrayLike, held: ArrayLike, Cnext: ArrayLike, grid: ArrayLike, state: ArrayLike,
              P: ArrayLike, cash: ArrayLike, *, beta: _Number, r: _Number, sigma: _Number,
              threads: _Index = ...) -> Tuple[_Float, _Float]: ...
@overload
def gridbracket(x: float, grid: ArrayLike, *, threads: _Index = ...) -> Tuple[int, float]: ...
@overload
def gridbracket(x: Sequence[float], grid: ArrayLike, *, threads: _Index = ...) -> Tuple[_Int, _Float]: ...
@overload
def gridbracket(x: ArrayLike, grid: ArrayLike, *, threads: _Index = ...) -> Tuple[Any, Any]: ...
