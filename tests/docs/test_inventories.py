"""docs/site/links.tsv, the NumPy and Dask pages the site's Python pages link
to, agrees with Debian's Dask documentation (python-dask-doc, which
tools/setup.sh installs): each Dask name of the table is in its inventory,
of the same role and on the same page. (NumPy has no such package here; its
rows were checked against NumPy's documentation when written.)"""
import os
import posixpath

from sphinx.util.inventory import InventoryFile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TABLE = os.path.join(ROOT, "docs", "site", "links.tsv")
DASK_INVENTORY = "/usr/share/doc/python-dask-doc/html/objects.inv"


def rows(path=TABLE):
    with open(path, encoding="utf-8") as f:
        return [tuple(line.rstrip("\n").split("\t")) for line in f if line.strip() and not line.startswith("#")]


def test_the_table_has_four_fields_a_row_and_only_numpy_and_dask():
    table = rows()
    assert table and all(len(row) == 4 for row in table), [row for row in table if len(row) != 4]
    assert {row[0] for row in table} == {"numpy", "dask"}


def test_the_dask_rows_are_debians_dask_inventory():
    assert os.path.isfile(DASK_INVENTORY), f"{DASK_INVENTORY} is missing: install python-dask-doc (tools/setup.sh)"
    with open(DASK_INVENTORY, "rb") as f:
        inventory = InventoryFile.load(f, "", posixpath.join)
    wrong = []
    for project, name, role, page in rows():
        if project != "dask":
            continue
        entry = inventory.get(role, {}).get(name)
        if entry is None or entry[2] != page:
            wrong.append(f"{name} ({role}): the table says {page}, Dask's inventory "
                         f"{entry[2] if entry else 'does not have it as ' + role}")
    assert wrong == []
