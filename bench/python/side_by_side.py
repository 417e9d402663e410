"""ringtools against what a Python user writes instead, side by side in one run.

    python3 bench/python/side_by_side.py [--quick]

For each function and size: the module (one thread), the straightforward
loops compiled with numba's @njit (timed after a warm-up call), and, where
NumPy offers one, the vectorised alternative (np.searchsorted plus weights for
gridbracket; a bisection over all agents at once for focbisect). Each figure
is the best of several runs, in milliseconds; the ratios are the alternative's
time over the module's. The last column says whether the alternative gave the
module's bits (numba's loops are the reference implementations' steps; the
vectorised code is not, so it is compared to a tolerance only).

Needs Debian's python3-numba; without it the numba columns are left out.
"""
import argparse
import platform
import sys
import time

import numpy as np

import ringtools

try:
    import numba
    njit = numba.njit(cache=False)
except ImportError:  # the module and NumPy only
    numba = None
    njit = None


def best_of(f, repeat, *args):
    """The best of `repeat` runs of f(*args), in ms; a short call is run in batches of at least 20 ms."""
    f(*args)  # warm-up (numba compiles here)
    batch = 1
    while True:
        t = time.perf_counter()
        for _ in range(batch):
            f(*args)
        if time.perf_counter() - t >= 0.02:
            break
        batch *= 4
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        for _ in range(batch):
            f(*args)
        times.append((time.perf_counter() - t) / batch)
    return min(times) * 1e3


# ---------------------------------------------------------------------------
# The straightforward loops, as tests/<plugin>/reference.hpp writes them.

def gridbracket_loops(x, grid):
    m = grid.size
    idx = np.empty(x.size, np.int64)
    w = np.empty(x.size)
    for i in range(x.size):
        xi = x[i]
        k = 0
        while k < m and not grid[k] > xi:
            k += 1
        if k == 0:
            k = 1
        elif k == m:
            k = m - 1
        idx[i] = k - 1
        w[i] = 1 - (xi - grid[k - 1]) / (grid[k] - grid[k - 1])
    return idx, w


def focbisect_loops(lo, hi, held, Cnext, grid, state, P, cash, bR, sigma):
    ns, m = Cnext.shape
    N = lo.size
    c_out = np.empty(N)
    resid = np.empty(N)
    for i in range(N):
        if held[i]:
            c_out[i] = cash[i]
            resid[i] = -1.0
            continue
        s = state[i]
        a, b = lo[i], hi[i]
        done = 0
        iteration = 1
        c = u = rhs = 0.0
        while done == 0 and iteration <= 100:
            c = 0.5 * (a + b)
            x = cash[i] - c
            l = 0
            while l < m - 2 and grid[l + 1] < x:
                l += 1
            w = 1 - (x - grid[l]) / (grid[l + 1] - grid[l])
            if 0 > w:
                w = 0.0
            elif 1 < w:
                w = 1.0
            rhs = 0.0
            for j in range(ns):
                cn = w * Cnext[j, l] + (1 - w) * Cnext[j, l + 1]
                rhs = rhs + (bR * cn ** -sigma) * P[s, j]
            u = c ** -sigma
            if rhs > u:
                b = c
            else:
                a = c
            if 1e-6 > abs(u - rhs):
                done = 1
            iteration += 1
        c_out[i] = c
        resid[i] = (1 - done) * abs(u - rhs)
    return c_out, resid


def ringsmooth_loops(Y, R):
    n, p = Y.shape
    W = np.empty(n)
    W[0] = 1.0
    for i in range(1, n):
        W[i] = W[i - 1] / R
    A = np.zeros((n, p))
    K = np.zeros(p, np.int64)
    V = np.zeros(p)
    T = n if n < 1000 else 1000
    for j in range(p):
        X = Y[:, j]
        best, k, v = 0.0, 0, 0.0
        for i in range(n):
            if i % 100 == 0:
                acc, q = 0.0, i
                for t in range(T):
                    acc = acc + W[t] * X[q]
                    q = q + 1 if q + 1 < n else 0
                v = acc / (1 - W[n - 1] / R)
            else:
                v = R * (v - X[i - 1])
            if best < v:
                best, k = v, i
        A[k, j] = 0.0
        a = 0 if k + 1 == n else k + 1
        z = (1 - 1 / R) * R
        d = 0.0
        for i in range(n - 1):
            q = n - 1 if a == 0 else a - 1
            if i % 80 == 0:
                acc, r = 0.0, q
                for t in range(T):
                    acc = acc + W[t] * X[r]
                    r = r + 1 if r + 1 < n else 0
                d = (1 - 1 / R) * (acc / (1 - W[n - 1] / R)) + z * A[q, j]
            A[a, j] = R * A[q, j] + X[q] - d
            a = a + 1 if a + 1 < n else 0
        K[j], V[j] = k, best
    return A, K, V


