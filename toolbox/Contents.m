% RINGTOOLS  Consumption and saving with a repeating income profile.
% Version 0.1.0
%
% Plans over a repeating income profile
%   ringpath    - Borrowing-limited optimal asset and consumption path, and its start period.
%   ringsmooth  - Constant-consumption asset path, zero where the profile's present value peaks.
%
% A population of agents on an asset grid
%   focbisect   - Consumption solving the Euler equation by bisection, per agent.
%   gridbracket - Grid interval and linear interpolation weight for query points.
%
% Setting up
%   build_toolbox - Compile the MEX files with this host's own compiler.
