function plot_ratios(csvfile, pngfile)
% PLOT_RATIOS  Bar chart of the ratios bench_ringtools wrote to csvfile, as PNG.
%
%   plot_ratios('ratios.csv', 'ratios.png')
  f = fopen(csvfile, 'r');
  header = fgetl(f);
  cores = sscanf(header(strfind(header, 'cores=') + 6:end), '%d');
  names = {}; data = zeros(0, 3);
  while true
    line = fgetl(f);
    if ~ischar(line), break; end
    parts = strsplit(line, ',');
    names{end + 1} = parts{1}; %#ok<AGROW>
    data(end + 1, :) = str2double(parts(2:4)); %#ok<AGROW>
  end
  fclose(f);
  % A dot per ratio (bars from 0 cannot be drawn on a log scale); a case
  % with no Octave rival has no dot in that series.
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  h = figure('visible', 'off', 'position', [0 0 1000 900]);
  rows = numel(names):-1:1;  % first case at the top
  marks = {'o', 's', '^'};
  colours = {[0 0.45 0.74], [0.85 0.33 0.1], [0.47 0.67 0.19]};
  offsets = [0.2 0 -0.2];
  hold on;
  for k = 1:3
    semilogx(data(:, k), rows + offsets(k), marks{k}, 'color', colours{k}, 'markerfacecolor', colours{k}, ...
             'markersize', 7);
  end
  set(gca, 'xscale', 'log', 'ytick', 1:numel(names), 'yticklabel', names(rows), 'fontsize', 9);
  xlim([0.3 max(data(:)) * 2]);
  ylim([0.3 numel(names) + 0.7]);
  plot([1 1], [0.3 numel(names) + 0.7], 'k-', 'linewidth', 1.5);
  % Above the axes, clear of the x-axis, its label and every dot.
  legend('plug-in vs straightforward code (same bits)', 'plug-in vs Octave code (lookup; vectorised bisection)', ...
         sprintf('threaded build vs plug-in (%d cores)', cores), 'location', 'northoutside');
  legend('boxoff');
  xlabel('times faster (log scale; right of the line = faster)');
  title('ringtools: speed ratios measured in one Octave run');
  grid on;
  % pngcairo needs no Ghostscript; Octave's print warns that gs is missing all the same.
  state = warning('query', 'print:nogs');
  warning('off', 'print:nogs');
  print(h, pngfile, '-dpngcairo', '-r90');
  warning(state.state, 'print:nogs');
  close(h);
end
