#!/usr/bin/env bash
# The threaded Octave MEX file (ringsmooth, as build_toolbox(dir, true) and
# -DRINGTOOLS_THREADS=ON build it) starts one thread per CPU the Octave
# process may use (taskset), or as many as RINGTOOLS_NUM_THREADS says, read
# at each call; a bad value ends the call with ringsmooth:value. The threads
# are counted from outside, in /proc/<pid>/task, while one long call runs.
#   usage: tests/host/test_thread_count.sh <octave-cli> <dir of the threaded ringsmooth.mex>
set -euo pipefail
octave="$1"
mexdir="$2"
allowed="$(nproc)"
if [ "$allowed" -lt 3 ]; then
  echo "SKIPPED: $allowed CPUs allowed, three are needed"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# The Octave side: marks when it is idle and when its long calls run.
cat >"$work/calls.m" <<'OCT'
addpath(getenv('MEXDIR'));
mark = @(name) fclose(fopen(fullfile(getenv('WORK'), name), 'w'));
Y = 0.5 + mod((1:52)' * (1:40000), 7) / 7;
[A1, k1, v1] = ringsmooth(Y(:, 1:10), 1.03);   % loaded, and its threads gone
mark('idle'); pause(0.4);
mark('busy');
tic; while toc < 0.8, [A, k, v] = ringsmooth(Y, 1.03); end
mark('done');
OCT

# Most threads while busy, less those while idle.
extra_threads() {  # <taskset cpus> <RINGTOOLS_NUM_THREADS or "">
  rm -f "$work"/idle "$work"/busy "$work"/done
  MEXDIR="$mexdir" WORK="$work" RINGTOOLS_NUM_THREADS="$2" \
    taskset -c "$1" "$octave" --no-gui --no-history --norc --quiet "$work/calls.m" &
  local pid=$! idle=0 busy=0 n
  while [ ! -e "$work/done" ] && kill -0 "$pid" 2>/dev/null; do
    n="$(ls "/proc/$pid/task" 2>/dev/null | wc -l)"
    if [ -e "$work/busy" ]; then
      [ "$n" -gt "$busy" ] && busy="$n"
    elif [ -e "$work/idle" ]; then
      [ "$n" -gt "$idle" ] && idle="$n"
    fi
  done
  wait "$pid" || { echo "octave ended with an error (cpus $1, RINGTOOLS_NUM_THREADS '$2')" >&2; echo error; return; }
  echo $((busy - idle))
}

#    cpus   RINGTOOLS_NUM_THREADS  extra threads expected
cases="0      -                      0
       0,1    -                      1
       0-2    -                      2
       0-2    1                      0
       0-2    2                      1
       0,1    8                      1"
while read -r cpus num expected; do
  [ "$num" = - ] && num=""
  got="$(extra_threads "$cpus" "$num" | tail -n 1)"
  if [ "$got" = "$expected" ]; then
    echo "ok: taskset -c $cpus, RINGTOOLS_NUM_THREADS '$num': $got threads beside Octave's own"
  else
    echo "FAIL: taskset -c $cpus, RINGTOOLS_NUM_THREADS '$num': $got threads beside Octave's own, expected $expected"
    failed=1
  fi
done <<<"$cases"

# Read at each call: set in the session, refused at the next call, and the
# same bits on any count.
RINGTOOLS_NUM_THREADS= "$octave" --no-gui --no-history --norc --quiet --eval "
  addpath('$mexdir');
  Y = 0.5 + mod((1:52)' * (1:4000), 7) / 7;
  [A, k, v] = ringsmooth(Y, 1.03);
  for bad = {'four', '0', '-1', '2.5'}
    setenv('RINGTOOLS_NUM_THREADS', bad{1});
    try
      ringsmooth(Y, 1.03);
      error('test:failed', 'RINGTOOLS_NUM_THREADS=%s was not refused', bad{1});
    catch err
      assert(strcmp(err.identifier, 'ringsmooth:value'), 'identifier %s', err.identifier);
      assert(~isempty(strfind(err.message, ['RINGTOOLS_NUM_THREADS must be a positive integer, the threads one call may use (unset: one per CPU this process may use); got \"' bad{1} '\".'])), ...
             'message: %s', err.message);
    end
  end
  for good = {'1', '3', ''}
    setenv('RINGTOOLS_NUM_THREADS', good{1});
    [A2, k2, v2] = ringsmooth(Y, 1.03);
    assert(isequal(typecast([A2(:); k2(:); v2(:)], 'uint64'), typecast([A(:); k(:); v(:)], 'uint64')), ...
           'RINGTOOLS_NUM_THREADS=%s changes the bits', good{1});
  end
  disp('ok: RINGTOOLS_NUM_THREADS read at each call, refused unless a positive integer, same bits')
" || failed=1
exit "$failed"
