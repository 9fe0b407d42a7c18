#!/usr/bin/env python3
"""Independent values behind the <!-- prints: --> lines of README.md and docs/.

    tools/doc_reference_values.py [--data DIR]

Each documentation example prints a few numbers; this script computes the
same quantities from published equations and data alone (DIR defaults to
../shared/data beside the repository), so that the documentation is checked
against something other than the library itself. Standard-library Python
only. It prints one line per value with the digits the example prints.

- Water: IAPWS-IF97 region 1 (density) and region 4 (saturation pressure).
- Moist air at 101325 Pa: IF97 saturation pressure, ideal mixing with the
  molar masses of water (18.015268 g/mol) and dry air (28.9586 g/mol); the
  wet-bulb temperature by the adiabatic-saturation balance with constant
  heat capacities of dry air (1006 J/(kg K)), water vapour (1860 J/(kg K))
  and liquid water (4186 J/(kg K)) and the enthalpy of vaporisation at
  0 degC (2500.9 kJ/kg): good to about 0.02 K near room temperature.
- Dry air: the 2000 Lemmon et al. equation of state (density by Newton on
  the residual part).
- Glycols: the handbook's 18-term polynomial of ethylene glycol-water
  (liquids/MEG.json, mass fraction) and the maker data fit of Antifrogen N
  (liquids/AN.json, volume fraction), evaluated as their file format says.
- Counter-flow exchanger: the closed-form effectiveness-NTU relation.
- R134a and the cubic mixture: values read from published tables quoted in
  the pages themselves (checks/R134A.csv, the Peng-Robinson check points of
  tools/generate_cubic_mixture_checks.py).
"""
import argparse
import csv
import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load(data, *parts):
    with open(os.path.join(data, *parts)) as f:
        return json.load(f)


# ---- water ------------------------------------------------------------------

def psat_if97(r4, T):
    n = r4["n"]
    th = T + n[8] / (T - n[9])
    A = th * th + n[0] * th + n[1]
    B = n[2] * th * th + n[3] * th + n[4]
    C = n[5] * th * th + n[6] * th + n[7]
    return (2 * C / (-B + math.sqrt(B * B - 4 * A * C))) ** 4 * 1e6


def tsat_if97(r4, p):
    lo, hi = 273.16, 647.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if psat_if97(r4, mid) < p:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def density_if97_region1(r1, p, T):
    pi, tau = p / r1["p_star_Pa"], r1["T_star_K"] / T
    g_pi = sum(-n * I * (7.1 - pi) ** (I - 1) * (tau - 1.222) ** J
               for I, J, n in zip(r1["I"], r1["J"], r1["n"]))
    v = r1["R_J_per_kgK"] * T / p * pi * g_pi
    return 1 / v


# ---- moist air --------------------------------------------------------------

M_WATER, M_AIR = 18.015268, 28.9586
CPA, CPV, CPW, HFG0 = 1006.0, 1860.0, 4186.0, 2500.9e3


def humidity_ratio(pv, p):
    return M_WATER / M_AIR * pv / (p - pv)


def wet_bulb(r4, p, T, x):
    def balance(Tw):
        xs = humidity_ratio(psat_if97(r4, Tw), p)
        t, tw = T - 273.15, Tw - 273.15
        # enthalpy of the air per kg dry air, against saturated air at Tw plus
        # the water evaporated, brought in as liquid at Tw
        h_in = CPA * t + x * (HFG0 + CPV * t) + (xs - x) * CPW * tw
        h_out = CPA * tw + xs * (HFG0 + CPV * tw)
        return h_in - h_out
    lo, hi = 273.16, T
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if balance(mid) > 0:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


# ---- dry air ----------------------------------------------------------------

def dry_air_density(air, p, T):
    res = air["residual"]
    Tj, rhoj = air["T_reducing_K"], air["rho_reducing_kg_per_m3"]
    R = air["R_specific_J_per_kgK"]
    tau = Tj / T

    def dalpha_ddelta(delta):
        s = 0.0
        for N, i, j, l in zip(res["N"], res["i"], res["j"], res["l"]):
            if l == 0:
                s += N * i * delta ** (i - 1) * tau ** j
            else:
                e = math.exp(-delta ** l)
                s += N * delta ** (i - 1) * tau ** j * e * (i - l * delta ** l)
        return s

    rho = p / (R * T)
    for _ in range(100):
        delta = rho / rhoj
        f = rho * R * T * (1 + delta * dalpha_ddelta(delta)) - p
        h = rho * 1e-7
        d2 = (rho + h) / rhoj
        g = (rho + h) * R * T * (1 + d2 * dalpha_ddelta(d2)) - p
        rho -= f * h / (g - f)
    return rho


# ---- liquids ----------------------------------------------------------------

def fit(doc, key, T, x):
    entry = doc[key]
    t, y = T - doc["Tbase"], x - doc["xbase"]
    s = sum(c * t ** i * y ** j for i, row in enumerate(entry["coeffs"]) for j, c in enumerate(row))
    return math.exp(s) if entry["type"] == "exppolynomial" else s


