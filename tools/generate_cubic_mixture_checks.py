#!/usr/bin/env python3
"""Generates the check values of the cubic-mixture saturation tests:
tests/vlefluid/cubic/generated/cubic_mixture_checks.h.

    tools/generate_cubic_mixture_checks.py

Bubble and dew temperatures of carbon dioxide + nitrogen from the
Peng-Robinson equation (1976) with the van der Waals one-fluid mixing rule,
evaluated here from the printed constants alone: critical temperature and
pressure, acentric factor and molar mass of each component (the XTR data set's
values, listed below), R = 8.314 J/(mol K) and the binary interaction
parameter k_ij = -0.012. Standard-library Python only.

The solve is independent of the library's Newton iteration: at every
temperature of the range (1 K steps, from the highest down), the incipient
compositions whose carbon dioxide fugacity equals the feed's are all found by
a scan of the composition axis and bisection; on the branch farthest from the
feed (the vapour of a bubble point, the liquid of a dew point) the nitrogen
fugacity gap is followed, and each change of its sign is bisected in
temperature until both gaps vanish (|ln f_incipient - ln f_feed| < 1e-10).
A point counts only where the feed and the incipient phase are distinct
roots; where the equation has several, the highest temperature is listed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generated_output import write_atomically  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "vlefluid", "cubic", "generated", "cubic_mixture_checks.h")

R = 8.314
OMEGA_A = 0.45723552892138218
OMEGA_B = 0.077796073903888455
SQRT2 = math.sqrt(2.0)
# name, Tc (K), pc (Pa), acentric factor, M (kg/mol)
COMPONENTS = [
    ("CARBON_DIOXIDE", 304.1282, 7377300.0, 0.22394, 0.0440098),
    ("NITROGEN", 126.192, 3395800.0, 0.0372, 0.02801348),
]
KIJ = -0.012
# The temperatures searched: from the lowest triple point of the components
# (nitrogen, 63.151 K) to 1.2 times the highest critical temperature.
TLOW = 63.151
THIGH = 1.2 * 304.1282
PRESSURES = [5e5, 1e6, 2e6, 3e6, 4e6]
MASS_FRACTIONS = [0.97, 0.9]  # of carbon dioxide
# Published check points of the same equation and constants (dew, K).
CHECKS = [(2e6, 0.97, 251.97237), (4e6, 0.97, 275.712)]


def mole_fractions(xi):
    n = [w / c[4] for w, c in zip(xi, COMPONENTS)]
    s = sum(n)
    return [v / s for v in n]


def a_i(i, T):
    _, Tc, pc, om, _ = COMPONENTS[i]
    kappa = 0.37464 + 1.54226 * om - 0.26992 * om * om
    return OMEGA_A * R * R * Tc * Tc / pc * (1 + kappa * (1 - math.sqrt(T / Tc))) ** 2


def b_i(i):
    _, Tc, pc, _, _ = COMPONENTS[i]
    return OMEGA_B * R * Tc / pc


def k(i, j):
    return 0.0 if i == j else KIJ


def z_roots(A, B):
    """Real roots above B of Z^3 - (1 - B) Z^2 + (A - 3B^2 - 2B) Z - (AB - B^2 - B^3),
    in closed form (Cardano, or the trigonometric form for three roots), each
    polished by Newton steps on the cubic itself."""
    c2, c1, c0 = -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)
    f = lambda z: ((z + c2) * z + c1) * z + c0
    df = lambda z: (3 * z + 2 * c2) * z + c1
    P = c1 - c2 * c2 / 3
    Q = 2 * c2 ** 3 / 27 - c2 * c1 / 3 + c0
    D = Q * Q / 4 + P ** 3 / 27
    if D > 0:
        u = -Q / 2 + math.sqrt(D)
        v = -Q / 2 - math.sqrt(D)
        roots = [math.copysign(abs(u) ** (1 / 3), u) + math.copysign(abs(v) ** (1 / 3), v) - c2 / 3]
    else:
        r = 2 * math.sqrt(-P / 3)
        phi = math.acos(max(-1.0, min(1.0, 3 * Q / (P * r))))
        roots = [r * math.cos((phi - 2 * math.pi * k) / 3) - c2 / 3 for k in range(3)]
    out = []
    for z in roots:
        for _ in range(3):
            d = df(z)
            if d == 0:
                break
            z -= f(z) / d
        if z > B:
            out.append(z)
    return sorted(out)


def ln_phi(x, T, p, liquid):
    n = len(x)
    a = [a_i(i, T) for i in range(n)]
    aij = [[math.sqrt(a[i] * a[j]) * (1 - k(i, j)) for j in range(n)] for i in range(n)]
    am = sum(x[i] * x[j] * aij[i][j] for i in range(n) for j in range(n))
    bm = sum(x[i] * b_i(i) for i in range(n))
    A = am * p / (R * T) ** 2
    B = bm * p / (R * T)
    roots = z_roots(A, B)
    Z = roots[0] if liquid else roots[-1]
    out = []
    for i in range(n):
        s = sum(x[j] * aij[i][j] for j in range(n))
        out.append(b_i(i) / bm * (Z - 1) - math.log(Z - B)
                   - A / (2 * SQRT2 * B) * (2 * s / am - b_i(i) / bm)
                   * math.log((Z + (1 + SQRT2) * B) / (Z + (1 - SQRT2) * B)))
    return out, Z, len(roots)


def residuals(T, w1, z, p, feed_liquid):
    """ln f of the incipient phase minus ln f of the feed, per component."""
    w = [w1, 1 - w1]
    lf, Zf, _ = ln_phi(z, T, p, feed_liquid)
    li, Zi, _ = ln_phi(w, T, p, not feed_liquid)
    return [math.log(w[i]) + li[i] - math.log(z[i]) - lf[i] for i in range(2)], Zf, Zi


def distinct(Zf, Zi):
    return abs(Zi / Zf - 1) > 1e-3


def incipient_branches(T, z, p, feed_liquid):
    """Every incipient composition at T that the feed's K-factors reproduce,
    w = z K / sum(z K) (z / K for a dew point; K = phi_liquid / phi_vapour),
    found by a scan of logit(w1) and bisection, with ln of the equilibrium
    sum there and the incipient phase's compressibility factor."""
    lf, Zf, _ = ln_phi(z, T, p, feed_liquid)

    def terms(w1):
        li, Zi, _ = ln_phi([w1, 1 - w1], T, p, not feed_liquid)
        t = [z[i] * math.exp(lf[i] - li[i]) for i in range(2)]
        return t, Zi

    def mismatch(t_logit):
        w1 = 1 / (1 + math.exp(-t_logit))
        t, _ = terms(w1)
        return math.log(w1 / (1 - w1)) - math.log(t[0] / t[1])

    out = []
    prev_t, prev_g = None, None
    for k in range(401):
        tl = -32 + 64 * k / 400
        try:
            g = mismatch(tl)
        except (ValueError, OverflowError, ZeroDivisionError):
            prev_t = None
            continue
        if prev_t is not None and (g > 0) != (prev_g > 0):
            lo, hi, glo = prev_t, tl, prev_g
            for _ in range(80):
                mid = 0.5 * (lo + hi)
                gm = mismatch(mid)
                if (gm > 0) == (glo > 0):
                    lo, glo = mid, gm
                else:
                    hi = mid
            w1 = 1 / (1 + math.exp(-0.5 * (lo + hi)))
            t, Zi = terms(w1)
            if distinct(Zf, Zi):
                out.append((w1, math.log(t[0] + t[1]), Zi))
        prev_t, prev_g = tl, g
    return out


