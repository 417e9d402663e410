% PARALLEL_COLUMNS  Splitting a large sample of income profiles across workers.
%
% The functions keep no state between calls, and each income profile (column)
% or agent is computed on its own: a sample can be cut into blocks, the blocks
% solved by separate worker processes, and the results put side by side. They
% are the same bits as one call on the whole sample.
% In Octave this uses the parallel package (pkg load parallel); in MATLAB,
% replace parcellfun by a parfor loop over the blocks.

pkg load parallel

rand('state', 3);
n = 52;                                   % weekly profiles
p = 400;                                  % households
Y = 0.5 + rand(n, p);
Y(30:38, :) = Y(30:38, :) + 3 * rand(1, p);
R = 1.001; beta = 0.99; sigma = 2;

workers = max(1, min(4, nproc()));
blocks = mat2cell(Y, n, diff(round(linspace(0, p, workers + 1))));
[A_parts, C_parts, k_parts] = parcellfun(workers, @(Yb) ringpath(Yb, R, beta, sigma), blocks, ...
                                         'UniformOutput', false, 'VerboseLevel', 0);
A = [A_parts{:}];
C = [C_parts{:}];
k = [k_parts{:}];

[A1, C1, k1] = ringpath(Y, R, beta, sigma);
same = isequal(A, A1) && isequal(C, C1) && isequal(k, k1);
fprintf('%d profiles on %d workers: same results as one call: %s\n', p, workers, mat2str(same));
if ~same
  error('parallel_columns:mismatch', 'the blocks did not give the results of one call');
end