def _ring_sum(n, L, X, W, s):
    T = L if L < 700 else 700
    acc, q = 0.0, s
    for i in range(T):
        acc = acc + W[i] * X[q]
        q = q + 1 if q + 1 < n else 0
    return acc


def _segment(n, L, X, b, W, R, G, A, C):
    q = b
    for i in range(L):
        if i % 50 == 0:
            ratio = G / R
            e = ratio ** float(L - i)
            f = 1.0 / float(L - i) if ratio == 1 else (1 - ratio) / (1 - e)
            C[i] = f * (R * A[i] + _ring_sum(n, L - i, X, W, q))
        else:
            C[i] = C[i - 1] * G
        A[i + 1] = R * A[i] + X[q] - C[i]
        if i + 1 < L and A[i + 1] < 0:
            return 1
        q = (q + 1) % n
    return 0


def _pass(n, X, k, W, R, G, Aout, Cout, Atmp, Ctmp):
    Aout[0] = 0.0
    t, pos = 0, k
    while t < n:
        Atmp[0] = Aout[t]
        L = n
        while _segment(n, L, X, pos, W, R, G, Atmp, Ctmp) != 0:
            L -= 1
        i = 0
        while i < L and t + i < n:
            Aout[t + i] = Atmp[i]
            Cout[t + i] = Ctmp[i]
            i += 1
        Aout[t + i] = Atmp[i]
        t += L
        pos = (pos + L) % n


def ringpath_loops(Y, R, beta, sigma):
    n, p = Y.shape
    W = np.empty(n)
    W[0] = 1.0
    for i in range(1, n):
        W[i] = W[i - 1] / R
    G = (beta * R) ** (1 / sigma)
    rate = 1.0001 if 1.0001 > R else R
    A = np.zeros((n + 1, p))
    C = np.zeros((n, p))
    K = np.zeros(p, np.int64)
    Ap, Cp, At, Ct = np.zeros(n + 1), np.zeros(n), np.zeros(n + 1), np.zeros(n)
    for j in range(p):
        X = Y[:, j].copy()
        a = rate ** float(1 - n)
        best, peak, v = 0.0, 0, 0.0
        for i in range(n):
            v = _ring_sum(n, n, X, W, i) if i % 70 == 0 else rate * (v - X[i - 1]) + a * X[i - 1]
            if best < v:
                best, peak = v, i
        scale = 0.0
        for i in range(n):
            s_ = abs(X[i])
            if s_ > scale or s_ != s_:
                scale = s_
        s = (n + peak - n % 10) % n
        found = False
        for t in range(n):
            _pass(n, X, s, W, R, G, Ap, Cp, At, Ct)
            if Ap[n] < 1e-6 and not Ap[n] < -1e-9 * scale:
                found = True
                break
            s = (s + 1) % n
        if not found:
            s = n - 1 if s == 0 else s - 1
        K[j] = s
        A[:, j] = Ap
        C[:, j] = Cp
    return A, C, K


# ---------------------------------------------------------------------------
# What NumPy offers instead.

def gridbracket_numpy(x, grid):
    idx = np.clip(np.searchsorted(grid, x, side="right") - 1, 0, grid.size - 2)
    left, right = grid[idx], grid[idx + 1]
    return idx, 1 - (x - left) / (right - left)


def focbisect_numpy(lo, hi, held, Cnext, grid, state, P, cash, bR, sigma):
    """The bisection over all agents at once: 100 steps, agents that converged keep their midpoint."""
    ns, m = Cnext.shape
    a, b = lo.copy(), hi.copy()
    c = 0.5 * (a + b)
    active = ~held
    u = rhs = np.zeros_like(c)
    Pstate = P[state]  # (N, ns)
    for _ in range(100):
        if not active.any():
            break
        c = np.where(active, 0.5 * (a + b), c)
        x = cash - c
        l = np.clip(np.searchsorted(grid, x, side="left") - 1, 0, m - 2)
        w = np.clip(1 - (x - grid[l]) / (grid[l + 1] - grid[l]), 0, 1)
        cn = w[:, None] * Cnext[:, l].T + (1 - w)[:, None] * Cnext[:, l + 1].T
        rhs_new = ((bR * cn ** -sigma) * Pstate).sum(axis=1)
        u_new = c ** -sigma
        u = np.where(active, u_new, u)
        rhs = np.where(active, rhs_new, rhs)
        b = np.where(active & (rhs > u), c, b)
        a = np.where(active & ~(rhs > u), c, a)
        active &= ~(np.abs(u - rhs) < 1e-6)
    resid = np.where(held, -1.0, np.where(active, np.abs(u - rhs), 0.0))
    return np.where(held, cash, c), resid


# ---------------------------------------------------------------------------

