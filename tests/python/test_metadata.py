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


def test_the_build_requirements_cover_what_the_build_imports():
    # pip install . with build isolation sees only [build-system] requires: every module setup.py imports
    # beyond the standard library must be there.
    import ast
    import os
    try:
        import tomllib
    except ImportError:  # Python < 3.11
        tomllib = pytest.importorskip("tomli")
    root = os.environ.get("RINGTOOLS_SOURCE_DIR") or pytest.skip("RINGTOOLS_SOURCE_DIR is not set")
    with open(os.path.join(root, "pyproject.toml"), "rb") as f:
        build = tomllib.load(f)["build-system"]
    required = {r.split(">")[0].split("=")[0].split("[")[0].strip().lower() for r in build["requires"]}
    with open(os.path.join(root, "setup.py")) as f:
        tree = ast.parse(f.read())
    imported = {(n.module if isinstance(n, ast.ImportFrom) else a.name).split(".")[0]
                for n in ast.walk(tree) if isinstance(n, (ast.Import, ast.ImportFrom))
                for a in (n.names if isinstance(n, ast.Import) else [n])}
    assert imported - set(sys.stdlib_module_names) <= required == {"setuptools", "pybind11"}
    assert build["build-backend"] == "setuptools.build_meta"
