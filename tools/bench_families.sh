#!/usr/bin/env bash
# ringpath over the matrix of income families (bench/families.hpp): each row
# timed for the builds of earlier commits and of this tree side by side,
# interleaved in one run on one pinned core, beside the straightforward
# reference (tests/ringpath/reference.hpp), with the bits of A, C and k compared.
#
#   tools/bench_families.sh                 the full matrix (about 3-4 minutes)
#   tools/bench_families.sh --quick         a few rows at n = 365 (a smoke test, seconds)
#   tools/bench_families.sh --rows='lognormal|spikes'    rows whose name contains either
#   tools/bench_families.sh --callgrind [--rows=...]     instruction counts instead of times (by default
#                                           every family at n = 2000 but the spike families, and two
#                                           of these at n = 365: about 3 minutes)
#   tools/bench_families.sh --inputs        each row's checksum (compare ringpath_families('inputs') in Octave)
#   tools/bench_families.sh --octave [--quick]   the same matrix in Octave (bench/ringpath_families.m):
#                                           each build as a MEX file ringpath_<commit>.mex, ringpath_new.mex
# Other options go to the program (bench/ringpath_families.cpp lists them:
# --budget=S, --ref-limit=S, --no-reference, --csv=FILE).
#
# Environment:
#   BENCH_BASES          the commits to compare with (default "566d666 3ae6e79"),
#                        in the order of the table; the build of this tree
#                        ("new", with its uncommitted changes) comes last and
#                        every ratio is new over one of them
#   BENCH_FAMILIES_DIR   where everything is built (default <tree>/build/bench-families)
#   BENCH_CPU            the core to pin to (default: the least busy core over one second)
#   CXX                  the compiler (default g++)
#
# What it makes, all inside BENCH_FAMILIES_DIR and nothing outside it:
#   <commit>/src/        the commit's tree, from `git archive` (once)
#   <commit>/ringpath.so and new/ringpath.so: each tree's MEX gateway
#                        (ringpath/ringpath.cpp) and its own stand-in host
#                        (tests/standin/, host/standin/ in older trees) with
#                        bench/ringpath_entry.cpp, which exports the only
#                        symbols of the library, so all builds load side by
#                        side (dlopen, RTLD_LOCAL). One thread: no
#                        RINGTOOLS_THREADS. Flags: the default preset's
#                        (RelWithDebInfo: -O2 -g -DNDEBUG) with plugins.mk's
#                        FP_FLAGS and STD_FLAGS, for every build alike.
#   ringpath_families    the program, from bench/ringpath_families.cpp
#   families.csv         the last run's table; last-run.txt its printout
#   callgrind/           the last callgrind run's files
#   octave/              --octave: the MEX files (mkoctfile --mex, the same
#                        flags; only mexFunction exported) and the reference
#                        ringpath_ref.mex from tests/refmex
# A library is rebuilt when a source it is made from is newer than it; an
# extracted tree is kept (delete BENCH_FAMILIES_DIR by hand to start afresh).
#
# Exit status: 0, or 1 when the bits of some row differ (the table says where),
# 2 on a usage or build error, 77 when a base commit is not in this clone
# (a shallow clone: the CTest test "bench_families_quick" is then skipped).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${BENCH_FAMILIES_DIR:-$ROOT/build/bench-families}"
read -r -a BASES <<<"${BENCH_BASES:-566d666 3ae6e79}"
CXX="${CXX:-g++}"

mode=timing
args=()
for a in "$@"; do
  case "$a" in
    --callgrind) mode=callgrind ;;
    --inputs) mode=inputs ;;
    --octave) mode=octave ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *) args+=("$a") ;;
  esac
done

# The flags every build shares: the default preset's optimisation and the
# project's own floating-point and language flags (plugins.mk).
mk() { sed -n "s/^$1 :=[ ]*//p" "$ROOT/plugins.mk"; }
read -r -a FLAGS <<<"-O2 -g -DNDEBUG $(mk FP_FLAGS) $(mk STD_FLAGS)"
if [[ " ${FLAGS[*]} " != *" -ffp-contract=off "* ]]; then
  echo "bench_families.sh: plugins.mk's FP_FLAGS lack -ffp-contract=off" >&2
  exit 2
fi

mkdir -p "$OUT"
[ -f "$OUT/.made-by-bench_families" ] || echo "made by tools/bench_families.sh" >"$OUT/.made-by-bench_families"

# newer TARGET FILE|DIR...: true when TARGET is missing or a source is newer.
newer() {
  local target="$1"
  shift
  [ -e "$target" ] || return 0
  [ -n "$(find "$@" -newer "$target" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' -o -name '*.map' \) -print -quit 2>/dev/null)" ]
}

