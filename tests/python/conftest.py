"""Shared fixtures of the ringtools Python tests.

The reference implementations (the test-only extension _ringtools_reference
that CMake builds from tests/<plugin>/reference.hpp) and the Octave MEX
results (written by write_octave_cases.m) come from the CMake build tree,
named by the environment variables RINGTOOLS_REFERENCE_DIR and
RINGTOOLS_OCTAVE_CASES that CTest sets. Outside CTest the tests that need
them are skipped; with RINGTOOLS_PYTHON_REQUIRE_ALL=1 (as CTest runs them) a
missing one fails instead.
"""
import importlib
import os
import sys

import pytest

from helpers import read_cases


def _missing(what):
    if os.environ.get("RINGTOOLS_PYTHON_REQUIRE_ALL") == "1":
        pytest.fail(f"{what} is missing", pytrace=False)
    pytest.skip(f"{what} is not available (run the tests through CTest)")


@pytest.fixture(scope="session")
def reference():
    """The reference implementations, MATLAB's conventions: column-major doubles, 1-based indices."""
    folder = os.environ.get("RINGTOOLS_REFERENCE_DIR")
    if not folder:
        _missing("the reference module (RINGTOOLS_REFERENCE_DIR)")
    sys.path.insert(0, folder)
    try:
        return importlib.import_module("_ringtools_reference")
    finally:
        sys.path.remove(folder)


@pytest.fixture(scope="session")
def octave_cases():
    path = os.environ.get("RINGTOOLS_OCTAVE_CASES")
    if not path or not os.path.exists(path):
        _missing("the Octave cases file (RINGTOOLS_OCTAVE_CASES)")
    return read_cases(path)
