"""examples/python/income_fluctuation.py runs headless on a small grid: time iteration, the stationary
distribution, and the sweep over ringtools.dask on a LocalCluster, whose policy at the example's own rate has the
bits of the local time iteration; it prints what docs/examples-python.md shows for that run. About 8 s here (2026-12-31, the 15-core shared build machine), most of it
building and running the cluster's graphs step by step."""
import os
import re
import struct
import subprocess
import sys

from helpers import printed_on_examples_page

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python", "income_fluctuation.py")


def test_the_income_fluctuation_example_solves_sweeps_and_draws_without_a_display(tmp_path):
    arguments = "--points 20 --rates 4 --tol 1e-3 --workers 2 --output small.png"
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    done = subprocess.run([sys.executable, EXAMPLE] + arguments.split(), capture_output=True, text=True, timeout=300,
                          cwd=tmp_path, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    first = re.fullmatch(r"r = 0\.03: (\d+) iterations; mean assets ([\d.]+); ([\d.]+)% of agents at the borrowing "
                         r"limit", lines[0])
    assert first, lines[0]
    assert lines[1] == "sweep over ringtools.dask on a LocalCluster of 2 workers:"
    rates = [re.fullmatch(r"  r = ([\d.]+): (\d+) iterations; mean assets ([\d.]+)(, the local policy's bits)?",
                          line) for line in lines[2:6]]
    assert all(rates), lines[2:6]
    assert [float(m.group(1)) for m in rates] == [0.0, 0.015, 0.03, 0.045]
    at = rates[2]  # the example's own rate: the same iterations, mean assets and bits as the local solution
    assert at.group(4) and at.group(2) == first.group(1) and at.group(3) == first.group(2)
    means = [float(m.group(3)) for m in rates]
    assert means == sorted(means) and means[0] > 0  # a more rewarding rate, more saving
    assert lines[6:] == ["wrote small.png"]
    assert printed_on_examples_page("income_fluctuation.py", arguments) == lines
    png = (tmp_path / "small.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", png[16:24]) == (1350, 470)
