"""ringtools for Python: the four compiled functions of the ringtools toolbox
for NumPy arrays, giving the same bits as the MATLAB and Octave MEX files.

- ``ringpath(Y, R, beta, sigma)``: borrowing-limited consumption plan over one
  pass of a repeating income profile;
- ``ringsmooth(Y, R)``: constant-consumption asset paths for endlessly
  repeated income profiles;
- ``focbisect(lo, hi, held, Cnext, grid, state, P, cash, beta=, r=, sigma=)``:
  consumption from the Euler equation by bisection, for a population;
- ``gridbracket(x, grid)``: grid interval and linear interpolation weight
  for query points.

Conventions: profiles run along axis 0 (``Y[i, j]`` is period ``i`` of
profile ``j``); every index a function returns is 0-based (MATLAB's are
1-based); ``threads=1`` runs on the calling thread, ``threads=0`` on one
per CPU this process may use (its affinity mask within its cgroup's CPU
quota on Linux, as taskset or a Dask worker sets it; a count above those CPUs
is one per CPU), and every thread count
gives the same bits. Arguments are read as float64 (lists, integers up to
2**53 in magnitude, float16/32, booleans in arrays); a float64 array already
in the order a function reads is not copied. A refused call raises a
``ringtools.Error`` (a ``TypeError``, ``ValueError`` or ``MemoryError``)
whose ``identifier`` is the MEX file's (``"ringpath:size"``) and whose
message speaks Python: arguments by name, shapes as NumPy writes them.
Masked arrays (:class:`numpy.ma.MaskedArray`) are refused, also inside
lists (their mask would be lost: pass ``a.filled(np.nan)`` or ``a.data``),
as are sequences that are not an array of one shape. ``ringpath`` and
``ringsmooth`` take ``axis=-1`` for profiles along the last axis (one
profile a row, as pandas and xarray lay out households by weeks).
"""
from . import _core
from ._errors import (ClassError, CountError, Error, GrossRateWarning, InvalidValueError, NoStartWarning,
                      OutOfMemoryError, PatientWarning, RingtoolsWarning, RowVectorWarning, SizeError)

__all__ = [
    "ringpath", "ringsmooth", "focbisect", "gridbracket",
    "Error", "ClassError", "SizeError", "InvalidValueError", "CountError", "OutOfMemoryError",
    "RingtoolsWarning", "NoStartWarning", "RowVectorWarning", "PatientWarning", "GrossRateWarning",
]
__version__ = "0.1.0"


