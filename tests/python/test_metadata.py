"""What pip and importlib.metadata know of the installed ringtools: the fields a user looks at, the [dask] extra,
and the files that carry the types and the licence."""
import importlib.metadata
import subprocess
import sys

import pytest

import ringtools


@pytest.fixture(scope="module")
def metadata():
    return importlib.metadata.metadata("ringtools")


def test_pip_show_fills_every_field_a_user_reads():
    done = subprocess.run([sys.executable, "-m", "pip", "show", "ringtools"], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    fields = dict(line.split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
    assert fields["Version"] == ringtools.__version__
    assert fields["License"] == "BSD-3-Clause"  # an SPDX expression, not the licence's text
    assert fields["Requires"] == "numpy"
    for name in ("Summary", "Home-page", "Author", "Author-email"):
        assert fields.get(name, "").strip(), f"pip show has no {name}"


@pytest.mark.parametrize("field, expected", [
    ("Classifier", ["Programming Language :: C++", "Intended Audience :: Science/Research",
                    "Topic :: Scientific/Engineering", "Operating System :: POSIX :: Linux", "Typing :: Typed",
                    "License :: OSI Approved :: BSD License"]),
    ("Provides-Extra", ["dask", "test"]),
    ("Requires-Dist", ["numpy"]),
])
def test_metadata_lists(metadata, field, expected):
    assert set(expected) <= set(metadata.get_all(field))


def test_project_urls_readme_and_extra(metadata):
    urls = dict(u.split(", ", 1) for u in metadata.get_all("Project-URL"))
    assert urls["Homepage"].startswith("https://") and "Documentation" in urls
    assert metadata["Description-Content-Type"] == "text/markdown" and "ringtools" in metadata.get_payload()
    dask_needs = {r.split(";")[0].split()[0] for r in metadata.get_all("Requires-Dist") if 'extra == "dask"' in
                  r.replace("'", '"')}
    assert dask_needs == {"dask[array]", "distributed"}
    assert importlib.metadata.version("ringtools") == ringtools.__version__


def test_the_types_and_the_licence_are_installed():
    files = {str(f).replace("\\", "/") for f in importlib.metadata.files("ringtools")}
    for name in ("ringtools/py.typed", "ringtools/__init__.pyi", "ringtools/_errors.pyi", "ringtools/dask.py"):
        assert name in files
    assert any(f.endswith(".dist-info/LICENSE") for f in files)
