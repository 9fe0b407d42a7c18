"""Least-squares helpers of the data-set generators (standard-library Python).

Linear fits run on a Householder QR of the column-scaled design matrix, so the
nearly dependent bases of the published correlation forms lose nothing to
normal equations. `minimax` turns a linear fit into a near-minimax one by
Lawson's reweighting: the largest deviation, not the mean square, is what a
correlation's report states and what its users meet.
"""
import math


def lstsq(rows, y, weights=None):
    """Coefficients c minimising sum (w_i (rows_i . c - y_i))^2."""
    m, n = len(rows), len(rows[0])
    if m < n:
        raise ValueError("fewer points than coefficients")
    w = weights or [1.0] * m
    a = [[w[i] * v for v in rows[i]] + [w[i] * y[i]] for i in range(m)]
    scale = [max(abs(a[i][k]) for i in range(m)) or 1.0 for k in range(n)]
    for row in a:
        for k in range(n):
            row[k] /= scale[k]
    for k in range(n):
        norm = math.sqrt(sum(a[i][k] ** 2 for i in range(k, m)))
        if norm == 0.0:
            continue
        alpha = -norm if a[k][k] >= 0 else norm
        v = [0.0] * m
        v[k] = a[k][k] - alpha
        for i in range(k + 1, m):
            v[i] = a[i][k]
        vv = sum(vi * vi for vi in v[k:])
        if vv == 0.0:
            continue
        for c in range(k, n + 1):
            s = sum(v[i] * a[i][c] for i in range(k, m)) * 2.0 / vv
            if s:
                for i in range(k, m):
                    a[i][c] -= s * v[i]
    x = [0.0] * n
    for k in range(n - 1, -1, -1):
        s = a[k][n] - sum(a[k][c] * x[c] for c in range(k + 1, n))
        x[k] = s / a[k][k] if a[k][k] else 0.0
    return [x[k] / scale[k] for k in range(n)]


def evaluate(rows, c):
    return [sum(ci * xi for ci, xi in zip(c, row)) for row in rows]


def minimax(rows, y, weights=None, iterations=40):
    """Lawson's iteratively reweighted fit: returns (coefficients, largest
    weighted deviation), keeping the best iterate."""
    m = len(rows)
    w = weights or [1.0] * m
    lawson = [1.0 / m] * m
    best, best_error = None, float("inf")
    for _ in range(iterations):
        c = lstsq(rows, y, [w[i] * math.sqrt(lawson[i]) for i in range(m)])
        r = [abs(w[i] * (f - yi)) for i, (f, yi) in enumerate(zip(evaluate(rows, c), y))]
        error = max(r)
        if error < best_error:
            best, best_error = c, error
        total = sum(lawson[i] * r[i] for i in range(m))
        if total == 0.0:
            break
        lawson = [lawson[i] * r[i] / total for i in range(m)]
        lawson = [max(v, 1e-12 / m) for v in lawson]
    return best, best_error


def golden_section(f, lo, hi, tolerance=1e-6, iterations=200):
    """Minimum of a unimodal function of one variable on [lo, hi]."""
    g = (math.sqrt(5.0) - 1.0) / 2.0
    a, b = lo, hi
    c, d = b - g * (b - a), a + g * (b - a)
    fc, fd = f(c), f(d)
    for _ in range(iterations):
        if abs(b - a) <= tolerance * (abs(a) + abs(b) + 1e-30):
            break
        if fc < fd:
            b, d, fd = d, c, fc
            c = b - g * (b - a)
            fc = f(c)
        else:
            a, c, fc = c, d, fd
            d = a + g * (b - a)
            fd = f(d)
    return (c, fc) if fc < fd else (d, fd)


def grid(lo, hi, n):
    return [lo + (hi - lo) * k / (n - 1) for k in range(n)]