def seasonal(n, p, rng):
    Y = 3 * rng.random((n, p))
    Y[Y < 1] = 0
    return Y


def population(N, ns, m, rng):
    grid = np.cumsum(rng.random(m))
    Cnext = 0.3 + (0.2 + 0.1 * np.arange(1, ns + 1))[:, None] * np.sqrt(grid)[None, :]
    P = rng.random((ns, ns))
    P /= P.sum(axis=1, keepdims=True)
    cash = 0.2 + 15 * rng.random(N)
    return (np.full(N, 1e-3), cash, rng.random(N) < 0.1, Cnext, grid, rng.integers(0, ns, N), P, cash)


def same_bits(a, b):
    a, b = np.asarray(a, float), np.asarray(b, float)
    return a.shape == b.shape and bool(np.all((a.view(np.uint64) == b.view(np.uint64)) | (np.isnan(a) & np.isnan(b))))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="smaller sizes, fewer repeats")
    quick = parser.parse_args().quick
    rng = np.random.default_rng(1)
    compiled = {}
    if numba is not None:
        global _ring_sum, _segment, _pass
        _ring_sum, _segment, _pass = njit(_ring_sum), njit(_segment), njit(_pass)
        compiled = {name: njit(f) for name, f in [("gridbracket", gridbracket_loops), ("focbisect", focbisect_loops),
                                                   ("ringsmooth", ringsmooth_loops), ("ringpath", ringpath_loops)]}
    print(f"# {platform.machine()}, Python {sys.version.split()[0]}, NumPy {np.__version__}, "
          f"numba {numba.__version__ if numba else 'absent'}; one thread; best of several runs, ms")
    print(f"| function | size | module | numba loops | numba / module | NumPy | NumPy / module | numba bits |")
    print("|---|---|---|---|---|---|---|---|")

    def row(name, size, module_call, args, numpy_call=None, repeat=5):
        t_mod = best_of(module_call, repeat, *args)
        mod_result = module_call(*args)
        cells = [name, size, f"{t_mod:.4g}"]
        bits = ""
        if name in compiled:
            t_nb = best_of(compiled[name], repeat, *loops_args(name, args))
            nb_result = compiled[name](*loops_args(name, args))
            bits = "same" if all(same_bits(x, y) for x, y in zip(mod_result, nb_result)) else "differ"
            cells += [f"{t_nb:.4g}", f"{t_nb / t_mod:.3g}"]
        else:
            cells += ["", ""]
        if numpy_call is not None:
            t_np = best_of(numpy_call, repeat, *loops_args(name, args))
            cells += [f"{t_np:.4g}", f"{t_np / t_mod:.3g}"]
        else:
            cells += ["", ""]
        print("| " + " | ".join(cells + [bits]) + " |", flush=True)

    def loops_args(name, args):
        if name == "focbisect":
            lo, hi, held, Cnext, grid, state, P, cash, beta, r, sigma = args
            return lo, hi, held, Cnext, grid, state, P, cash, beta * (r + 1.0), sigma
        if name == "ringpath" or name == "ringsmooth":
            Y = args[0]
            return (Y.reshape(Y.shape[0], -1),) + tuple(args[1:])
        return args

    def foc(lo, hi, held, Cnext, grid, state, P, cash, beta, r, sigma):
        return ringtools.focbisect(lo, hi, held, Cnext, grid, state, P, cash, beta=beta, r=r, sigma=sigma)

    grid = np.linspace(0, 10, 100)
    for N in ([1, 10**3, 10**5] if quick else [1, 10**3, 10**5, 10**6]):
        x = 12 * rng.random(N) - 1
        row("gridbracket", f"N = {N}, m = 100", ringtools.gridbracket, (x, grid), gridbracket_numpy)
    for N, ns, m in ([(1, 2, 5), (10**4, 5, 50)] if quick else [(1, 2, 5), (10**4, 2, 10), (10**4, 5, 50),
                                                                  (10**5, 10, 100)]):
        agents = population(N, ns, m, rng)
        row("focbisect", f"N = {N}, ns = {ns}, m = {m}", foc, agents + (0.96, 0.03, 1.5), focbisect_numpy, 3)
    for n, p in ([(4, 1), (365, 100)] if quick else [(4, 1), (365, 100), (5000, 20)]):
        row("ringsmooth", f"n = {n}, p = {p}", ringtools.ringsmooth, (seasonal(n, p, rng), 1.05))
    for n, p in ([(4, 1), (365, 4)] if quick else [(4, 1), (100, 100), (365, 10), (2000, 1)]):
        row("ringpath", f"n = {n}, p = {p}", ringtools.ringpath, (seasonal(n, p, rng), 1.001, 0.985, 2.0),
            repeat=3)


if __name__ == "__main__":
    main()