def saturation_temperatures(p, xi, feed_liquid):
    """Every temperature of TLOW..THIGH where the feed is saturated, on the
    branch of the incipient phase farthest from the feed (the vapour of a
    bubble point, the liquid of a dew point)."""
    z = mole_fractions(xi)

    def branch(T):
        branches = incipient_branches(T, z, p, feed_liquid)
        if not branches:
            return None
        return (max if feed_liquid else min)(branches, key=lambda b: b[2])

    found = []
    prev = None
    T = THIGH
    while T >= TLOW:
        cur = branch(T)
        if prev and cur and (prev[1] > 0) != (cur[1] > 0):
            lo, hi, glo = T, T + 1.0, cur[1]
            for _ in range(60):
                mid = 0.5 * (lo + hi)
                b = branch(mid)
                if b is None:
                    break
                if (b[1] > 0) == (glo > 0):
                    lo, glo = mid, b[1]
                else:
                    hi = mid
            Tr = 0.5 * (lo + hi)
            b = branch(Tr)
            # A change of branch is no root: the sum must be 1 there.
            if b is not None and abs(b[1]) < 1e-10:
                F, Zf, Zi = residuals(Tr, b[0], z, p, feed_liquid)
                if max(abs(v) for v in F) < 1e-10:
                    found.append((Tr, b[0]))
        prev = cur
        T -= 1.0
    return sorted(found, reverse=True)


