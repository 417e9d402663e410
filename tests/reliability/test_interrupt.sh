#!/bin/bash
# Ctrl-C in Octave: for each plug-in, octave-cli starts a call that would run
# for many seconds; one second into it the process gets SIGINT, and within one
# second more it must be back: the script's catch prints the call's error
# identifier (<plugin>:interrupted), or Octave exits. The cases <plug-in>_setup
# get SIGINT 0.2 s into a call on one very long profile, while the call builds
# its tables; ringpath_notices gets it as soon as the first noStart warning of
# a call with 10^6 such columns is shown, and must be back (its call ended
# or interrupted) within a second as well.
#
#   test_interrupt.sh <folder of the MEX files> [octave-cli] [case ...]
set -u
mexdir=${1:?usage: test_interrupt.sh <mex folder> [octave-cli] [case ...]}
octave=${2:-octave-cli}
shift $(($# >= 2 ? 2 : 1))
plugins=("$@")
[ ${#plugins[@]} -eq 0 ] && plugins=(ringpath ringsmooth focbisect gridbracket ringpath_setup ringsmooth_setup ringpath_notices)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs of a long call of each plug-in (built before READY is printed).
setup() {
  case $1 in
    # Every start is tried on each column (an Inf income), on many columns.
    ringpath) echo "rand('seed', 1); Y = 3 * rand(1000, 6000); Y(7, :) = Inf; f = @() ringpath(Y, 1.05, 0.9, 2); nout = 3;" ;;
    # Its cost is per column: many short ones make a long call (about 6 s).
    ringsmooth) echo "rand('seed', 1); Y = 3 * rand(2, 5e7); f = @() ringsmooth(Y, 1.05); nout = 3;" ;;
    # Millions of agents, each bisected 100 times on a long grid.
    focbisect) echo "N = 4e6; m = 2000; g = linspace(0, 50, m); Cn = [0.5 + 0.3 * g; 0.6 + 0.3 * g]; f = @() focbisect(0.01 * ones(1, N), 40 * ones(1, N), false(1, N), Cn, g, ones(1, N), [0.9 0.1; 0.2 0.8], 20 + 10 * rand(1, N), [2 m 0.95 0.04 2]); nout = 2;" ;;
    # Halving is quick whatever the grid's order: it takes many queries on a
    # long grid (about 5 s).
    gridbracket) echo "rand('seed', 1); g = sort(rand(1, 2e6)); x = rand(1, 6e7); f = @() gridbracket(x, g); nout = 2;" ;;
    # One profile of 3*10^7 periods: its tables (as many pow calls) before any pass.
    ringpath_setup) echo "Y = 1 + mod(1:3e7, 7)'; f = @() ringpath(Y, 1.05, 0.9, 2); nout = 3;" ;;
    # One profile of 1.2*10^8 periods: the discount vector alone takes seconds.
    ringsmooth_setup) echo "Y = 1 + mod(1:1.2e8, 7)'; f = @() ringsmooth(Y, 1.05); nout = 3;" ;;
    # 10^6 columns without an accepted start (about 4 s of work), then their notices.
    ringpath_notices) echo "Y = nan(2, 1e6); f = @() ringpath(Y, 1.05, 0.9, 2); nout = 3;" ;;
  esac
}

# When the case gets SIGINT: seconds after READY, or "notice" (at the first noStart warning).
signal_at() {
  case $1 in
    *_setup) echo 0.2 ;;
    *_notices) echo notice ;;
    *) echo 1 ;;
  esac
}

failures=0
for p in "${plugins[@]}"; do
  script="$work/long_$p.m"
  cat > "$script" <<MEOF
addpath('$mexdir');
$(setup "$p")
out = cell(1, nout);
printf('READY\n'); fflush(stdout);
try
  t0 = tic; [out{:}] = f(); printf('FINISHED after %.1f s\n', toc(t0));
catch err
  printf('CAUGHT %s\n', err.identifier);
end
fflush(stdout);
MEOF
  log="$work/$p.log"
  "$octave" --no-gui --no-history --norc --quiet "$script" > "$log" 2>&1 &
  pid=$!
  for ((i = 0; i < 1200; ++i)); do grep -q READY "$log" && break; sleep 0.1; done
  at=$(signal_at "$p")
  if [ "$at" = notice ]; then
    for ((i = 0; i < 1200; ++i)); do grep -q "k = T!!!" "$log" && break; sleep 0.01; done
  else
    sleep "$at"
  fi
  plugin=${p%%_*}
  verdict=""
  if ! grep -q READY "$log"; then
    verdict="never started its call"
  elif [ "$at" = notice ] && ! grep -q "k = T!!!" "$log"; then
    verdict="never gave a noStart warning"
  elif [ "$at" != notice ] && grep -q FINISHED "$log"; then
    verdict="call ended before Ctrl-C: not long enough ($(grep FINISHED "$log"))"
  else
    kill -INT "$pid"
    start=$(date +%s%N)
    back=""
    for ((i = 0; i < 20; ++i)); do
      sleep 0.05
      if grep -q "CAUGHT $plugin:interrupted" "$log"; then back="catch ran: $plugin:interrupted"; break; fi
      # The notices end with the call: it may have ended before Ctrl-C came.
      if [ "$at" = notice ] && grep -q -E "FINISHED|CAUGHT" "$log"; then back="$(grep -E -o "FINISHED.*|CAUGHT.*" "$log")"; break; fi
      if ! kill -0 "$pid" 2> /dev/null; then back="octave exited"; break; fi
    done
    ms=$((($(date +%s%N) - start) / 1000000))
    took=$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))
    if [ -n "$back" ]; then
      echo "ok   $p: back ${took} s after SIGINT ($back)"
    else
      verdict="still busy ${took} s after SIGINT"
    fi
  fi
  if [ -n "$verdict" ]; then
    echo "FAIL $p: $verdict"
    sed 's/^/     | /' "$log" | head -20
    failures=$((failures + 1))
  fi
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
done
[ "$failures" -eq 0 ] && echo "Ctrl-C: every plug-in came back within a second" || echo "Ctrl-C: $failures plug-in(s) failed"
exit $((failures != 0))
