function [C, iterations] = egm_policy(agrid, y, P, beta, r, sigma, tol, max_iterations)
% EGM_POLICY  Consumption policy of the income-fluctuation problem by the endogenous grid method.
%
%   [C, iterations] = egm_policy(agrid, y, P, beta, r, sigma, tol, max_iterations)
%
%   Plain m-code, no MEX file: the check on time iteration with focbisect in
%   income_fluctuation.m. A household enters a period with assets a >= 0 and
%   income state s, has cash on hand (1 + r)*a + y(s), consumes c and carries
%   a' = cash - c >= 0 into the next period, where the state is j with
%   probability P(s, j). C(s, l) is consumption in state s with assets
%   agrid(l) (an ns-by-m table). Each iteration starts from the assets
%   carried, a' = agrid(l): the Euler equation gives today's consumption
%   directly,
%       c = (beta*(1+r) * sum_j P(s, j) C(j, l)^(-sigma))^(-1/sigma),
%   and cash = c + a' gives the assets a it was chosen at (the endogenous
%   grid). The new policy is read back on agrid by linear interpolation
%   (extrapolated above the endogenous grid's top); below its first point the
%   household carries nothing and consumes its cash. Stops when no element of
%   C changes by tol or more.
%
%   See also INCOME_FLUCTUATION, FOCBISECT.

  R = 1 + r;
  ns = numel(y);
  y = y(:);
  C = R * agrid + y;                      % start: consume all cash
  for iterations = 1:max_iterations
    c_today = (beta * R * (P * C .^ (-sigma))) .^ (-1 / sigma);
    a_today = (c_today + agrid - y) / R;  % assets at which a' = agrid(l) is chosen
    C_new = zeros(size(C));
    for s = 1:ns
      C_new(s, :) = interp1(a_today(s, :), c_today(s, :), agrid, 'linear', 'extrap');
      limited = agrid < a_today(s, 1);    % would borrow: carry nothing
      C_new(s, limited) = R * agrid(limited) + y(s);
    end
    change = max(abs(C_new(:) - C(:)));
    C = C_new;
    if change < tol
      return;
    end
  end
end

%!test
%! % Off the borrowing limit the policy solves the Euler equation, to the
%! % accuracy of the interpolation; where the household carries nothing it
%! % would rather borrow; it carries nothing negative.
%! agrid = 20 * linspace (0, 1, 200) .^ 2;
%! y = [0.6 1.4];
%! P = [0.9 0.1; 0.1 0.9];
%! beta = 0.95; r = 0.03; sigma = 2; R = 1 + r;
%! [C, iterations] = egm_policy (agrid, y, P, beta, r, sigma, 1e-10, 5000);
%! assert (iterations < 5000);
%! carried = R * agrid + y(:) - C;
%! assert (all (carried(:) >= -1e-12));
%! rhs = zeros (size (C));
%! for s = 1:2
%!   next = interp1 (agrid, C', carried(s, :)', 'linear', 'extrap');   % C_j(a'), one column per j
%!   rhs(s, :) = (beta * R * (next .^ -sigma) * P(s, :)')';
%! end
%! inner = carried > 1e-9;
%! lhs = C .^ -sigma;
%! assert (nnz (inner) > 300 && nnz (! inner) > 0);
%! assert (max (abs (lhs(inner) ./ rhs(inner) - 1)) < 1e-4);
%! assert (all (lhs(! inner) >= rhs(! inner) * (1 - 1e-9)));