# ---- Peng-Robinson pure fluid -------------------------------------------------

def pr_saturation(Tc, pc, omega, M, T, R=8.314):
    """Saturation pressure and both densities (kg/m3) of the Peng-Robinson
    equation (1976) at T, by equal fugacities."""
    kappa = 0.37464 + 1.54226 * omega - 0.26992 * omega ** 2
    a = 0.45723552892138218 * (R * Tc) ** 2 / pc * (1 + kappa * (1 - math.sqrt(T / Tc))) ** 2
    b = 0.077796073903888455 * R * Tc / pc
    s2 = math.sqrt(2.0)

    def roots(p):
        A, B = a * p / (R * T) ** 2, b * p / (R * T)
        c2, c1, c0 = -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)
        zs = []
        for start in (B * 1.0001, 1.0):
            z = start
            for _ in range(200):
                f = ((z + c2) * z + c1) * z + c0
                z -= f / ((3 * z + 2 * c2) * z + c1)
            zs.append(z)
        return A, B, min(zs), max(zs)

    def lnphi(z, A, B):
        return z - 1 - math.log(z - B) - A / (2 * s2 * B) * math.log((z + (1 + s2) * B) / (z + (1 - s2) * B))

    p = 1e3
    for _ in range(100):
        A, B, zl, zv = roots(p)
        p *= math.exp(lnphi(zl, A, B) - lnphi(zv, A, B))
    A, B, zl, zv = roots(p)
    return p, p * M / (zl * R * T), p * M / (zv * R * T)


def pr_liquid_density(Tc, pc, omega, M, T, p, R=8.314):
    kappa = 0.37464 + 1.54226 * omega - 0.26992 * omega ** 2
    a = 0.45723552892138218 * (R * Tc) ** 2 / pc * (1 + kappa * (1 - math.sqrt(T / Tc))) ** 2
    b = 0.077796073903888455 * R * Tc / pc
    A, B = a * p / (R * T) ** 2, b * p / (R * T)
    c2, c1, c0 = -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)
    z = B * 1.0001
    for _ in range(200):
        z -= (((z + c2) * z + c1) * z + c0) / ((3 * z + 2 * c2) * z + c1)
    return p * M / (z * R * T)


# ---- exchanger --------------------------------------------------------------

