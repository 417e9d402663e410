"""Builds ringtools._core, the compiled part of the Python module.

The extension includes the plug-ins' headers from this folder (common/,
ringpath/, ...), runs independent columns and agents on threads, and compiles
without contraction of a*b+c (plugins.mk's FP_FLAGS, or FP_FLAGS_MSVC for
MSVC), as every build of the MEX files does: the results are the same to the
last bit as MATLAB's and Octave's.
"""
from glob import glob
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup


def _plugins_mk():
    """The "NAME := words" lines of plugins.mk, the one description of the plug-ins every build reads."""
    settings = {}
    with open(Path(__file__).with_name("plugins.mk")) as mk:
        for line in mk:
            name, sep, words = line.partition(":=")
            if sep and not line.startswith("#"):
                settings[name.strip()] = words.split()
    return settings


MK = _plugins_mk()
PLUGINS = MK["PLUGINS"]


class ExactBuildExt(build_ext):
    """pybind11's build_ext, with the exactness flags of the compiler at hand (MSVC spells them its own way)."""

    def build_extensions(self):
        msvc = self.compiler.compiler_type == "msvc"
        for extension in self.extensions:
            extension.extra_compile_args = list(MK["FP_FLAGS_MSVC" if msvc else "FP_FLAGS"])
        super().build_extensions()


core = Pybind11Extension(
    "ringtools._core",
    ["python/src/module.cpp"],
    include_dirs=["."],
    depends=sorted(glob("common/*.hpp") + glob("python/src/*.hpp") + [h for p in PLUGINS for h in glob(p + "/*.hpp")]),
    define_macros=[("RINGTOOLS_THREADS", "1")],
    cxx_std=17,
)

setup(
    ext_modules=[core],
    cmdclass={"build_ext": ExactBuildExt},
    # Beside, not inside, what CMake builds in build/.
    options={"build": {"build_base": "build/setuptools"}},
    # Metadata: the rest is in pyproject.toml. pip show (23.0, Debian 12) prints
    # Home-page from this field only, which [project.urls] does not fill.
    url="https://example.org/ringtools",
)