def ringpath(Y, R, beta, sigma, *, axis=0, threads=1):
    r"""Borrowing-limited consumption plan over one pass of a repeating income profile.

    ``A, C, k = ringpath(Y, R, beta, sigma, axis=0, threads=1)``

    A household receives an income profile that repeats every n periods, earns
    the gross interest factor R on its assets, discounts with beta, has
    marginal utility :math:`c^{-\sigma}` and may not hold negative assets at
    the end of a period. For each profile ringpath finds the start period
    from which the household, entering it with zero assets and following the
    borrowing-limited optimal plan once around the profile, ends the pass with
    (almost) no assets, and returns that plan.

    Parameters
    ----------
    Y : array_like, shape (n,) or (n, p), n >= 1
        One income profile, or p profiles along axis 0: ``Y[i, j]`` is period
        i of profile j. At most two dimensions (MATLAB reads a Y of more as
        ``Y(:,:)``; here stack the profiles along axis 1 instead). Any
        memory order (a C-ordered array is copied once to column order).
    axis : int, keyword only
        The axis of Y that holds the periods: 0 (default), or 1 (-1) for a
        Y of shape (p, n), one profile a row, as pandas and xarray usually
        lay out (households, weeks). A C-ordered (p, n) float64 array is then
        read without a copy, and A and C come back as (p, n+1) and (p, n).
    R, beta, sigma : float
        Gross interest factor, discount factor and curvature of marginal
        utility: each a number, or an array of exactly one element (not a
        bool).
    threads : int, keyword only
        Threads over the profiles: 1 (default) the calling thread, 0 one per
        core, an integer >= 0 (not a bool). The results are the same to the
        bit for every value.

    Returns
    -------
    A : ndarray of float64, shape (n+1,) or (n+1, p)
        Assets at the start of each period of the pass, in pass order: row i
        belongs to period ``(k + i) % n`` of the profile; ``A[0] = 0`` and
        ``A[n]`` are the assets left after the last period.
    C : ndarray of float64, shape (n,) or (n, p)
        Consumption in each period of the pass, in pass order.
    k : int, or ndarray of int64 of shape (p,)
        The 0-based start period of the pass (the period of row 0 of A and C);
        a Python int for a 1-D Y. MATLAB's k is this plus 1.

    Notes
    -----
    - Along each pass ``A[i+1] = R*A[i] + Y[(k+i) % n] - C[i]``.
    - Consumption grows by :math:`G = (\beta R)^{1/\sigma}` per period
      within each segment of the plan; a segment is the longest horizon over
      which the unconstrained plan keeps assets non-negative (tested before
      its last period only). Discounted income is counted at most 700
      periods ahead.
    - A pass is accepted when ``A[n] < 1e-6`` and ``A[n]`` is not below
      ``-1e-9 * max(abs(Y[:, j]))``: a slightly negative end, within rounding
      at the scale of the income, is accepted; a larger debt is not. The search starts (n mod 10) periods before the peak of the
      one-turn present value (searched with R floored at 1.0001) and then
      moves forward one period at a time.
    - If no start of a profile is accepted, a ``ringtools.NoStartWarning``
      (identifier ``ringpath:noStart``) names that profile, and its columns
      hold the pass of the start tried last (k is the period before the
      first start). Other profiles are not affected. NaN income or a NaN R
      end this way. The first 10 such profiles get a warning each, the rest
      one warning together with their number; they are exactly the columns
      ``np.flatnonzero(~(A[-1] < 1e-6) | (A[-1] < -1e-9 * np.abs(Y).max(axis=0)))``
      (with ``axis=-1``: ``A[:, -1]`` and ``np.abs(Y).max(axis=1)``).
      (MATLAB's text is ``k = T!!!``.)
    - Cost: an accepted profile costs about n**2 operations. A profile
      without an accepted start tries all n starts, each pass at least n
      periods, so it costs about n**2 with a larger constant: at n = 2000
      one inf income about 10 times an accepted profile's time, flat or
      seasonal income with one huge income 30 to 65 times, growing as about
      n**1.5 to n**2 up to n = 8000. A NaN income costs one pass. Rings of
      up to 24 periods run every plan in full: at most about n**4/2 steps
      a profile, under a millisecond (1 to 10 microseconds in the families
      measured).
    - With beta*R > 1 the household is so patient that it would save
      without bound: no plan repeats each pass of the ring, and the pass
      returned, the best plan that ends each pass with no assets, breaks the
      Euler condition where the ring wraps (``C[0] < G*C[-1]``). The call
      then gives a ``ringtools.PatientWarning`` (``ringpath:patient``), once,
      and returns that pass all the same; at beta*R = 1 exactly it does not.
    - Units and limits: the 1e-6 threshold and the no-borrowing rule are
      absolute, so measure income so that its mean is about 1 (divide Y by
      its mean and scale A and C back). Income values are counted at most
      700 periods ahead: a segment longer than 700 periods stays feasible
      but is no longer optimal.
    - When G equals R exactly (beta = 1 with sigma = 1, or beta = 1 with
      R = 1) the household spends its wealth evenly over each segment's
      periods, so the plan stays finite.
    - A Y of shape (1, p), p > 1, is p one-period profiles and gives a
      ``ringtools.RowVectorWarning`` (``ringpath:rowVector``); give one
      profile as a 1-D array. Y of shape (n, 0) gives shapes (n+1, 0),
      (n, 0) and (0,).

    Raises
    ------
    ClassError (TypeError), identifier ``ringpath:class``
        An argument is complex, an object or string array, a masked array,
        or otherwise not convertible to float64 exactly; R, beta or sigma is
        a bool; threads or axis is not an integer.
    SizeError (ValueError), ``ringpath:size``
        R, beta or sigma has other than one element; Y has more than two
        dimensions, or profiles but no periods, or is ragged.
    InvalidValueError (ValueError), ``ringpath:value``
        An argument holds integers beyond 2**53 in magnitude (float64 would
        round them); threads is negative; axis is not an axis of Y.
    OutOfMemoryError (MemoryError), ``ringpath:outOfMemory``
        The results or the call's scratch could not be allocated.

    See Also
    --------
    ringsmooth : the constant-consumption path of the same profiles.
    ringtools.dask.ringpath : the same over dask arrays, block by block.

    Examples
    --------
    >>> import ringtools
    >>> A, C, k = ringtools.ringpath([0, 0, 0, 5, 0, 0], 1.05, 0.9, 2)
    >>> k                      # the pass starts at the income (MATLAB: 4)
    3
    >>> A.round(4)
    array([0.    , 3.9983, 3.2244, 2.439 , 1.6407, 0.8282, 0.    ])
    >>> C[1] / C[0] == (0.9 * 1.05) ** 0.5
    True
    """
    return _core.ringpath(Y, R, beta, sigma, threads, axis, True)


