#!/bin/bash
# Ctrl-C in Octave, at many moments of each long call. For every case below
# octave-cli first runs the call once to measure its length L (at most
# $cap s; a longer call is stopped there and counted as that long) and how
# long Octave itself then takes to copy results of that size; then, for each
# moment t, a fresh octave-cli starts the call, gets SIGINT t seconds into it
# and must be back within the limit: the script's catch prints the call's
# identifier (<plugin>:interrupted), or Octave exits. The moments are 0.1,
# 0.5, 1.5 and 3 s and, for a call shorter than the cap, 0.3, 0.6 and 0.9 of
# L and the last moment L - 1.25 copy - 0.4 s itself; those closer than 0.3 s
# to an earlier one are left out, and so are those after the last moment:
# the MEX file would have returned, and Octave copies its results into arrays
# of its own and frees the MEX file's, where no plug-in hears Ctrl-C. `copy`
# is the time of that on an array of the results' size, a copy made and the
# original freed (2 s and more for 1.6 GB on two cores; filling a new array
# with `ones` takes half as long, and a moment chosen by that met Octave's
# copy). A call that ends before a moment past L/2 ran faster this time,
# and gets none. So set-up, result creation, kernels and the end of the work
# each get SIGINT. ringpath_notices gets it as soon as the first noStart
# warning of a call with 10^6 such columns is shown.
#
# The limit is 1 s, 1.5 s when the machine is busy (a load average above half
# its cores), for every case.
#
# Cost: the cases run 4 s or more, so each costs its measure (at most $cap s),
# about 5 s of moments and an Octave start with its inputs per moment, some
# 17 s. Every case runs serial, the cases whose set-up or chunks change with
# threads (four profiles, agents, queries, notices) threaded too, with the
# <plugin>_mt.mex files that CMake builds into mex-threads/: 157 s here
# (2026-12-31, 15 cores, busy), about three minutes on CI's two cores (the
# threaded cases stop at the cap).
#
#   test_interrupt.sh <folder of the MEX files> [octave-cli] [threaded MEX folder] [case ...]
# "" or a missing threaded folder runs the serial cases alone.
set -u
mexdir=${1:?usage: test_interrupt.sh <mex folder> [octave-cli] [threaded mex folder] [case ...]}
octave=${2:-octave-cli}
mtdir=${3:-}
shift $(($# >= 3 ? 3 : $#))
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(focbisect_unordered ringpath_one ringpath_four ringsmooth gridbracket ringpath_inf ringpath_notices)
threaded=" focbisect_unordered ringpath_four gridbracket ringpath_notices "
cap=6
limit=1.0
read -r load _ < /proc/loadavg
if awk -v l="$load" -v c="$(nproc)" 'BEGIN { exit !(l > c / 2) }'; then limit=1.5; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs of a long call of each case (built before READY is printed) and
# the call f, of function name $2 (ringpath or ringpath_mt, ...).
setup() {
  local s=$2
  case $1 in
    # 200 agents on a grid of 10^7 points with one out of order: every step
    # of every lane scans the grid (about 5 s).
    focbisect_unordered) echo "m = 1e7; g = linspace(0, 50, m); g(3) = g(4) + 1; Cn = [0.5 + 0.3 * g; 0.6 + 0.3 * g]; N = 200; f = @() focbisect$s(0.01 * ones(1, N), 40 * ones(1, N), false(1, N), Cn, g, ones(1, N), [0.9 0.1; 0.2 0.8], 20 + 10 * mod((1:N) * 0.618, 1), [2 m 0.95 0.04 2]); nout = 2; nres = 2 * N;" ;;
    # One profile of 4*10^7 periods: tables, worker scratch and results of
    # gigabytes before the search (some 20 s in all).
    ringpath_one) echo "Y = 1 + mod(1:4e7, 7)'; f = @() ringpath$s(Y, 1.05, 0.9, 2); nout = 3; nres = 8e7;" ;;
    # Four profiles of 10^7 periods: one worker's scratch each when threaded.
    ringpath_four) echo "Y = 1 + mod(reshape(1:4e7, 1e7, 4), 7); f = @() ringpath$s(Y, 1.05, 0.9, 2); nout = 3; nres = 8e7;" ;;
    # 5*10^7 profiles of two periods: results of 1.2 GB (about 4 s).
    ringsmooth) echo "Y = repmat([1; 2.5], 1, 5e7); f = @() ringsmooth$s(Y, 1.05); nout = 3; nres = 2e8;" ;;
    # 6*10^7 queries on 2*10^6 points (about 4 s serial).
    gridbracket) echo "g = linspace(0, 1, 2e6); x = mod((1:6e7) * 0.6180339887, 1); f = @() gridbracket$s(x, g); nout = 2; nres = 1.2e8;" ;;
    # Every start is tried on each column (an Inf income), on many columns.
    ringpath_inf) echo "Y = 1 + mod(reshape(1:6e6, 1000, 6000), 3); Y(7, :) = Inf; f = @() ringpath$s(Y, 1.05, 0.9, 2); nout = 3; nres = 1.2e7;" ;;
    # 10^6 columns without an accepted start (about 4 s of work), then their notices.
    ringpath_notices) echo "Y = nan(2, 1e6); f = @() ringpath$s(Y, 1.05, 0.9, 2); nout = 3; nres = 4e6;" ;;
  esac
}

