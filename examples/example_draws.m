function [u, state] = example_draws(state, m, n)
% EXAMPLE_DRAWS  Uniform draws in (0, 1) that are the same bits in MATLAB and Octave.
%
%   [u, state] = example_draws(state, m, n) returns an m-by-n matrix of draws
%   and the state to draw on from. state is an integer from 1 to 2^31 - 2
%   (a seed); the draws fill u column by column from the minimal standard
%   generator x <- 16807 x mod (2^31 - 1), u = x / (2^31 - 1).
%
%   rand differs between the hosts (MATLAB's and Octave's generators and
%   seeding are not the same), so the examples draw their random inputs here:
%   every step is exact in double arithmetic, so the numbers the examples
%   print and docs/examples.md quotes come out the same in both. The
%   session's own generator is not touched. From seed 1 the first draws are
%   [16807 282475249 1622650073] / (2^31 - 1).
  modulus = 2^31 - 1;
  count = m * n;
  block = min(max(count, 1), 1024);
  % 16807^j mod (2^31 - 1) for j = 1 .. block: each block of draws is one
  % vector step from the last draw of the block before. The powers double
  % their count at each step (16807^(j + h) from 16807^j and 16807^h).
  steps = 16807;
  while numel(steps) < block
    steps = [steps; times_mod(steps, steps(end), modulus)]; %#ok<AGROW> ten steps at most
  end
  steps = steps(1:block);
  u = zeros(count, 1);
  for first = 1:block:count
    last = min(first + block - 1, count);
    x = times_mod(steps(1:last - first + 1), state, modulus);
    u(first:last) = x;
    state = x(end);
  end
  u = reshape(u / modulus, m, n);
end

function p = times_mod(a, x, modulus)
  % a .* x mod modulus, exactly, for a, x < 2^31: a is split in 16-bit halves
  % so that no product reaches 2^53.
  high = floor(a / 65536);
  low = a - high * 65536;
  p = mod(mod(high .* x, modulus) * 65536 + low .* x, modulus);
end

%!test
%! % The minimal standard generator's known values from seed 1: its first
%! % three draws, which the help quotes, and its 10000th (1043618065),
%! % reached across blocks of 1024.
%! [u, state] = example_draws (1, 1, 3);
%! assert (u * (2^31 - 1), [16807 282475249 1622650073]);
%! assert (state, 1622650073);
%! u = example_draws (1, 10000, 1);
%! assert (u(end) * (2^31 - 1), 1043618065);
%!test
%! % Continued from its state, a draw is the rest of one longer draw,
%! % filled column by column.
%! [whole, last] = example_draws (42, 3, 700);
%! [first, state] = example_draws (42, 3, 300);
%! [rest, state] = example_draws (state, 3, 400);
%! assert (isequal (whole, [first rest]) && state == last);
%!test
%! % The largest seed, whose products are the largest: exact, in (0, 1); the
%! % session's generator untouched.
%! before = rng ();
%! u = example_draws (2^31 - 2, 2, 2);
%! assert (u(1) * (2^31 - 1), 2^31 - 1 - 16807);
%! assert (all (u(:) > 0 & u(:) < 1));
%! assert (isequal (rng (), before));
%!assert (size (example_draws (5, 0, 3)), [0 3])
