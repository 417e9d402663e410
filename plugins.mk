# The plug-ins and the compiler flags that keep their results exact: the one
# description that every build reads (CMakeLists.txt, setup.py, the Octave
# package's src/Makefile, toolbox/build_toolbox.m, tools/make-package.sh).
# Make syntax; the other readers take the words after ":=" on each line.
#
# Each plug-in is a folder <name>/ with its gateway <name>.cpp.
PLUGINS := ringpath ringsmooth focbisect gridbracket
# No contraction of a*b+c into one rounding, and never fast math: a plan is
# accepted when its assets end below 1e-6, so the last bit decides it.
FP_FLAGS := -ffp-contract=off
FP_FLAGS_MSVC := /fp:precise
# The language the sources are written in.
STD_FLAGS := -std=c++17
STD_FLAGS_MSVC := /std:c++17
