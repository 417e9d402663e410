function gap = ringpath_horizon(n)
% RINGPATH_HORIZON  How far ringpath's plans miss the Euler equation for profiles longer than 700 periods.
%
%   ringpath_horizon       draws the figure for n = 50 .. 1500
%   gap = ringpath_horizon(n)  the largest |C(i+1)/(G*C(i)) - 1| between
%                          periods with positive assets, for each n
%
% ringpath counts income at most 700 periods ahead. On the profile
% 1 + 0.8*sin(2*pi*(0:n-1)'/n) with R = 1.001, beta = 0.998 and sigma = 2 a
% segment of the plan spans most of the profile; up to n = 700 consumption
% grows by exactly G = (beta*R)^(1/sigma) from one period to the next within
% it, beyond that the plan stays feasible but is no longer optimal.
% Writes ringpath_horizon.png when it draws.

  draw = nargin < 1;
  if draw
    n = [50:50:650 675:5:850 900:50:1500];
  end
  R = 1.001; beta = 0.998; sigma = 2;
  G = (beta * R) ^ (1 / sigma);
  gap = zeros(size(n));
  longest = zeros(size(n));                 % the longest segment of each plan
  for j = 1:numel(n)
    y = 1 + 0.8 * sin(2 * pi * (0:n(j) - 1)' / n(j));
    [A, C, ~] = ringpath(y, R, beta, sigma);
    inside = A(2:end - 1) > 1e-9;           % C(i) and C(i+1) in one segment
    ratio = C(2:end) ./ (G * C(1:end - 1));
    gap(j) = max([0; abs(ratio(inside) - 1)]);
    longest(j) = max(diff([0; find(~inside); n(j)]));
  end
  if ~draw
    return;
  end

  saved = example_session();                 % the session as it was, put back at the end
  cleanup = onCleanup(@() example_session(saved));
  f = example_figure(900, 560);
  floor_at = 1e-16;                          % an exact 0 drawn at the floor
  semilogy(n, max(gap, floor_at), 'b-o', 'linewidth', 2, 'markersize', 4);
  hold on;
  semilogy([700 700], [floor_at 1], 'k--', 'linewidth', 1);
  beyond = n(find(longest > 700, 1));
  semilogy([beyond beyond], [floor_at 1], 'r:', 'linewidth', 1.5);
  text(690, 1e-9, 'n = 700: income is counted', 'fontsize', 9, 'horizontalalignment', 'right');
  text(690, 2.5e-10, 'at most 700 periods ahead', 'fontsize', 9, 'horizontalalignment', 'right');
  text(beyond + 15, 1e-5, sprintf('n = %d: the first plan with a segment', beyond), 'fontsize', 9, 'color', 'r');
  text(beyond + 15, 2.5e-6, 'longer than 700 periods', 'fontsize', 9, 'color', 'r');
  text(60, 3e-2, sprintf('n = 1000: %.1f%%, n = 1500: %.1f%%', 100 * gap(n == 1000), 100 * gap(n == 1500)), 'fontsize', 9);
  ylim([floor_at 1]);
  xlim([n(1) n(end)]);
  set(gca, 'ytick', 10 .^ (-16:2:0));
  xlabel('periods in the profile, n');
  ylabel('largest |C(i+1) / (G C(i)) - 1| with assets > 0');
  title('ringpath: the Euler equation within a segment, profile 1 + 0.8 sin(2\pi t/n)');
  grid on; box on;
  save_example_figure(f, 'ringpath_horizon');
  if nargout == 0
    clear gap;
  end
end

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % Headless: its figure, the session as it was.
%! [output, written] = example_check ('ringpath_horizon');
%! assert (written, {'ringpath_horizon.png'});
%!test
%! % The Euler gaps help ringpath states: 1e-12 at n = 700, 3.2% at 1000, 3.9% at 1500.
%! gap = ringpath_horizon ([700 1000 1500]);
%! assert (gap(1) < 1e-12 && round (1000 * gap(2)) / 10 == 3.2 && round (1000 * gap(3)) / 10 == 3.9, ...
%!         'ringpath''s Euler gap is %s, not the help''s 1e-12, 3.2%% and 3.9%%', mat2str (gap, 3));
