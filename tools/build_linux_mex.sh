#!/usr/bin/env bash
# The Linux MEX files that ship: built in a manylinux2014 container (CentOS 7,
# glibc 2.17, devtoolset's g++, whose newer libstdc++ parts are linked into
# each file statically), against the MATLAB release's own extern/include and
# libraries (mounted read-only from the runner), with the flags of plugins.mk,
# so that a file needs no symbol newer than GLIBC_2.17 and nothing of
# libstdc++ beyond what R2021a's own provides (tools/check_symbols.sh checks
# both afterwards). It builds what `mex -R2017b` builds: the separate-complex
# API, MATLAB's API version stamp, only mexFunction exported, libut for Ctrl-C.
#   usage (in the container): tools/build_linux_mex.sh <matlabroot> <outdir>
# Writes <outdir>/<plugin>.mexa64 and the help files beside them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
matlab="$1"
out="$2"
mkdir -p "$out"
words() { sed -n "s/^$1 :=[ ]*//p" "$root/plugins.mk"; }
cxx="${CXX:-g++}"
"$cxx" --version | head -n 1
lib="$matlab/bin/glnxa64"
map="$matlab/extern/lib/glnxa64/mexFunction.map"
[ -f "$map" ] || map="$matlab/extern/lib/glnxa64/c_exportsmexfileversion.map"
stamp="$matlab/extern/version/cpp_mexapi_version.cpp"
for f in "$matlab/extern/include/mex.h" "$map" "$stamp" "$lib/libmx.so" "$lib/libmex.so" "$lib/libut.so"; do
  [ -f "$f" ] || { echo "$f is missing: is $matlab a MATLAB root?" >&2; exit 1; }
done
flags=(-O2 -fPIC -fexceptions -fno-omit-frame-pointer -pthread -DNDEBUG $(words STD_FLAGS) $(words FP_FLAGS)
       -DMATLAB_DEFAULT_RELEASE=R2017b -DUSE_MEX_CMD -DMATLAB_MEX_FILE -DRINGTOOLS_MATLAB_INTERRUPT=1
       -I"$matlab/extern/include" -I"$root")
"$cxx" "${flags[@]}" -c "$stamp" -o "$out/mexapi_version.o"
for name in $(words PLUGINS); do
  echo "compiling $name.cpp"
  "$cxx" "${flags[@]}" -shared -o "$out/$name.mexa64" "$root/$name/$name.cpp" "$out/mexapi_version.o" \
    -static-libstdc++ -static-libgcc -Wl,--no-undefined -Wl,--version-script,"$map" \
    -Wl,-rpath-link,"$lib" -L"$lib" -lmx -lmex -lut -lm
done
rm -f "$out/mexapi_version.o"
# The help files, and Contents.m without its "Setting up" part (build_toolbox
# is not in a folder of built files).
for name in $(words PLUGINS); do cp "$root/toolbox/$name.m" "$out/"; done
awk '/^% Setting up/ { exit } { lines[++n] = $0 } END { while (n > 0 && lines[n] ~ /^%[ \t]*$/) n--; for (i = 1; i <= n; i++) print lines[i] }' \
  "$root/toolbox/Contents.m" >"$out/Contents.m"
ls -l "$out"
