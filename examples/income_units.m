function counts = income_units(scales)
% INCOME_UNITS  How ringpath's plans change with the units income is measured in.
%
%   income_units             draws the figure for scales 10^-9 .. 10^9
%   counts = income_units(scales)  returns, for each scale s, how many of the
%                            200 profiles had their start k (and so their plan)
%                            changed and how many got no accepted start
%
% The model scales exactly: income times s gives assets and consumption times
% s with the same start. ringpath's tests are absolute (a pass is accepted
% when it ends below 1e-6; debts within 1e-9 of the income are rounding), so
% in very large or very small units it accepts or refuses other passes. The
% recipe, which ringpath's help quotes:
%     Y = example_draws(17, 52, 200); Y = Y ./ mean(Y);   % mean 1 each
%     [A, C, k] = ringpath(Y, 1.002, 0.99, 2);
%     [As, Cs, ks] = ringpath(s * Y, 1.002, 0.99, 2);
%     changed = sum(ks ~= k);                          % start (and plan) changed
%     bad = sum(~(As(end, :) < 1e-6) | As(end, :) < -1e-9 * max(abs(s * Y), [], 1));
% Writes income_units.png when it draws.

  draw = nargin < 1;
  saved = example_session();                 % the session as it was, put back at the end
  cleanup = onCleanup(@() example_session(saved));
  if draw
    scales = 10 .^ (-9:0.5:9);
  end
  R = 1.002; beta = 0.99; sigma = 2;
  Y = example_draws(17, 52, 200);                     % the recipe's draws, the same in MATLAB
  Y = Y ./ mean(Y);
  warning('off', 'ringpath:noStart');                 % back on at cleanup
  [~, ~, k] = ringpath(Y, R, beta, sigma);
  counts = struct('scale', num2cell(scales), 'changed', 0, 'no_start', 0);
  for i = 1:numel(scales)
    s = scales(i);
    [As, ~, ks] = ringpath(s * Y, R, beta, sigma);
    counts(i).changed = sum(ks ~= k);
    counts(i).no_start = sum(~(As(end, :) < 1e-6) | As(end, :) < -1e-9 * max(abs(s * Y), [], 1));
  end
  if ~draw
    return;
  end

  % The units around mean 1 in which no plan changes.
  same = [counts.changed] == 0 & [counts.no_start] == 0;
  one = find(scales >= 1, 1);
  first = find(~same(1:one), 1, 'last') + 1;
  last = one - 1 + find(~same(one:end), 1) - 1;
  f = example_figure(900, 600);
  hold on;
  patch(scales([first last last first]), [0 0 200 200], [0.86 0.94 0.86], 'edgecolor', 'none');
  h1 = semilogx(scales, [counts.changed], 'b-o', 'linewidth', 2, 'markersize', 5);
  h2 = semilogx(scales, [counts.no_start], 'r-s', 'linewidth', 2, 'markersize', 5);
  plot([1 1], [0 200], 'k--', 'linewidth', 1);
  set(gca, 'xscale', 'log');
  label(1.4, 100, {'mean income 1:', 'the units the help asks for'});
  label(scales(first) * 1.5, 60, {sprintf('the same plans from 10^{%g} to 10^{%g}', ...
        log10(scales(first)), log10(scales(last)))});
  label(1.6e-9, 182, {'tiny units: the first start', 'tried ends below 1e-6'});
  label(6e6, 165, {'huge units (right): the rounding of the', 'assets exceeds 1e-6, passes are refused'}, 'right');
  ylim([0 240]);   % room for the legend above the lines
  set(gca, 'ytick', 0:50:200);
  xlim([scales(1) scales(end)]);
  set(gca, 'xtick', 10 .^ (-9:3:9));
  legend([h1 h2], {'profiles whose start k (and so plan) differs from that in mean-1 units', ...
                   'profiles without an accepted start (warning ringpath:noStart)'}, 'location', 'north');
  xlabel('s: every income profile multiplied by s (income counted in a unit of money 1/s as large)');
  ylabel('profiles, of 200');
  title('ringpath on 200 random weekly profiles: one model, income in other units');
  grid on; box on;
  save_example_figure(f, 'income_units');
  if nargout == 0
    clear counts;
  end
end

function label(x, y, lines, align)
  % Lines of text from (x, y) down (gnuplot draws one line per text object).
  if nargin < 4
    align = 'left';
  end
  for i = 1:numel(lines)
    text(x, y - 9 * (i - 1), lines{i}, 'fontsize', 9, 'horizontalalignment', align);
  end
end

%!testif ; any (strcmp ('gnuplot', available_graphics_toolkits ()))   % draws with gnuplot
%! % Headless: its figure, the session as it was.
%! [output, written] = example_check ('income_units');
%! assert (written, {'income_units.png'});
%!test
%! % The numbers help ringpath states for the units, from the same recipe.
%! counts = income_units ([1e-7 10^-3.5 1 1e7 1e8]);
%! stated = regexp (get_help_text ('ringpath'), 's = 1e8 changed (\d+) profiles and gave (\d+) warnings; s = 1e-7 changed\s+%?\s*(\d+)', 'tokens', 'once');
%! assert (numel (stated), 3, 'help ringpath no longer states the units figures');
%! assert ([counts(5).changed counts(5).no_start counts(1).changed], str2double (stated(:)'));
%! assert (counts(1).no_start == 0 && all ([counts(2:4).changed] == 0 & [counts(2:4).no_start] == 0), ...
%!         'help ringpath: plans change between 10^-3.5 and 10^7');
