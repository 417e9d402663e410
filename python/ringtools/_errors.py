"""Exceptions and warnings of ringtools, with the identifiers the MEX files use."""


class Error(Exception):
    """A refused call. ``identifier`` is ``"plugin:reason"``, as in MATLAB."""

    def __init__(self, identifier, message):
        super().__init__(message)
        self.identifier = identifier
        self.message = message

    def __reduce__(self):  # so that refusals travel between processes (Dask)
        return (type(self), (self.identifier, self.message))


class ClassError(Error, TypeError):
    """An argument's :class:`~numpy.dtype` is not one that converts to float64 exactly (``plugin:class``)."""


class SizeError(Error, ValueError):
    """An argument has too few elements, rows or columns (``plugin:size``)."""


class InvalidValueError(Error, ValueError):
    """A value outside what the model allows (``plugin:value``)."""


class CountError(Error, TypeError):
    """Wrong number of arguments or results (``plugin:nrhs``, ``plugin:nlhs``)."""


class OutOfMemoryError(Error, MemoryError):
    """The call could not allocate its results or scratch (``plugin:outOfMemory``)."""


class RingtoolsWarning(UserWarning):
    """A notice from a call; ``identifier`` is the MEX warning identifier (``"ringpath:noStart"``)."""

    identifier = "ringtools:warning"

    def __init__(self, message, identifier=None):
        super().__init__(message)
        if identifier is not None:
            self.identifier = identifier


class NoStartWarning(RingtoolsWarning):
    """ringpath accepted no start for a profile (``ringpath:noStart``, text ``k = T!!!``)."""


class RowVectorWarning(RingtoolsWarning):
    """A Y of shape (1, p) was taken as p one-period profiles (``plugin:rowVector``)."""


class PatientWarning(RingtoolsWarning):
    """ringpath was called with beta*R > 1 (``ringpath:patient``): no plan repeats each pass of the ring."""


class GrossRateWarning(RingtoolsWarning):
    """focbisect was given r >= 1 (``focbisect:grossRate``): r is the net rate; was the gross factor given?"""