# build_lib TREE OUTPUT: one tree's gateway and stand-in as a library.
build_lib() {
  local tree="$1" lib="$2" standin
  if [ -f "$tree/tests/standin/standin.cpp" ]; then
    standin="$tree/tests/standin"
  elif [ -f "$tree/host/standin/standin.cpp" ]; then
    standin="$tree/host/standin"
  else
    echo "bench_families.sh: no stand-in host in $tree" >&2
    return 2
  fi
  local sources=("$tree/ringpath" "$tree/common" "$tree/host" "$standin" "$ROOT/bench/ringpath_entry.cpp"
    "$ROOT/bench/ringpath_entry.map")
  newer "$lib" "${sources[@]}" || return 0
  "$CXX" "${FLAGS[@]}" -fPIC -shared -fvisibility=hidden -fvisibility-inlines-hidden \
    -I"$tree" -I"$standin" "$tree/ringpath/ringpath.cpp" "$standin/standin.cpp" "$ROOT/bench/ringpath_entry.cpp" \
    -Wl,--version-script="$ROOT/bench/ringpath_entry.map" -Wl,-Bsymbolic -pthread -o "$lib.tmp.$$"
  mv "$lib.tmp.$$" "$lib"
}

# The least busy core over one second, from /proc/stat's idle counts.
least_busy() {
  local a b
  a="$(grep '^cpu[0-9]' /proc/stat)"
  sleep 1
  b="$(grep '^cpu[0-9]' /proc/stat)"
  paste <(echo "$a") <(echo "$b") | awk '{ n = (NF / 2); idle = $(n + 5) - $5; if (idle > best) { best = idle; cpu = substr($1, 4) } } END { print cpu + 0 }'
}
cpu="${BENCH_CPU:-$(least_busy)}"
pin=(taskset -c "$cpu")
command -v taskset >/dev/null || pin=()

# build_mex TREE OUTPUT [SOURCE]: a tree's gateway (or SOURCE) as an Octave MEX file.
build_mex() {
  local tree="$1" mex="$2" source="${3:-$1/ringpath/ringpath.cpp}"
  newer "$mex" "$tree/ringpath" "$tree/common" "$tree/host" "$source" || return 0
  echo '{ global: mexFunction; local: *; };' >"$OUT/octave/mex.map"
  # In the tree's own folder: mkoctfile looks in "." for headers first.
  (cd "$tree" && CXXFLAGS="${FLAGS[*]} -fvisibility-inlines-hidden" mkoctfile --mex -I"$tree" -I"$tree/tests" \
    -o "$mex.tmp.$$.mex" "$source" -Wl,--version-script="$OUT/octave/mex.map" >/dev/null)
  mv "$mex.tmp.$$.mex" "$mex"
}

# The tree of commit $1 in $OUT/<short hash>/src, from `git archive` (once);
# sets short and dir. Exits 77 when the clone lacks the commit.
base_tree() {
  local full
  if ! full="$(git -C "$ROOT" rev-parse --verify --quiet "$1^{commit}")"; then
    echo "bench_families.sh: commit $1 is not in this clone (a shallow clone?); nothing to compare with" >&2
    exit 77
  fi
  short="${full:0:7}"
  dir="$OUT/$short"
  if [ ! -f "$dir/.complete" ]; then
    mkdir -p "$dir/src"
    git -C "$ROOT" archive "$full" | tar -x -C "$dir/src"
    echo "$full" >"$dir/.complete"
  fi
}

if [ "$mode" = octave ]; then
  command -v mkoctfile >/dev/null || { echo "bench_families.sh: mkoctfile (octave-dev) is not installed" >&2; exit 2; }
  mkdir -p "$OUT/octave"
  cells="{'reference', @ringpath_ref"
  pids=()
  for c in "${BASES[@]}"; do
    base_tree "$c"
    build_mex "$dir/src" "$OUT/octave/ringpath_$short.mex" &
    pids+=($!)
    cells+="; '$short', @ringpath_$short"
  done
  build_mex "$ROOT" "$OUT/octave/ringpath_new.mex" &
  pids+=($!)
  build_mex "$ROOT" "$OUT/octave/ringpath_ref.mex" "$ROOT/tests/refmex/ringpath_ref.cpp" &
  pids+=($!)
  for p in "${pids[@]}"; do wait "$p" || { echo "bench_families.sh: a build failed" >&2; exit 2; }; done
  cells+="; 'new', @ringpath_new}"
  quick=false
  for a in "${args[@]+"${args[@]}"}"; do [ "$a" = --quick ] && quick=true; done
  cd "$OUT/octave"
  echo "pinned to core $cpu" >&2
  exec "${pin[@]}" octave-cli --no-gui --no-history --norc --quiet --eval \
    "addpath('$OUT/octave'); addpath('$ROOT/bench'); ringpath_families('run', $quick, $cells);"