def ringsmooth(Y, R, *, axis=0, threads=1):
    """Constant-consumption asset paths for endlessly repeated income profiles.

    ``A, k, v = ringsmooth(Y, R, axis=0, threads=1)``

    Each profile of Y is an income profile of n periods that repeats forever
    (the period after the last is the first again). With gross interest factor
    R a household keeps consumption constant at the level the profile supports
    forever, holding zero assets at the period from which the profile's
    present value is largest. For each profile ringsmooth returns that period
    k, that value v, and the asset path A that goes with it.

    Parameters
    ----------
    Y : array_like, shape (n,) or (n, p), n >= 1
        One income profile, or p profiles along axis 0 (``Y[i, j]`` is period
        i of profile j); any memory order; at most two dimensions, as in
        ``ringpath``.
    axis : int, keyword only
        The axis of Y that holds the periods: 0 (default) or 1 (-1), as in
        ``ringpath``; with 1, A has Y's shape (p, n).
    R : float
        Gross interest factor, a finite R > 1: a number, or an array of
        exactly one element.
    threads : int, keyword only
        1 (default) the calling thread, 0 one per CPU the process may use
        (its affinity mask and CPU quota), any integer >= 0;
        the same bits for every value.

    Returns
    -------
    A : ndarray of float64, shape (n,) or (n, p)
        Assets at the START of period i, in profile order (not rotated);
        ``A[k] = 0``. Assets follow ``A[next] = R*A[i] + Y[i] - c`` with c the
        constant consumption.
    k : int, or ndarray of int64 of shape (p,)
        The 0-based first period whose perpetual value
        ``V(i) = Y[i] + Y[i+1]/R + Y[i+2]/R**2 + ...`` (round the ring) is
        largest; 0 when no value exceeds 0. MATLAB's k is this plus 1.
    v : float, or ndarray of float64 of shape (p,)
        That largest value V(k); 0 when no value exceeds 0.

    Notes
    -----
    - For n <= 1000 and v > 0 the path is ``R*A[i] = V(k) - V(i)``: assets
      hold what the income ahead is worth less than at the peak, so none is
      negative and the path would come back to 0 at k after a full turn.
    - Sums of the income ahead stop after 1000 periods but are still divided
      by 1 - R**-n: beyond 1000 periods values are approximations and the
      path need not close. The peak search updates the value period by period
      and starts afresh every 100 periods; consumption is recomputed every 80
      periods, counted from k.
    - When no value exceeds 0 (no positive income, say) the path is still
      built from period 0, with negative consumption and negative assets.
    - Income is not checked: NaN or Inf runs through the arithmetic as it is.
    - Y of shape (n, 0) gives shapes (n, 0), (0,), (0,); a Y of shape (1, p),
      p > 1, gives a ``ringtools.RowVectorWarning`` (``ringsmooth:rowVector``).

    Raises
    ------
    ClassError (TypeError), ``ringsmooth:class``
        Y or R does not convert to float64 exactly (complex, object, str,
        masked), or R is a bool; threads or axis is not an integer.
    SizeError (ValueError), ``ringsmooth:size``
        R has other than one element; Y has more than two dimensions, or
        profiles but no periods, or is ragged.
    InvalidValueError (ValueError), ``ringsmooth:value``
        R is not a finite number above 1 (at R = 1 the repeated profile has no
        finite value; below 1 none that means anything); integers beyond
        2**53 in magnitude; threads is negative; axis is not an axis of Y.
    OutOfMemoryError (MemoryError), ``ringsmooth:outOfMemory``
        The results or the call's scratch could not be allocated.

    See Also
    --------
    ringpath : the borrowing-limited plan of the same profiles.
    ringtools.dask.ringsmooth : the same over dask arrays, block by block.

    Examples
    --------
    >>> import ringtools
    >>> A, k, v = ringtools.ringsmooth([[0, 3], [0, 0], [4, 0], [0, 1]], 1.05)
    >>> k                      # MATLAB: [3 1]
    array([2, 0])
    >>> v.round(2)
    array([22.56, 21.79])
    >>> A.round(2)
    array([[2.  , 0.  ],
           [1.02, 1.96],
           [0.  , 1.02],
           [2.93, 0.04]])
    """
    return _core.ringsmooth(Y, R, threads, axis, True)