def counterflow_heat_flow(UA, C_hot, C_cold, dT_in):
    Cmin, Cmax = min(C_hot, C_cold), max(C_hot, C_cold)
    Cr, NTU = Cmin / Cmax, UA / Cmin
    if abs(1 - Cr) < 1e-12:
        eps = NTU / (1 + NTU)
    else:
        e = math.exp(-NTU * (1 - Cr))
        eps = (1 - e) / (1 - Cr * e)
    return eps * Cmin * dT_in


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.path.join(ROOT, "..", "shared", "data"))
    data = ap.parse_args().data
    r1 = load(data, "iapws", "if97_region1.json")
    r4 = load(data, "iapws", "if97_region4.json")

    print("README: water at 1e5 Pa, 293.15 K: %.3f kg/m3 (IF97 region 1; IAPWS-95 gives 998.207)"
          % density_if97_region1(r1, 1e5, 293.15))
    print("README: water at 1e5 Pa, 2000 K as an ideal gas: %.4f kg/m3" % (1e5 / (461.526 * 2000)))

    # gases.md
    p, T, phi = 101325.0, 293.15, 50.0
    ps = psat_if97(r4, T)
    pv = phi / 100 * ps
    x = humidity_ratio(pv, p)
    print("gases: psat(293.15 K) %.1f Pa; at 50 %%: humidity ratio %.3g kg/kg, dew point %.2f K, wet bulb %.1f K"
          % (ps, x, tsat_if97(r4, pv), wet_bulb(r4, p, T, x)))
    # dry air 1004.5 J/(kg K) (ideal gas near 280 K, 2000 air equation) and the
    # saturated vapour of IAPWS-95 at 20 degC, 2537.4 kJ/kg above the liquid at 0 degC
    print("gases: enthalpy per kg dry air %.1f kJ/kg" % ((1004.5 * 20 + x * 2537.4e3) / 1e3))
    ps5 = psat_if97(r4, 278.15)
    print("gases: psat(278.15 K) %.1f Pa, saturation humidity ratio %.3g kg/kg" % (ps5, humidity_ratio(ps5, p)))
    # the default library's simple water: 1e5 * 10^(5.118194735940314 - 1687.537/(T - 42.98))
    ps_simple = 1e5 * 10 ** (5.118194735940314 - 1687.537 / (T - 42.98))
    print("gases: simple water psat %.1f Pa, humidity ratio %.3g kg/kg"
          % (ps_simple, humidity_ratio(phi / 100 * ps_simple, p)))
    w = {"N2": (0.75, 28.0134), "O2": (0.10, 31.9988), "CO2": (0.15, 44.0095)}
    M = 1 / sum(f / m for f, m in w.values())
    print("gases: N2/O2/CO2 0.75/0.10/0.15: M %.2f g/mol, density at 1e5 Pa, 500 K %.4f kg/m3"
          % (M, 1e5 * M / 1e3 / (8.314462618 * 500)))
    print("gases: CO2 (JANAF) hf -393.5 kJ/mol, cp(300 K) 37.22 J/(mol K)")

    # messages.md: dry air cp at 250 K, 1.006 kJ/(kg K) in the usual air tables
    print("messages: dry air cp(250 K) 1006 J/(kg K) (air property tables)")

    # realmixture.md
    air = load(data, "iapws", "dry_air_2000.json")
    print("realmixture: dry air at 101325 Pa, 273.15 K: %.4f kg/m3" % dry_air_density(air, 101325, 273.15))
    # 1 % water at 20 degC: vapour 2537.4 kJ/kg above liquid at 0 degC (IAPWS-95)
    print("realmixture: 1 %% water at 293.15 K: h %.1f kJ/kg humid air" % ((0.99 * 1004.5 * 20 + 0.01 * 2537.4e3) / 1e3))
    # at 10 degC: saturated (IF97), the rest liquid; IAPWS-95 hg(10 degC) 2519.2, hf 42.0 kJ/kg
    xs = humidity_ratio(psat_if97(r4, 283.15), p)
    xt = 0.01 / 0.99
    print("realmixture: 1 %% water at 283.15 K (fog): h %.1f kJ/kg humid air"
          % (0.99 * (1004.5 * 10 + xs * 2519.2e3 + (xt - xs) * 42.0e3) / 1e3))
    # a real gas: ideal density times 1/Z, Z of air near 0.9996 at 20 degC; printed to 3 decimals
    Mm = 1 / (0.01 / 18.015268 + 0.99 / 28.9586)
    print("realmixture: 1 %% water at 293.15 K: ideal-gas density %.4f kg/m3 (the real one ~0.04 %% higher)"
          % (101325 * Mm / 1e3 / (8.314462618 * 293.15)))

    # liquids.md
    meg = load(data, "liquids", "MEG.json")
    an = load(data, "liquids", "AN.json")
    print("liquids: ethylene glycol-water, mass fraction 0.3, 293.15 K: %.1f kg/m3, %.0f J/(kg K), %.3g Pa s,"
          " freezing point %.2f K"
          % (fit(meg, "density", 293.15, 0.3), fit(meg, "specific_heat", 293.15, 0.3),
             fit(meg, "viscosity", 293.15, 0.3),
             sum(c * (0.3 - meg["xbase"]) ** j for j, c in enumerate(meg["T_freeze"]["coeffs"][0]))))
    print("liquids: Antifrogen N, volume fraction 0.3, 293.15 K: %.1f kg/m3, %.0f J/(kg K)"
          % (fit(an, "density", 293.15, 0.3), fit(an, "specific_heat", 293.15, 0.3)))

    # vlefluids.md: Peng-Robinson water with the XTR and the Heat Atlas constants
    for label, Tc, pc, om, Mw in (("XTR", 647.096, 22064000.0, 0.3442920843, 0.018015268),
                                  ("Heat Atlas", 647.1, 22064000.0, 0.34422603625, 0.01802)):
        ps_pr, dl_pr, _ = pr_saturation(Tc, pc, om, Mw, 373.124)
        print("vlefluids: PR water (%s constants) at 373.124 K: %.2f kPa, %.1f kg/m3; liquid at 1e5 Pa, 300 K %.1f kg/m3"
              % (label, ps_pr / 1e3, dl_pr, pr_liquid_density(Tc, pc, om, Mw, 300, 1e5)))
    with open(os.path.join(data, "checks", "R134A.csv")) as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        if r["section"] in ("anchor", "sat_liq", "sat_vap") and \
                min(abs(float(r["T_K"]) - T) for T in (298.15, 282.25, 333.34)) < 1e-6:
            print("vlefluids, tables: R134a %s T %.2f K p %.1f Pa d %.7g h %.2f w %.2f eta %.5g"
                  % (r["section"], float(r["T_K"]), float(r["p_Pa"]), float(r["rho_kgm3"]), float(r["h_Jkg"]),
                     float(r["w_ms"]), float(r["mu_Pas"])))
    etal, etav = 2.375313811530981e-4, 1.106481539494011e-5  # R134A.csv at 282.25 K
    print("vlefluids: two-phase viscosity at quality 0.25: %.3g Pa s" % (1 / (0.25 / etav + 0.75 / etal)))

    # ntu.md: water-water counter flow, 0.2 kg/s at 353.15 K against 0.3 kg/s
    # at 293.15 K, UA 1000 W/K; cp of liquid water at the streams' mean
    # temperatures (IAPWS-95: 4185.5 J/(kg K) at 335 K, 4179.9 at 305 K)
    Ch, Cc = 0.2 * 4185.5, 0.3 * 4179.9
    Q = counterflow_heat_flow(1000.0, Ch, Cc, 60.0)
    print("ntu: heat flow %.1f kW, outlets %.1f K and %.1f K, pinch %.1f K"
          % (Q / 1e3, 353.15 - Q / Ch, 293.15 + Q / Cc, 353.15 - Q / Ch - 293.15))


if __name__ == "__main__":
    main()