# Writes the script of case $1 with function suffix $2 to $3; with $4 =
# measure it first prints COPY and about what Octave's copy of the call's
# nres result elements costs it after the MEX file returns.
script() {
  cat > "$3" <<MEOF
addpath('$mexdir');
$([ -n "$mtdir" ] && echo "addpath('$mtdir');")
$(setup "$1" "$2")
$([ "${4:-}" = measure ] && printf '%s\n' "mexs = ones(1, nres); t0 = tic; copy = mexs; copy(1) = 0; clear mexs; printf('COPY %.3f\\n', toc(t0)); clear copy;")
out = cell(1, nout);
printf('READY\n'); fflush(stdout);
try
  t0 = tic; [out{:}] = f(); printf('FINISHED after %.3f s\n', toc(t0));
catch err
  printf('CAUGHT %s\n', err.identifier);
end
fflush(stdout);
MEOF
}

now() { date +%s%N; }
seconds() { printf '%d.%03d' $(($1 / 1000000000)) $((($1 / 1000000) % 1000)); }

# Starts octave on script $1 with log $2; sets pid. Returns once READY is printed (or 120 s passed).
start() {
  : > "$2"
  "$octave" --no-gui --no-history --norc --quiet "$1" > "$2" 2>&1 &
  pid=$!
  for ((i = 0; i < 1200; ++i)); do grep -q READY "$2" && return 0; kill -0 "$pid" 2> /dev/null || return 1; sleep 0.1; done
  return 1
}
finish() {
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
}

# The length of the call in $1 (its log in $2), seconds, at most $cap, and
# the time of Octave's copy of its results.
measure() {
  start "$1" "$2" || { echo 0 0; finish; return; }
  local t0 end length
  t0=$(now)
  end=$((t0 + cap * 1000000000))
  while [ "$(now)" -lt "$end" ] && ! grep -q -E "FINISHED|CAUGHT" "$2"; do sleep 0.05; done
  length=$(seconds $(($(now) - t0)))
  echo "$length $(sed -n 's/^COPY //p' "$2")"
  finish
}

# The moments of a call of length $1 (at least, if $cap) whose results take
# Octave $2 s to copy, one a line.
moments() {
  awk -v L="$1" -v copy="$2" -v cap="$cap" 'BEGIN {
    n = split("0.1 0.5 1.5 3", t, " ")
    last = L - 1.25 * copy - 0.4
    if (L < cap) { t[++n] = 0.3 * L; t[++n] = 0.6 * L; t[++n] = 0.9 * L; t[++n] = last }
    for (i = 1; i <= n; ++i) {
      if (t[i] > last) continue
      near = 0
      for (j = 1; j <= kept; ++j) if (t[i] - k[j] < 0.3 && k[j] - t[i] < 0.3) near = 1
      if (!near) { k[++kept] = t[i]; printf "%.2f\n", t[i] }
    }
  }'
}

