#!/bin/bash
# The MEX files in Octave under valgrind's memcheck: each plug-in called with
# ranges (0:0.25:2), diagonal matrices (eye(2)) and full matrices as inputs,
# answered and refused, FEW and then MANY times over (one run each). What
# Octave's interpreter allocates while it starts is left out
# (octave_startup.supp): part of it is counted as lost in some runs and not in
# others, whatever the calls. Of the rest, the blocks definitely lost must not
# grow with the calls, and no error valgrind reports may pass through one of
# the MEX files.
#
#   test_valgrind.sh <folder of the MEX files> [octave-cli]
set -u
mexdir=${1:?usage: test_valgrind.sh <mex folder> [octave-cli]}
here=$(cd "$(dirname "$0")" && pwd)
octave=${2:-octave-cli}
few=${FEW:-3}
many=${MANY:-23}
command -v valgrind > /dev/null || { echo "FAIL: valgrind is missing (Debian package valgrind)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/calls.m" <<'MEOF'
function calls(n)
  % Every input form of each plug-in, answered (or refused for its values) and refused by count.
  warning('off', 'all');
  grid = 0:0.5:2;
  Cn = [0.5 + 0.3 * full(grid); 0.6 + 0.3 * full(grid)];
  par = [2 5 0.95 0.04 2];
  sets = {
    {@ringpath, 0:0.25:2, 1.05:1:2.05, 0.9, 2:1:3}, {@ringpath, eye(2), 1.05, 0.9, 2}, {@ringpath, [1 2; 3 0.5], 1.05, 0.9, 2}, ...
    {@ringsmooth, 0:0.25:2, 1.05:1:2.05}, {@ringsmooth, eye(2), 1.05}, {@ringsmooth, [1 2; 3 0.5], 1.05}, ...
    {@focbisect, 0.01:0.01:0.02, 30:1:31, false(1, 2), Cn, grid, 1:2, [0.9 0.1; 0.2 0.8], 20:1:21, par}, ...
    {@focbisect, [0.01 0.02], [30 31], false(1, 2), eye(2, 5), full(grid), [1 2], eye(2), [20 21], par}, ...
    {@gridbracket, 0:0.25:2, 0:0.5:2}, {@gridbracket, eye(2), eye(2)}, {@gridbracket, [0 0.3 2], [0 1 2]}};
  answered = 0;
  for i = 1:n
    for s = 1:numel(sets)
      c = sets{s};
      for extra = {{}, {0}}
        try
          c{1}(c{2:end}, extra{1}{:});
          answered += 1;
        catch err
          if (! strncmp(err.identifier, func2str(c{1}), numel(func2str(c{1}))))
            error('calls:unexpected', '%s: %s', func2str(c{1}), err.message);
          end
        end
      end
    end
  end
  printf('answered %d of %d calls\n', answered, n * 2 * numel(sets));
end
MEOF

run() {  # calls log
  valgrind --tool=memcheck --leak-check=full --num-callers=30 --log-file="$2" \
    --suppressions="$here/octave_startup.supp" \
    "$octave" --no-gui --no-history --norc --quiet --eval "addpath('$mexdir'); addpath('$work'); calls($1);" \
    > "$2.out" 2>&1
}
run "$few" "$work/few.log"
run "$many" "$work/many.log"

# Every call reached a plug-in: refusals are the plug-ins' own, and some
# calls were answered.
for log in "$work/few.log" "$work/many.log"; do
  if ! grep -Eq '^answered [1-9][0-9]* of [0-9]+ calls$' "$log.out"; then
    echo "FAIL: the calls did not run as planned in $(basename "$log" .log):"
    tail -n 20 "$log.out"
    exit 1
  fi
done

lost() { grep -o 'definitely lost: [0-9,]* bytes in [0-9,]* blocks' "$1" | tr -d ',' | awk '{print $3, $6}'; }
read -r fewBytes fewBlocks <<< "$(lost "$work/few.log")"
read -r manyBytes manyBlocks <<< "$(lost "$work/many.log")"
failures=0
if [ -z "${fewBlocks:-}" ] || [ -z "${manyBlocks:-}" ]; then
  echo "FAIL: no leak summary from valgrind"
  tail -n 20 "$work/few.log" "$work/few.log.out"
  exit 1
fi
echo "definitely lost after $few rounds: $fewBytes bytes in $fewBlocks blocks; after $many: $manyBytes bytes in $manyBlocks blocks"
if [ "$manyBlocks" -gt "$fewBlocks" ]; then
  echo "FAIL: $((manyBlocks - fewBlocks)) more blocks lost over $((many - few)) more rounds of calls"
  failures=$((failures + 1))
fi
# Errors (invalid reads and writes, uses of uninitialised values) and leaks
# whose stacks pass through our MEX files. Octave unloads the MEX files before
# valgrind looks for leaks, so a leak's frames in them have no names; Octave's
# call_mex, the frame under every MEX function, marks those.
for log in "$work/few.log" "$work/many.log"; do
  ours=$(awk '/^==[0-9]+== $/ {record = ""; next}
              /^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and|[0-9,]+ .*definitely lost)/ {record = $0; next}
              /(\.mex|mex\.hpp|ringpath|ringsmooth|focbisect|gridbracket|call_mex)/ && record != "" {print record; record = ""}' "$log" | sed 's/^==[0-9]*== //' | sort | uniq -c)
  if [ -n "$ours" ]; then
    echo "FAIL: records through the MEX files in $(basename "$log"):"
    echo "$ours" | head -n 20
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "valgrind: no growth with the calls and nothing through the MEX files"
exit $((failures != 0))
