% PARALLEL_COLUMNS  Splitting a large sample of income profiles across workers.
%
% The functions keep no state between calls, and each income profile (column)
% or agent is computed on its own: a sample can be cut into blocks, the blocks
% solved by separate worker processes, and the results put side by side. They
% are the same bits as one call on the whole sample.
% In Octave the blocks go to parcellfun of the parallel package (one after
% another without it); in MATLAB to a parfor loop (on the workers of the
% Parallel Computing Toolbox when it is installed, one after another
% otherwise).

in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
n = 52;                                   % weekly profiles
p = 400;                                  % households
[Y, seed] = example_draws(3, n, p);       % the same draws in MATLAB and Octave
Y = 0.5 + Y;
Y(30:38, :) = Y(30:38, :) + 3 * example_draws(seed, 1, p);
R = 1.001; beta = 0.99; sigma = 2;

if in_octave
  cores = nproc();
else
  cores = feature('numcores');
end
workers = max(1, min(4, cores));
blocks = mat2cell(Y, n, diff(round(linspace(0, p, workers + 1))));
on = sprintf('%d workers', workers);
if in_octave
  listed = pkg('list');
  had = cellfun(@(d) d.name, listed(cellfun(@(d) d.loaded, listed)), 'UniformOutput', false);
  if any(cellfun(@(d) strcmp(d.name, 'parallel'), listed))
    pkg('load', 'parallel');
    [A_parts, C_parts, k_parts] = parcellfun(workers, @(Yb) ringpath(Yb, R, beta, sigma), blocks, ...
                                             'UniformOutput', false, 'VerboseLevel', 0);
  else
    on = 'one worker (no parallel package)';
    [A_parts, C_parts, k_parts] = cellfun(@(Yb) ringpath(Yb, R, beta, sigma), blocks, 'UniformOutput', false);
  end
else
  A_parts = cell(1, workers); C_parts = cell(1, workers); k_parts = cell(1, workers);
  parfor b = 1:workers
    [A_parts{b}, C_parts{b}, k_parts{b}] = ringpath(blocks{b}, R, beta, sigma);
  end
end
if in_octave
  listed = pkg('list');
  added = setdiff(cellfun(@(d) d.name, listed(cellfun(@(d) d.loaded, listed)), 'UniformOutput', false), had);
  % parallel and what it loaded with it
  if ~isempty(added)
    pkg('unload', added{:});               % the session's packages as they were
  end
end
A = [A_parts{:}];
C = [C_parts{:}];
k = [k_parts{:}];

[A1, C1, k1] = ringpath(Y, R, beta, sigma);
same = isequal(A, A1) && isequal(C, C1) && isequal(k, k1);
fprintf('%d profiles in %d blocks on %s: same results as one call: %s\n', p, workers, on, mat2str(same));
if ~same
  error('parallel_columns:mismatch', 'the blocks did not give the results of one call');
end

%!test
%! % The blocks put side by side are the bits of one call, with the parallel
%! % package's workers or without it; the packages loaded left as they were.
%! [output, written] = example_check ('parallel_columns');
%! assert (! isempty (regexp (output, '^400 profiles in \d blocks on .*: same results as one call: true$', 'lineanchors', 'once')));
%! assert (isempty (written));