# SIGINT to the call of script $1 (case $2) at moment $3 (seconds after READY,
# or "notice") of a call measured to run $4 s. A call that ends before a
# moment past half its measured length ran faster this time (threads on a
# busy machine): noted, not failed.
try_moment() {
  local file=$1 name=$2 at=$3 length=${4:-0} plugin=${2%%_*} log="$work/run.log" verdict="" back="" allowed=$limit
  if ! start "$file" "$log"; then
    verdict="never started its call"
  else
    if [ "$at" = notice ]; then
      for ((i = 0; i < 1200; ++i)); do grep -q "k = T!!!" "$log" && break; sleep 0.01; done
    else
      sleep "$at"
    fi
    if [ "$at" = notice ] && ! grep -q "k = T!!!" "$log"; then
      verdict="never gave a noStart warning"
    elif [ "$at" != notice ] && grep -q FINISHED "$log" && awk -v t="$at" -v l="$length" 'BEGIN { exit !(t > l / 2) }'; then
      echo "--   $name at $at s: the call ended first this time ($(grep FINISHED "$log")); no SIGINT"
    elif [ "$at" != notice ] && grep -q FINISHED "$log"; then
      verdict="call ended before Ctrl-C: not long enough ($(grep FINISHED "$log"))"
    else
      kill -INT "$pid"
      local sent
      sent=$(now)
      while [ $(($(now) - sent)) -lt 5000000000 ]; do
        if grep -q "CAUGHT $plugin:interrupted" "$log"; then back="catch ran: $plugin:interrupted"; break; fi
        # The notices end with the call: it may have ended before Ctrl-C came.
        if [ "$at" = notice ] && grep -q -E "FINISHED|CAUGHT" "$log"; then back="$(grep -E -o "FINISHED.*|CAUGHT.*" "$log")"; break; fi
        if ! kill -0 "$pid" 2> /dev/null; then back="octave exited"; break; fi
        sleep 0.02
      done
      local took
      took=$(seconds $(($(now) - sent)))
      if [ -z "$back" ]; then
        verdict="still busy $took s after SIGINT"
      elif awk -v t="$took" -v l="$allowed" 'BEGIN { exit !(t > l) }'; then
        verdict="back only $took s after SIGINT ($back)"
      else
        echo "ok   $name at $at s: back $took s after SIGINT ($back)"
      fi
    fi
  fi
  finish
  if [ -n "$verdict" ]; then
    echo "FAIL $name at $at s: $verdict"
    sed 's/^/     | /' "$log" | head -20
    return 1
  fi
  return 0
}

failures=0
builds=("")
[ -n "$mtdir" ] && [ -d "$mtdir" ] && builds+=("_mt")
for c in "${cases[@]}"; do
  for s in "${builds[@]}"; do
    [ -n "$s" ] && [[ $threaded != *" $c "* ]] && continue
    name="$c${s:+ (threaded)}"
    file="$work/case.m"
    script "$c" "$s" "$file"
    script "$c" "$s" "$work/measure.m" measure
    if [ "$c" = ringpath_notices ]; then
      try_moment "$file" "$name" notice || failures=$((failures + 1))
      continue
    fi
    read -r L copy < <(measure "$work/measure.m" "$work/measure.log")
    if [ "$L" = 0 ]; then
      echo "FAIL $name: never started its call"
      sed 's/^/     | /' "$work/measure.log" | head -20
      failures=$((failures + 1))
      continue
    fi
    if [ "${L%.*}" -ge "$cap" ]; then
      echo "--   $name: the call runs $L s or more, Octave's copy of its results about $copy s"
    else
      echo "--   $name: the call runs $L s, Octave's copy of its results about $copy s of that"
    fi
    for at in $(moments "$L" "$copy"); do
      try_moment "$file" "$name" "$at" "$L" || failures=$((failures + 1))
    done
  done
done
[ "$failures" -eq 0 ] && echo "Ctrl-C: every call came back within $limit s at every moment" || echo "Ctrl-C: $failures moment(s) failed"
exit $((failures != 0))
