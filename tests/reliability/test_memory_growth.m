function test_memory_growth()
  % Memory over many calls: 10^5 calls of each plug-in with its inputs given
  % as ranges (0:0.25:2), as diagonal matrices (eye(2)) and as full
  % matrices, each set once in a call that is answered (or refused for its
  % values) and once in a call refused for its number of inputs, must not
  % make the process grow. Octave keeps ranges and diagonal matrices in
  % forms of their own; asking such an input for its class name or its
  % number of dimensions before its data once cost some 160-830 bytes a
  % call that were never given back.
  calls = 1e5;
  limit = 2^21;  % bytes of growth over the calls: 20 a call, where the leak cost 160 or more
  cases = memory_cases();
  state = warning('off', 'all');  % row-of-profiles and noStart notices, 10^5 times over
  cleanup = onCleanup(@() warning(state));
  failures = {};
  for c = 1:numel(cases)
    k = cases{c};
    for refused = [false true]
      args = k.args;
      if refused
        args{end + 1} = 0;  % one input too many: refused after every input was looked at
      end
      f = k.f;
      for i = 1:2000  % the first calls set up what every later call reuses
        call_quietly(f, args);
      end
      % A leak grows with every call, in both halves; the heap may also
      % grow once, by a step of its own, in one of them.
      at = zeros(1, 3);
      at(1) = rss();
      for half = 1:2
        for i = 1:calls / 2
          call_quietly(f, args);
        end
        at(half + 1) = rss();
      end
      grown = diff(at);
      what = sprintf('%s, %s inputs, %s', k.plugin, k.form, ifelse(refused, 'refused by count', 'as given'));
      printf('%-52s %+8.1f bytes a call\n', what, sum(grown) / calls);
      if min(grown) > limit / 2
        failures{end + 1} = sprintf('%s: grew by %d and %d bytes over two runs of %d calls', what, grown, calls / 2);
      end
    end
  end
  assert(isempty(failures), strjoin(failures, '; '));
end

function call_quietly(f, args)
  try
    f(args{:});
  catch
  end
end

function b = rss()
  fields = sscanf(fileread('/proc/self/statm'), '%d');
  b = fields(2) * 4096;
end

function s = ifelse(c, a, b)
  if c
    s = a;
  else
    s = b;
  end
end

function cases = memory_cases()
  % The inputs of each plug-in in the three forms; typeinfo confirms that
  % Octave holds them so.
  r = @(a, b, c) a:b:c;
  cases = {};
  add = @(plugin, f, form, args) struct('plugin', plugin, 'f', f, 'form', form, 'args', {args});
  % ringpath(Y, R, beta, sigma) and ringsmooth(Y, R)
  cases{end + 1} = add('ringpath', @ringpath, 'range', {r(0, 0.25, 2), r(1.05, 1, 2.05), r(0.9, 1, 1.9), r(2, 1, 3)});
  cases{end + 1} = add('ringpath', @ringpath, 'diagonal', {eye(2), 1.05, 0.9, 2});
  cases{end + 1} = add('ringpath', @ringpath, 'full', {[1 2; 3 0.5; 2 1], 1.05, 0.9, 2});
  cases{end + 1} = add('ringsmooth', @ringsmooth, 'range', {r(0, 0.25, 2), r(1.05, 1, 2.05)});
  cases{end + 1} = add('ringsmooth', @ringsmooth, 'diagonal', {eye(2), 1.05});
  cases{end + 1} = add('ringsmooth', @ringsmooth, 'full', {[1 2; 3 0.5; 2 1], 1.05});
  % focbisect(lo, hi, held, Cnext, grid, state, P, cash, par): two agents, two states, five grid points
  grid = 0:0.5:2;
  Cnext = [0.5 + 0.3 * full(grid); 0.6 + 0.3 * full(grid)];
  par = [2 5 0.95 0.04 2];
  cases{end + 1} = add('focbisect', @focbisect, 'range', ...
                       {r(0.01, 0.01, 0.02), r(30, 1, 31), false(1, 2), Cnext, grid, r(1, 1, 2), [0.9 0.1; 0.2 0.8], r(20, 1, 21), par});
  cases{end + 1} = add('focbisect', @focbisect, 'diagonal', ...
                       {[0.01 0.02], [30 31], false(1, 2), eye(2, 5), full(grid), [1 2], eye(2), [20 21], par});
  cases{end + 1} = add('focbisect', @focbisect, 'full', ...
                       {[0.01 0.02], [30 31], false(1, 2), Cnext, full(grid), [1 2], [0.9 0.1; 0.2 0.8], [20 21], par});
  % gridbracket(x, grid)
  cases{end + 1} = add('gridbracket', @gridbracket, 'range', {r(0, 0.25, 2), r(0, 0.5, 2)});
  cases{end + 1} = add('gridbracket', @gridbracket, 'diagonal', {eye(2), eye(2)});
  cases{end + 1} = add('gridbracket', @gridbracket, 'full', {[0 0.3 1.7 2], [0 0.5 1 1.5 2]});
  for c = 1:numel(cases)
    k = cases{c};
    kinds = cellfun(@typeinfo, k.args, 'UniformOutput', false);
    switch k.form
      case 'range'
        assert(any(strcmp(kinds, 'double_range')), '%s: no range among the inputs', k.plugin);
      case 'diagonal'
        assert(any(strcmp(kinds, 'diagonal matrix')), '%s: no diagonal matrix among the inputs', k.plugin);
      otherwise
        assert(~any(strcmp(kinds, 'double_range') | strcmp(kinds, 'diagonal matrix')), '%s: not all full', k.plugin);
    end
  end
end