def focbisect(lo, hi, held, Cnext, grid, state, P, cash, *, beta, r, sigma, threads=1):
    r"""Consumption from the Euler equation by bisection, for a population of agents.

    ``c, resid = focbisect(lo, hi, held, Cnext, grid, state, P, cash, beta=, r=, sigma=, threads=1)``

    For each agent i not held at the borrowing limit, finds by bisection in
    ``[lo[i], hi[i]]`` the consumption c that meets the first-order condition

    .. math::

        c^{-\sigma} = \beta (1+r) \sum_j P_{s j} \, C^{\mathrm{next}}_j(\mathit{cash}_i - c)^{-\sigma}

    where ``s = state[i]`` and :math:`C^{\mathrm{next}}_j(x)` is next-period
    consumption in state j at assets x, interpolated linearly on grid from
    ``Cnext[j]``. An agent flagged as held consumes all of its cash on hand.

    Parameters
    ----------
    lo, hi : array_like, N elements
        Lower and upper ends of the consumption brackets. N is the number of
        elements of lo; every per-agent argument is read in C order.
    held : array_like, N elements
        Held at the borrowing limit where the element is > 0: booleans, or
        any real numbers (0, negative values and NaN are not held).
    Cnext : array_like, shape (ns, m)
        Next-period consumption: ``Cnext[j, l]`` for income state j at grid
        point l; exactly two dimensions. ns >= 1 is ``P.shape[0]`` (or, for
        a P that is not square, ``Cnext.shape[0]``) and m >= 2 is
        ``grid.size`` (MATLAB's par(1) and par(2)); a Cnext of shape (m, ns)
        is refused as transposed.
    grid : array_like, m elements
        Asset grid points in increasing order (an unordered grid is searched
        point by point).
    state : array_like of int, N elements
        Income states, **0-based**: 0 .. ns-1 (read only for agents not held).
        Floats are truncated toward zero (1.7 is state 1; -0.5 is refused).
    P : array_like, shape (ns, ns)
        Transition matrix: ``P[s, j]`` from state s to state j.
    cash : array_like, N elements
        Cash on hand.
    beta, r, sigma : float, keyword only
        Discount factor, net interest rate and curvature of marginal utility
        (MATLAB's par(3), par(4), par(5)): each a number, or an array of
        exactly one element (not a bool).
    threads : int, keyword only
        1 (default) the calling thread, 0 one per CPU the process may use
        (its affinity mask and CPU quota), any integer >= 0;
        the same bits for every value.

    Returns
    -------
    c : ndarray of float64, shape (N,)
        Consumption of each agent.
    resid : ndarray of float64, shape (N,)
        0 when the bisection converged (``|imbalance| < 1e-6``); otherwise the
        imbalance :math:`|c^{-\sigma} - \text{right-hand side}|` left after 100
        bisections (NaN when NaN entered it); -1 for a held agent.

    Notes
    -----
    - The MATLAB call
      ``focbisect(lo, hi, held, Cnext, grid, state + 1, P, cash, [ns m beta r sigma])``
      gives the same bits.
    - Each step takes the midpoint c = (lo + hi)/2; when the right-hand side
      exceeds :math:`c^{-\sigma}`, c is too high and hi moves to c, otherwise
      lo does.
      The result is the midpoint of the last step.
    - Assets x = cash - c on an inner grid point use the interval to its left
      with weight 0. Below ``grid[0]`` the values at ``grid[0]`` are used,
      above ``grid[m-1]`` those at ``grid[m-1]``: there is no extrapolation.
    - lo = hi returns lo (with its imbalance unless lo already meets the
      condition). A bracket without a root runs all 100 steps.
    - A held agent's lo, hi and state are not read. N = 0 gives empty results.
    - r is the net rate: r >= 1 (1.03 where 0.03 is meant, as toolkits that
      take the gross factor R = 1+r lead one to write) gives a
      ``ringtools.GrossRateWarning`` (``focbisect:grossRate``) that asks
      whether the gross factor was given; the results are those of the r
      given.

    Raises
    ------
    ClassError (TypeError), ``focbisect:class``
        An argument does not convert to float64 exactly (complex, object,
        str, masked), or beta, r or sigma is not a real number (or is a
        bool); threads is not an integer.
    SizeError (ValueError), ``focbisect:size``
        hi, held, state or cash does not have N elements; Cnext is not of
        shape (ns, m) (the message says when it is transposed); P is not
        (ns, ns); beta, r or sigma has other than one element.
    InvalidValueError (ValueError), ``focbisect:value``
        ns < 1 or m < 2; the state of an agent not held is outside
        0 .. ns-1 (the message names the 0-based agent); integers beyond
        2**53 in magnitude; threads is negative.
    OutOfMemoryError (MemoryError), ``focbisect:outOfMemory``
        The results or the call's copies of held and state could not be
        allocated.

    See Also
    --------
    gridbracket : reads a policy at assets off the grid.
    ringtools.dask.focbisect : the same over dask arrays of agents.

    Examples
    --------
    >>> import numpy as np, ringtools
    >>> grid = np.arange(0, 2.5, 0.5)
    >>> Cnext = np.array([0.5 + 0.4 * grid, 0.7 + 0.4 * grid])
    >>> P = [[0.9, 0.1], [0.2, 0.8]]
    >>> c, resid = ringtools.focbisect([0.01] * 3, [1, 1, 5], [False] * 3, Cnext, grid, [0, 1, 1], P,
    ...                                [1, 1, 5], beta=0.95, r=0.04, sigma=2)
    >>> c.tolist()
    [0.6555653953552247, 0.749089775085449, 1.4614327287673947]
    >>> resid
    array([0., 0., 0.])
    """
    return _core.focbisect(lo, hi, held, Cnext, grid, state, P, cash, beta, r, sigma, threads, True)


