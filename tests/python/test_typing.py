"""The types ringtools ships, checked with Debian's mypy as a user's editor would use them: the installed package
(stubs, py.typed, ringtools.dask) checks clean, a small typed use passes and runs, and wrong calls are flagged."""
import os
import re
import subprocess
import sys

import pytest

pytest.importorskip("mypy")

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "typing_cases")
TYPED_USE = os.path.join(HERE, "typed_use.py")
WRONG_USE = os.path.join(HERE, "wrong_use.py")
# One set of options, so that the second run reuses what the first cached of NumPy and Dask.
OPTIONS = ["--cache-dir", os.path.abspath("mypy_cache"), "--disallow-untyped-defs", "--warn-unused-ignores",
           "--no-error-summary", "--hide-error-context", "--show-error-codes"]


def mypy(*targets):
    done = subprocess.run([sys.executable, "-m", "mypy", *OPTIONS, *targets], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode in (0, 1), done.stdout + done.stderr  # 2: mypy itself failed
    return [line for line in done.stdout.splitlines() if ": error:" in line]


def test_the_installed_package_checks_clean():
    assert mypy("-p", "ringtools") == []


def test_a_typed_use_passes_and_runs_and_every_wrong_call_is_flagged():
    errors = mypy(TYPED_USE, WRONG_USE)
    assert [e for e in errors if not e.startswith(WRONG_USE)] == []
    flagged = {int(re.match(re.escape(WRONG_USE) + r":(\d+):", e).group(1)) for e in errors}
    with open(WRONG_USE) as f:
        marked = {number for number, line in enumerate(f, 1) if "# wrong" in line}
    assert flagged == marked
    done = subprocess.run([sys.executable, TYPED_USE], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0 and done.stdout == "typed use ran\n", done.stdout + done.stderr
