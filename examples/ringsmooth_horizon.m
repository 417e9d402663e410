function shortfall = ringsmooth_horizon(n, R)
% RINGSMOOTH_HORIZON  How far ringsmooth's value falls short for profiles longer than 1000 periods.
%
%   ringsmooth_horizon           draws the figure for n = 100 .. 3000
%   shortfall = ringsmooth_horizon(n, R)  the shortfall (a fraction) of v for
%                                constant income over n periods, for each R
%                                (rows) and n (columns)
%
% ringsmooth sums the income ahead for at most 1000 periods. For a constant
% income of 1 the exact value of the repeated profile is R/(R - 1); beyond
% 1000 periods the value it returns is lower, the more so the nearer R is to 1.
% Writes ringsmooth_horizon.png when it draws.

  draw = nargin < 1;
  if draw
    n = [100:100:900 950 1000 1001 1010 1050 1100:100:3000];
    R = [1.0002 1.0005 1.001 1.002 1.01];
  end
  shortfall = zeros(numel(R), numel(n));
  for i = 1:numel(R)
    for j = 1:numel(n)
      [~, ~, v] = ringsmooth(ones(n(j), 1), R(i));
      shortfall(i, j) = 1 - v / (R(i) / (R(i) - 1));
    end
  end
  if ~draw
    return;
  end

  saved = example_session();                 % the session as it was, put back at the end
  cleanup = onCleanup(@() example_session(saved));
  f = example_figure(900, 560);
  hold on;
  colours = lines(numel(R));
  names = cell(1, numel(R));
  for i = 1:numel(R)
    plot(n, 100 * shortfall(i, :), '-', 'color', colours(i, :), 'linewidth', 2);
    names{i} = sprintf('R = %g (%.2g%% a period)', R(i), 100 * (R(i) - 1));
  end
  plot([1000 1000], [0 60], 'k--', 'linewidth', 1);
  plot([1460 1460], [0 60], 'k:', 'linewidth', 1);
  text(1020, 56, 'sums stop after 1000 periods', 'fontsize', 9);
  text(1480, 50, 'n = 1460: four years of days', 'fontsize', 9);
  legend(names, 'location', 'northwest');
  xlim([n(1) n(end)]);
  ylim([0 60]);
  xlabel('periods in the profile, n');
  ylabel('v below the exact value, % (constant income)');
  title('ringsmooth: the value of long profiles is too low when R is near 1');
  grid on; box on;
  save_example_figure(f, 'ringsmooth_horizon');
  if nargout == 0
    clear shortfall;
  end
end

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % Headless: its figure, the session as it was.
%! [output, written] = example_check ('ringsmooth_horizon');
%! assert (written, {'ringsmooth_horizon.png'});
%!test
%! % The shortfalls help ringsmooth states at n = 1460: 28%, 18% and < 0.01%.
%! shortfall = ringsmooth_horizon (1460, [1.0002 1.001 1.01]);
%! assert (round (100 * shortfall(1)) == 28 && round (100 * shortfall(2)) == 18 && shortfall(3) < 1e-4, ...
%!         'ringsmooth''s shortfall at n = 1460 is %s, not the help''s 28%%, 18%% and < 0.01%%', mat2str (shortfall, 3));
