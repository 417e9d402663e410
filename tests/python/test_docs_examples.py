"""The Python examples of docs/python.md run as printed: each ```python block that needs no cluster address runs,
and a line `expression  # value: words` gives that value."""
import ast
import os
import re

import pytest

DOC = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")


def _blocks():
    with open(DOC, encoding="utf-8") as f:
        return [b for b in re.findall(r"```python\n(.*?)```", f.read(), re.S) if "tcp://" not in b]


@pytest.mark.parametrize("block", _blocks(), ids=lambda b: b.splitlines()[1][:40])
def test_the_block_runs_and_gives_the_values_it_shows(block):
    if "xarray" in block:
        pytest.importorskip("xarray")
    namespace = {}
    for statement in ast.parse(block).body:
        code = ast.get_source_segment(block, statement)
        line = block.splitlines()[statement.end_lineno - 1]
        shown = re.search(r"#\s*([^:#]+?)(:|$)", line)
        if isinstance(statement, ast.Expr) and shown:
            assert eval(code, namespace) == ast.literal_eval(shown.group(1)), line
        else:
            exec(compile(ast.Module([statement], []), DOC, "exec"), namespace)
