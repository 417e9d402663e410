"""examples/python/seasonal_income.py runs headless, prints what examples/seasonal_income.m prints when Octave runs
it with the MEX files (and what docs/examples-python.md shows), and writes the figure."""
import os
import struct
import subprocess
import sys

import pytest
from helpers import printed_on_examples_page

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLE = os.path.join(ROOT, "examples", "python", "seasonal_income.py")


def _missing(what):
    if os.environ.get("RINGTOOLS_PYTHON_REQUIRE_ALL") == "1":
        pytest.fail(f"{what} is missing", pytrace=False)
    pytest.skip(f"{what} is not available (run the tests through CTest)")


@pytest.fixture(scope="module")
def octave_lines(tmp_path_factory):
    """The lines examples/seasonal_income.m prints, run in Octave with the MEX files (about 2 s)."""
    mex, octave = os.environ.get("RINGTOOLS_MEX_DIR"), os.environ.get("RINGTOOLS_OCTAVE_CLI")
    if not mex or not octave:
        _missing("Octave and the MEX files (RINGTOOLS_MEX_DIR, RINGTOOLS_OCTAVE_CLI)")
    folder = tmp_path_factory.mktemp("octave")
    script = (f"addpath('{mex}'); addpath('{os.path.join(ROOT, 'examples')}'); graphics_toolkit gnuplot; "
              "seasonal_income")
    done = subprocess.run([octave, "--no-gui", "--no-history", "--norc", "--quiet", "--eval", script],
                          capture_output=True, text=True, timeout=120, cwd=folder)
    assert done.returncode == 0, done.stdout + done.stderr
    lines = [line for line in done.stdout.splitlines() if line.startswith(("borrowing-limited", "smooth path"))]
    assert len(lines) == 2, done.stdout
    return lines


def test_the_seasonal_income_example_prints_the_m_files_numbers_and_draws_without_a_display(tmp_path,
                                                                                              octave_lines):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    done = subprocess.run([sys.executable, EXAMPLE, "--output", "year.png"], capture_output=True, text=True,
                          timeout=120, cwd=tmp_path, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines() == octave_lines + ["wrote year.png"]
    assert printed_on_examples_page("seasonal_income.py", "--output year.png") == done.stdout.splitlines()
    png = (tmp_path / "year.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and png[12:16] == b"IHDR"
    assert struct.unpack(">II", png[16:24]) == (900, 680)
