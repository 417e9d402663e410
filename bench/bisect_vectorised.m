function [c, resid] = bisect_vectorised(lo, hi, held, Cnext, grid, state, P, cash, par)
% BISECT_VECTORISED  The bisection of focbisect as a user would write it in
% Octave, vectorised over agents: every agent still unconverged takes one step
% per pass, at most 100 passes. What bench_ringtools.m and focbisect_octave.m
% time the plug-in against.
  ns = par(1); m = par(2); sigma = par(5); bR = par(3) * (1 + par(4));
  N = numel(lo);
  c = cash; resid = -ones(1, N);
  active = find(~held);
  lo = lo(active); hi = hi(active); s = state(active); x0 = cash(active);
  cc = zeros(size(lo)); res = zeros(size(lo)); open = true(size(lo));
  Ps = P(s, :);                                  % each agent's row of P
  for it = 1:100
    k = find(open);
    if isempty(k), break; end
    mid = 0.5 * (lo(k) + hi(k));
    x = x0(k) - mid;
    l = min(max(lookup(grid, x), 1), m - 1);    % left grid point, 1-based
    w = 1 - (x - grid(l)) ./ (grid(l + 1) - grid(l));
    w = min(max(w, 0), 1);
    next = w .* Cnext(:, l) + (1 - w) .* Cnext(:, l + 1);   % ns x numel(k)
    rhs = sum((bR * next .^ (-sigma)) .* Ps(k, :).', 1);
    u = mid .^ (-sigma);
    up = rhs > u;
    hi(k(up)) = mid(up); lo(k(~up)) = mid(~up);
    cc(k) = mid;
    gap = abs(u - rhs);
    done = gap < 1e-6;
    res(k) = gap .* ~done;
    open(k(done)) = false;
  end
  c(active) = cc; resid(active) = res;
end
