"""Helpers of the ringtools Python tests: bit comparison, the Octave cases file and the examples page."""
import os
import re

import numpy as np
import pytest


def assert_same_bits(actual, expected, what=""):
    """Same shape and the same bits in every element (any NaN matches any NaN; +0 and -0 differ)."""
    actual = np.asarray(actual)
    expected = np.asarray(expected)
    assert actual.shape == expected.shape, f"{what}: shape {actual.shape}, expected {expected.shape}"
    a = np.ascontiguousarray(actual, dtype=np.float64).view(np.uint64)
    e = np.ascontiguousarray(expected, dtype=np.float64).view(np.uint64)
    same = (a == e) | (np.isnan(actual) & np.isnan(expected))
    if not same.all():
        first = np.argwhere(~same)[0]
        pytest.fail(f"{what}: element {tuple(first)} is {actual[tuple(first)]!r}, expected {expected[tuple(first)]!r}")


def read_cases(path):
    """The cases write_octave_cases.m wrote: a list of (name, function, {array name: ndarray (rows, cols)})."""
    cases = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "case":
                name, function, arrays = words[1], words[2], {}
            elif words[0] == "end":
                cases.append((name, function, arrays))
            else:
                rows, cols = int(words[1]), int(words[2])
                bits = np.array([int(h, 16) for h in words[3:]], dtype=np.uint64)
                arrays[words[0]] = bits.view(np.float64).reshape((rows, cols), order="F")
    return cases


EXAMPLES_PAGE = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "examples-python.md")


def printed_on_examples_page(script, arguments):
    """The lines docs/examples-python.md shows for `<python> examples/python/<script> <arguments>`: the
    ```text block after the ```sh block of that command."""
    with open(EXAMPLES_PAGE, encoding="utf-8") as f:
        page = f.read()
    command = re.escape(f"examples/python/{script} {arguments}".rstrip())
    shown = re.search(r"```sh\n\S*python3? " + command + r"\n```\n(?:(?!```).)*```text\n(.*?)```", page, re.S)
    assert shown, f"docs/examples-python.md shows no command 'examples/python/{script} {arguments}' with its output"
    return shown.group(1).splitlines()