def gridbracket(x, grid, *, threads=1):
    r"""Grid interval and linear interpolation weight for query points.

    ``idx, w = gridbracket(x, grid, threads=1)``

    For each query point ``x[i]`` returns ``idx[i]``, the 0-based index of
    the left end of the grid interval that ``x[i]`` falls into, and ``w[i]``,
    the weight linear interpolation gives that left point, so that

    .. math::

        f(x_i) \approx w_i \, f(\mathit{grid}_{\mathit{idx}_i}) + (1 - w_i) \, f(\mathit{grid}_{\mathit{idx}_i + 1})

    Parameters
    ----------
    x : array_like, any shape
        Query points (read in C order).
    grid : array_like
        m >= 2 grid points in increasing order (the order is not checked); of
        an array of more than one dimension, its elements in C order.
    threads : int, keyword only
        1 (default) the calling thread, 0 one per CPU the process may use
        (its affinity mask and CPU quota), any integer >= 0;
        the same bits for every value.

    Returns
    -------
    idx : ndarray of int64 of x's shape (a Python int for a scalar x)
        Left grid index, 0 .. m-2. MATLAB's idx is this plus 1.
    w : ndarray of float64 of x's shape (a Python float for a scalar x)
        1 at the left point, 0 at the right point; NOT clamped.

    Notes
    -----
    - idx is the left end of the first grid point strictly greater than x: a
      query equal to an inner grid point starts the interval to its right
      (w = 1); a query equal to the last grid point has idx = m-2, w = 0.
    - Below ``grid[0]`` the first interval is used and w > 1; above
      ``grid[m-1]`` the last interval is used and w < 0 (linear
      extrapolation). -inf gives w = inf, +inf gives w = -inf.
    - A NaN query gives idx = m-2 and w = NaN. On a grid that is not
      increasing the first point in storage order greater than x decides;
      NaN grid points are passed over. An interval of zero width gives an
      infinite or NaN weight.
    - An empty x gives empty results of its shape (grid is then not read).

    Raises
    ------
    ClassError (TypeError), ``gridbracket:class``
        x or grid does not convert to float64 exactly (complex, object, str,
        masked); threads is not an integer.
    SizeError (ValueError), ``gridbracket:size``
        grid has fewer than 2 points while there are query points; x or grid
        is ragged.
    InvalidValueError (ValueError), ``gridbracket:value``
        Integers beyond 2**53 in magnitude; threads is negative.
    OutOfMemoryError (MemoryError), ``gridbracket:outOfMemory``
        The results could not be allocated.

    See Also
    --------
    numpy.searchsorted : the index alone (``idx = np.searchsorted(grid, x, side="right") - 1``, then clipped to
        0 .. m-2).
    numpy.interp : interpolation that clamps at the ends instead of extrapolating.
    ringtools.dask.gridbracket : the same over dask arrays.

    Examples
    --------
    >>> import ringtools
    >>> idx, w = ringtools.gridbracket([0.5, 1.5, 3], [1, 2, 3])
    >>> idx                    # MATLAB: [1 1 2]
    array([0, 0, 1])
    >>> w
    array([1.5, 0.5, 0. ])
    """
    return _core.gridbracket(x, grid, threads)