def feed_is_stable(z, T, p, feed_liquid):
    """The tangent-plane test of the saturated feed over a grid of
    compositions, each on its root of lower Gibbs energy: a point whose feed
    would part into phases of other compositions (a liquid that splits into
    two liquids) is no saturation state."""
    lf, _, _ = ln_phi(z, T, p, feed_liquid)
    d = [math.log(z[i]) + lf[i] for i in range(2)]
    for k in range(1, 2000):
        w = [k / 2000.0, 1 - k / 2000.0]
        g = min(sum(w[i] * (math.log(w[i]) + ln_phi(w, T, p, liquid)[0][i]) for i in range(2))
                for liquid in (True, False))
        if g - sum(w[i] * d[i] for i in range(2)) < -1e-7:
            return False
    return True


def main():
    z = None
    rows = []
    for wco2 in MASS_FRACTIONS:
        xi = [wco2, 1 - wco2]
        for p in PRESSURES:
            for kind, feed_liquid in (("bubble", True), ("dew", False)):
                sols = saturation_temperatures(p, xi, feed_liquid)
                if len(sols) > 1:
                    print("%s at %g Pa, %g: also %s" % (kind, p, wco2, sols[1:]))
                if sols and not feed_is_stable(mole_fractions(xi), sols[0][0], p, feed_liquid):
                    print("%s at %g Pa, %g: the feed at %.8f K is unstable" % (kind, p, wco2, sols[0][0]))
                    sols = []
                if sols:
                    T, w1 = sols[0]
                    # incipient mass fraction of carbon dioxide
                    n0, n1 = w1 * COMPONENTS[0][4], (1 - w1) * COMPONENTS[1][4]
                    rows.append((kind, wco2, p, T, n0 / (n0 + n1)))
                else:
                    rows.append((kind, wco2, p, -1.0, -1.0))
    for p, wco2, expected in CHECKS:
        got = [r[3] for r in rows if r[0] == "dew" and r[1] == wco2 and r[2] == p][0]
        if abs(got - expected) > 5e-6 * expected:
            raise RuntimeError("dew check at %g Pa: %.8f, published %.8f" % (p, got, expected))
    lines = [
        "// Generated by tools/generate_cubic_mixture_checks.py: bubble and dew points of",
        "// carbon dioxide + nitrogen from the Peng-Robinson equation with the printed",
        "// constants and k_ij = -0.012, solved independently of the library. Do not edit.",
        "// T = -1: the equation has no such point at that pressure, or none whose",
        "// saturated feed is stable (tangent-plane test).",
        "#pragma once",
        "",
        "namespace cubic_checks {",
        "",
        "struct SaturationPoint {",
        "  bool dew;",
        "  double xiCO2;     // feed mass fraction of carbon dioxide",
        "  double p;         // Pa",
        "  double T;         // K",
        "  double xiCO2Incipient;  // the incipient phase's",
        "};",
        "",
        "inline constexpr SaturationPoint kPoints[] = {",
    ]
    for kind, wco2, p, T, inc in rows:
        lines.append("    {%s, %.2f, %.1f, %.12g, %.12g}," % ("true" if kind == "dew" else "false", wco2, p, T, inc))
    lines += ["};", "", "}  // namespace cubic_checks", ""]
    write_atomically(OUT, "\n".join(lines))
    for r in rows:
        print("%-6s xi=%.2f p=%8.0f T=%.8f incipient xi=%.8f" % r)


if __name__ == "__main__":
    main()
