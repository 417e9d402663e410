"""examples/python/seasonal_income.py runs headless, prints what examples/seasonal_income.m prints, and writes
the figure."""
import os
import struct
import subprocess
import sys

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python", "seasonal_income.py")

# What the Octave example prints for the same household (calendar weeks, 1 to 52).
OCTAVE_LINES = [
    "borrowing-limited plan starts in week 30; consumption 1.033 to 1.481",
    "smooth path: zero assets in week 30, present value 1246.99",
]


def test_the_seasonal_income_figure_is_drawn_without_a_display(tmp_path):
    output = tmp_path / "year.png"
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    done = subprocess.run([sys.executable, EXAMPLE, "--output", str(output)], capture_output=True, text=True,
                          timeout=120, cwd=tmp_path, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines() == OCTAVE_LINES + [f"wrote {output}"]
    png = output.read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and png[12:16] == b"IHDR"
    assert struct.unpack(">II", png[16:24]) == (900, 620)