fi

builds=()
pids=()
for c in "${BASES[@]}"; do
  base_tree "$c"
  build_lib "$dir/src" "$dir/ringpath.so" &
  pids+=($!)
  builds+=("$short=$dir/ringpath.so")
done
mkdir -p "$OUT/new"
build_lib "$ROOT" "$OUT/new/ringpath.so" &
pids+=($!)
builds+=("new=$OUT/new/ringpath.so")
if newer "$OUT/ringpath_families" "$ROOT/bench/ringpath_families.cpp" "$ROOT/bench/families.hpp" \
  "$ROOT/tests/ringpath/reference.hpp" "$ROOT/tests/same_bits.hpp"; then
  "$CXX" "${FLAGS[@]}" -I"$ROOT" -I"$ROOT/tests" "$ROOT/bench/ringpath_families.cpp" -ldl \
    -o "$OUT/ringpath_families.tmp.$$"
  mv "$OUT/ringpath_families.tmp.$$" "$OUT/ringpath_families"
fi
for p in "${pids[@]}"; do wait "$p" || { echo "bench_families.sh: a build failed" >&2; exit 2; }; done

if [ "$mode" = inputs ]; then
  exec "$OUT/ringpath_families" --inputs "${args[@]}"
fi


if [ "$mode" = callgrind ]; then
  command -v valgrind >/dev/null || { echo "bench_families.sh: valgrind is not installed" >&2; exit 2; }
  has_rows=0
  for a in "${args[@]+"${args[@]}"}"; do [[ "$a" == --rows=* ]] && has_rows=1; done
  # By default: every family at n = 2000 but the spike families, and the two
  # cheapest spike families at n = 365.
  [ "$has_rows" = 1 ] || args+=("--rows=n=2000 p=10|spikes: flat, 1e6 n=365|spikes: flat, two of 1e15 n=365")
  mkdir -p "$OUT/callgrind"
  find "$OUT/callgrind" -maxdepth 1 -name 'callgrind.out.*' -type f -delete
  "${pin[@]}" valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$OUT/callgrind/callgrind.out.%p" \
    "$OUT/ringpath_families" --callgrind "${args[@]}" "${builds[@]}" >/dev/null 2>"$OUT/callgrind/valgrind.log" || {
    cat "$OUT/callgrind/valgrind.log" >&2
    exit 2
  }
  labels=()
  for b in "${builds[@]}"; do labels+=("${b%%=*}"); done
  {
    echo "ringpath over income families: instructions (callgrind Ir) of one call of mexFunction per row and build"
    echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC'); new/X is build new's count over build X's"
    echo
    # Each dump names its row and build in "desc: Trigger: Client Request: <row> | <build>";
    # the dumps in the order they were made (callgrind.out.<pid>.1, .2, ...).
    find "$OUT/callgrind" -maxdepth 1 -name 'callgrind.out.*' -type f | sort -V | while read -r f; do
      awk '/^desc: Trigger: / { name = "" }
           /^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); name = $0 }
           /^summary: / && name != "" { print name "\t" $2 }' "$f"
    done | awk -F'\t' -v labels="${labels[*]}" '
      BEGIN { nl = split(labels, L, " ") }
      { split($1, part, " \\| "); row = part[1]; b = part[2]
        if (!(row in seen)) { seen[row] = 1; order[++nr] = row }
        ir[row, b] = $2 }
      END {
        printf "%-46s", "row (family, n, columns)"
        for (i = 1; i <= nl; ++i) printf " %14s", L[i]
        for (i = 1; i < nl; ++i) printf " %10s", L[nl] "/" L[i]
        printf "\n"
        for (r = 1; r <= nr; ++r) {
          row = order[r]; printf "%-46s", row
          for (i = 1; i <= nl; ++i) printf " %14.0f", ir[row, L[i]]
          for (i = 1; i < nl; ++i) printf " %10.2f", (ir[row, L[i]] > 0 ? ir[row, L[nl]] / ir[row, L[i]] : 0)
          printf "\n"
        }
      }'
  } | tee "$OUT/callgrind/counts.txt"
  exit 0
fi

echo "pinned to core $cpu; building in $OUT" >&2
set +e
"${pin[@]}" "$OUT/ringpath_families" --csv="$OUT/families.csv" "${args[@]+"${args[@]}"}" "${builds[@]}" |
  tee "$OUT/last-run.txt"
status="${PIPESTATUS[0]}"  # the program's, not tee's
exit "$status"
