"""examples/python/dask_columns.py on a LocalCluster of three worker processes: blocks of profiles and of agents
computed by the workers give the bits of one local call."""
import os
import subprocess
import sys

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python", "dask_columns.py")


def test_blocks_on_a_local_cluster_give_the_bits_of_one_call(tmp_path):
    done = subprocess.run([sys.executable, EXAMPLE, "--workers", "3", "--profiles", "3000", "--agents", "200000",
                           "--blocks", "12"], capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("cluster: 3 workers")
    assert any(line.startswith("ringpath: 3000 profiles") and line.endswith("same bits") for line in lines)
    assert any(line.startswith("focbisect: 200000 agents") and line.endswith("same bits") for line in lines)
    assert lines[-1] == "every block gave the bits of one local call"
