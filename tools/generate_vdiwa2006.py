#!/usr/bin/env python3
"""Generates the compiled-in VDI Heat Atlas data set (275 substances) of the
gas subsystem from public data:

    tools/generate_vdiwa2006.py [--data DIR]

reads DIR/vdi (the PPDS tables of the 2010 edition and the heat-capacity,
triple-point and formation collections), DIR/nasa/thermo.inp, DIR/fluids and
DIR/iapws, and writes src/gas/generated/:

  vdiwa2006_names.cpp         the four name tables
  vdiwa2006_substances.cpp    molar mass, critical data, fixed points, ranges, offsets
  vdiwa2006_gas.cpp           ideal-gas cp, gas viscosity and conductivity
  vdiwa2006_liquid.cpp        liquid density, vapour pressure, enthalpy of
                              vaporisation, surface tension, liquid cp,
                              viscosity and conductivity
  vdiwa2006_report.md         source, data and fitted range and the largest
                              deviation of every correlation; every gap

Copied as published: surface tension, gas viscosity, liquid and gas
conductivity. Refitted to the PPDS curves: vapour pressure, liquid density
(C = Tc), enthalpy of vaporisation, liquid viscosity. Fitted: ideal-gas and
liquid heat capacity, water's gas viscosity. A correlation without a public
source has all coefficients 0 ("no data"); a scalar without one is -1e300.

The liquid range a substance states is where its liquid fits were made on
data, narrowed to where independent references (its equation of state, its
Heat Atlas table of saturated states: tools/liquid_references.py) agree with
them within 3 % (density, heat capacity) and 10 % (viscosity, conductivity).
A liquid correlation that misses those references is fitted to them (alone,
or with its former data where they have none) when that lets the liquid state
a wider range; a viscosity made on too little of the range is left out.
"""
import argparse
import itertools
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fitting import golden_section, grid, minimax  # noqa: E402
from generate_nasa_tables import c_string  # noqa: E402
from generated_output import write_atomically  # noqa: E402
from helmholtz_json import Equation, UnsupportedEquation  # noqa: E402
import liquid_references  # noqa: E402
import vdi_public_sources as src  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "gas", "generated")
MISSING = -1e300
GAS_CONSTANT = 8.3143  # the data set's molar gas constant, J/(mol K)
POINTS = 160

# A heat-capacity source is taken when it covers this share of the widest one.
CP_COVERAGE = 0.8
# References are refitted up to this share of the critical temperature, and
# only where they have this many points.
REFIT_TOP = 0.9
REFIT_POINTS = 6
# A transport fit made on less than this share of the range the density and
# heat capacity hold is left out rather than narrow the liquid to it.
TRANSPORT_COVERAGE = 0.5
# Atomic weights for the two substances without a published molar mass here.
ATOMIC_WEIGHT = {"C": 12.011, "N": 14.007, "Br": 79.904, "I": 126.904, "F": 18.998, "H": 1.008,
                 "O": 15.999, "S": 32.06, "Cl": 35.45}

PROPERTIES = [  # name in the tables, letters, kind of data
    ("density_liq", "ABCD", "liquid"),
    ("vaporPressure", "ABCD", "liquid"),
    ("enthalpyOfVaporization", "ABCDE", "liquid"),
    ("surfaceTension", "ABCDE", "liquid"),
    ("isobaricSpecificHeatCapacity_liq", "ABCDE", "liquid"),
    ("dynViscosity_liq", "ABCDE", "liquid"),
    ("thermalConductivity_liq", "ABCDE", "liquid"),
    ("isobaricSpecificHeatCapacity_gas", "ABCDE", "gas"),
    ("dynViscosity_gas", "ABCDE", "gas"),
    ("thermalConductivity_gas", "ABCDE", "gas"),
]


def formula_counts(formula):
    counts = {}
    for element, n in re.findall(r"([A-Z][a-z]?)(\d*)", formula):
        counts[element] = counts.get(element, 0) + (int(n) if n else 1)
    return counts


def nasa_formula(nasa_name, hill):
    """The NASA species name written with element symbols (HCL -> HCl) when it
    has the composition of the Hill formula, else None."""
    base = nasa_name.split(",")[0]
    elements = sorted(formula_counts(hill), key=len, reverse=True)
    out, counts, i = "", {}, 0
    while i < len(base):
        for e in elements:
            if base[i:i + len(e)].upper() == e.upper():
                j = i + len(e)
                while j < len(base) and base[j].isdigit():
                    j += 1
                n = int(base[i + len(e):j]) if j > i + len(e) else 1
                counts[e] = counts.get(e, 0) + n
                out += e + base[i + len(e):j]
                i = j
                break
        else:
            return None
    return out if counts == formula_counts(hill) else None


def display_name(capital):
    """Mixed-case name: lower case, an initial capital on a word."""
    lower = capital.lower()
    if len(lower) > 1 and lower[0].isalpha() and lower[1].isalpha():
        return lower[0].upper() + lower[1:]
    return lower


class Substance:
    def __init__(self, row):
        self.row = row
        self.index = int(row["index"])
        self.name = row["name"]
        self.values = {}  # scalar name -> value
        self.coef = {p[0]: [0.0] * len(p[1]) for p in PROPERTIES}
        self.report = {}  # property -> text
        self.gaps = []
        self.series = {}  # liquid property -> (T, values) its fit was made on


def fit_range(lo, hi, n=POINTS):
    return grid(lo, hi, n)


def rel_weights(values):
    return [1.0 / abs(v) for v in values]


# ---- refits of the PPDS curves ------------------------------------------------------
def fit_vapor_pressure(T, p, Tc, pc):
    rows, y, w = [], [], []
    for t, pv in zip(T, p):
        tau = 1.0 - t / Tc
        rows.append([tau, tau ** 1.5, tau ** 3, tau ** 6])
        y.append(math.log(pv / pc) * t / Tc)
        w.append(Tc / t)  # the error then is the error in ln p
    c, err = minimax(rows, y, w)
    return c, math.expm1(err)


def exponent_form(T, y, Tc):
    """A (1 - Tr)^(B + C Tr + D Tr^2 + E Tr^3) fitted on ln y."""
    rows, ly = [], []
    for t, v in zip(T, y):
        tr = t / Tc
        lt = math.log(1.0 - tr)
        rows.append([1.0, lt, tr * lt, tr * tr * lt, tr ** 3 * lt])
        ly.append(math.log(v))
    c, err = minimax(rows, ly)
    return [math.exp(c[0])] + c[1:], math.expm1(err)


def fit_density(T, rho, Tc):
    """A/B^(1 + (1 - T/C)^D) with C = Tc: for a fixed D it is linear in
    (ln A, ln B); D is searched."""
    def inner(D):
        rows = [[1.0, -(1.0 + (1.0 - t / Tc) ** D)] for t in T]
        c, err = minimax(rows, [math.log(r) for r in rho], iterations=25)
        return c, err

    D, _ = golden_section(lambda d: inner(d)[1], 0.05, 1.5, 1e-5)
    c, err = inner(D)
    return [math.exp(c[0]), math.exp(c[1]), Tc, D], math.expm1(err)


def fit_liquid_viscosity(T, eta):
    rows = [[1.0, 1.0 / t, t, t * t, t ** 3] for t in T]
    c, err = minimax(rows, [math.log(e) for e in eta])
    return c, math.expm1(err)


def fit_heat_capacity(T, cp):
    rows = [[1.0, t, t * t, t ** 3, 1.0 / (t * t)] for t in T]
    return minimax(rows, cp, rel_weights(cp))


def fit_polynomial4(T, y):
    rows = [[t ** k for k in range(5)] for t in T]
    return minimax(rows, y, rel_weights(y))


def max_relative(f, T, y):
    return max(abs(f(t) / v - 1.0) for t, v in zip(T, y))


def stored_value(prop, c, Tc, pc, T):
    """The data set's correlation of prop with coefficients c at T."""
    if prop == "vaporPressure":
        t = 1.0 - T / Tc
        return pc * math.exp(Tc / T * (c[0] * t + c[1] * t ** 1.5 + c[2] * t ** 3 + c[3] * t ** 6))
    if prop == "density_liq":
        return c[0] / c[1] ** (1.0 + (1.0 - T / c[2]) ** c[3])
    if prop in ("enthalpyOfVaporization", "surfaceTension"):
        tr = T / Tc
        return c[0] * (1.0 - tr) ** (c[1] + c[2] * tr + c[3] * tr * tr + c[4] * tr ** 3)
    if prop.startswith("isobaricSpecificHeatCapacity"):
        return c[0] + c[1] * T + c[2] * T * T + c[3] * T ** 3 + c[4] / (T * T)
    if prop == "dynViscosity_liq":
        return math.exp(c[0] + c[1] / T + c[2] * T + c[3] * T * T + c[4] * T ** 3)
    return src.polynomial4(c, T)


def dense_deviation(sub, prop, f, lo, hi, n=1001):
    """Largest relative deviation of the stored correlation from the source f
    on a grid much finer than the fit's."""
    c, v = sub.coef[prop], sub.values
    return max(abs(stored_value(prop, c, v["Tc"], v["pc"], t) / f(t) - 1.0) for t in grid(lo, hi, n))


# ---- the generator ------------------------------------------------------------------
class Generator:
    def __init__(self, data):
        self.s = src.Sources(data)
        self.subs = [Substance(r) for r in self.s.substances]
        self.equations = {}
        self.iapws_viscosity = json.load(open(os.path.join(data, "iapws", "viscosity_2008.json")))

    def equation(self, sub):
        name = sub.row["eos_file"]
        if not name:
            return None
        if name not in self.equations:
            try:
                self.equations[name] = Equation(json.load(open(os.path.join(self.s.fluids, name))))
            except UnsupportedEquation:
                self.equations[name] = None
        return self.equations[name]

    # ---- scalars -------------------------------------------------------------
    def scalars(self, sub):
        s, v = self.s, sub.values
        psat = s.first(s.psat, sub.row)
        sub.psat = psat
        v["Tc"] = float(psat["Tc"]) if psat else MISSING
        v["pc"] = float(psat["Pc"]) if psat else MISSING
        v["Tm"] = float(psat["Tm"]) if psat else MISSING
        # molar mass
        M = None
        for table in (s.rho, s.hvap):
            row = s.first(table, sub.row)
            if row and src.number(row.get("MW")):
                M, sub.report["molarMass"] = float(row["MW"]), "PPDS"
                break
        if M is None and sub.row["nasa_species"] in s.nasa:
            M, sub.report["molarMass"] = s.nasa[sub.row["nasa_species"]]["M"], "NASA"
        if M is None:
            M = sum(ATOMIC_WEIGHT[e] * n for e, n in formula_counts(sub.row["formula_hill"]).items())
            sub.report["molarMass"] = "formula"
        v["M"] = M
        # triple point
        Tt, source = 0.0, "none"
        stav = s.first(s.staveley, sub.row)
        wb = s.webbook_row(sub.row)
        eq = self.equation(sub)
        if stav and src.number(stav["Tt"]):
            Tt, source = float(stav["Tt"]), "Staveley"
        elif wb and src.number(wb.get("Tt")):
            Tt, source = float(wb["Tt"]), "WebBook"
        elif eq and eq.Ttriple > 0:
            Tt, source = eq.Ttriple, "EOS"
        v["Tt"] = Tt
        sub.report["TTriple"] = source
        if source == "none":
            sub.gaps.append("triple point (0)")
        # enthalpy of formation (gas, 298.15 K), J/mol
        hf, source = None, None
        for label, table, column in (("ATcT", s.atct, "Hfg"), ("NASA", None, None), ("CRC", s.crc, "Hfg"),
                                     ("WebBook", None, "Hfg"), ("Yaws", s.yaws_hf, "Hfg")):
            if label == "NASA":
                rec = s.nasa.get(sub.row["nasa_species"]) if sub.row["nasa_match"] == "exact" else None
                value = rec["Hf"] if rec else None
            elif label == "WebBook":
                value = src.number(wb.get(column)) if wb else None
            else:
                row = s.first(table, sub.row)
                value = src.number(row.get(column)) if row else None
            if value is not None:
                hf, source = value, label
                break
        v["hF"] = hf / M * 1000.0 if hf is not None else MISSING
        sub.report["h_F"] = source or "none"
        if hf is None:
            sub.gaps.append("enthalpy of formation")
        # standard entropy of the gas at 298.15 K and 1 bar, J/(mol K)
        s0, source = None, None
        if sub.row["nasa_match"] == "exact" and sub.row["nasa_species"] in s.nasa:
            s0, source = src.nasa_entropy(s.nasa[sub.row["nasa_species"]], 298.15), "NASA"
        else:
            for label, table in (("CRC", s.crc), ("Yaws", s.yaws_hf)):
                row = s.first(table, sub.row)
                value = src.number(row.get("S0g")) if row else None
                if value is not None:
                    s0, source = value, label
                    break
        sub.s0 = s0
        sub.report["S0"] = source or "none (offset 0)"

    # ---- correlations ----------------------------------------------------------
    def liquid_range(self, sub):
        v = sub.values
        if v["Tc"] == MISSING:
            return (MISSING, MISSING)
        # (The range the liquid states follows from its fits: stated_range.)
        lo = v["Tt"] if v["Tt"] > 0 else v["Tm"]
        return (lo, v["Tc"])

    def vapor_pressure(self, sub):
        v, row = sub.values, sub.psat
        if not row:
            sub.gaps.append("vapour pressure")
            return
        Tc, pc = v["Tc"], v["pc"]
        lo = min(v["Tm"], v["Tt"]) if v["Tt"] > 0 else v["Tm"]
        T = fit_range(lo, 0.999 * Tc)
        c, err = fit_vapor_pressure(T, [src.ppds_vapor_pressure(row, t) for t in T], Tc, pc)
        sub.coef["vaporPressure"] = c
        err = dense_deviation(sub, "vaporPressure", lambda t: src.ppds_vapor_pressure(row, t), lo, 0.999 * Tc)
        sub.report["vaporPressure"] = ("PPDS refit", lo, 0.999 * Tc, err)
        # acentric factor and normal boiling point from the PPDS curve
        v["omega"] = -math.log10(src.ppds_vapor_pressure(row, 0.7 * Tc) / pc) - 1.0
        a, b = 0.5 * v["Tm"], Tc
        if src.ppds_vapor_pressure(row, Tc * 0.999) > 101325.0 > src.ppds_vapor_pressure(row, a):
            for _ in range(200):
                m = 0.5 * (a + b)
                if src.ppds_vapor_pressure(row, m) < 101325.0:
                    a = m
                else:
                    b = m
            v["Tb"] = 0.5 * (a + b)
        else:
            v["Tb"] = MISSING
        if v["Tb"] != MISSING and v["Tb"] < v["Tm"]:
            sub.report["Tb"] = "below the melting point (extrapolated PPDS curve)"

    def saturation_table(self, sub):
        table = self.s.saturation.get(sub.row["cas"])
        if not table:
            return None
        return table

    def table_series(self, table, key, scale=1.0, Tmax=None, falling=False):
        """The table's points of one column; with falling, a point lower than
        the next is left out (the column must fall with temperature, so one
        of the two is a misprint, and the lower one breaks the trend)."""
        T, y = [], []
        for t, value in zip(table["T"], table[key]):
            if value is None or value <= 0 or (Tmax and t > Tmax):
                continue
            T.append(t)
            y.append(value * scale)
        if falling:
            keep = [k for k in range(len(T)) if k + 1 == len(T) or y[k] >= y[k + 1]]
            T, y = [T[k] for k in keep], [y[k] for k in keep]
        return T, y

    def density(self, sub):
        v = sub.values
        s = self.s
        Tc = v["Tc"]
        rho = s.first(s.rho, sub.row)
        p105 = s.first(s.dippr105, sub.row)
        if rho:
            lo = v["Tm"]
            hi = 0.99 * Tc
            if sub.name == "WATER":
                # Up to Tc the form cannot follow water's curve without giving
                # up its near-ambient values; to 0.95 Tc it stays within 1.1 %.
                lo, hi = 273.16, 0.95 * Tc
            T = fit_range(lo, hi)
            c, err = fit_density(T, [src.ppds_density(rho, t) for t in T], Tc)
            sub.coef["density_liq"] = c
            sub.series["density_liq"] = (T, [src.ppds_density(rho, t) for t in T])
            err = dense_deviation(sub, "density_liq", lambda t: src.ppds_density(rho, t), lo, hi)
            sub.report["density_liq"] = ("PPDS refit (C = Tc)", lo, hi, err)
        elif p105:
            M = v["M"]
            C1, C2, C3, C4 = (float(p105[k]) for k in ("C1", "C2", "C3", "C4"))
            sub.coef["density_liq"] = [C1 * M / 1000.0, C2, C3, C4]
            sub.report["density_liq"] = ("DIPPR 105 (Perry) as published", float(p105["Tmin"]),
                                         float(p105["Tmax"]), 0.0)
        else:
            sub.gaps.append("liquid density")

    def enthalpy_of_vaporization(self, sub):
        v, s = sub.values, self.s
        Tc, M = v["Tc"], v["M"]
        row = s.first(s.hvap, sub.row)
        if row:
            lo, hi = v["Tm"], 0.999 * Tc
            # Below the maximum of its curve a PPDS row rises with falling
            # temperature, an extrapolation of its fit that the exponent form
            # cannot follow and should not.
            T = fit_range(lo, hi, 400)
            y = [src.ppds_enthalpy_of_vaporization(row, t) for t in T]
            peak = T[y.index(max(y))]
            label = "PPDS refit"
            if peak > lo:
                lo, label = peak, "PPDS refit from the maximum of its curve"
            T = fit_range(lo, hi)
            y = [src.ppds_enthalpy_of_vaporization(row, t) * 1000.0 / M for t in T]
            c, err = exponent_form(T, y, Tc)
            sub.coef["enthalpyOfVaporization"] = c
            err = dense_deviation(sub, "enthalpyOfVaporization",
                                  lambda t: src.ppds_enthalpy_of_vaporization(row, t) * 1000.0 / M, lo, hi)
            sub.report["enthalpyOfVaporization"] = (label, lo, hi, err)
            return
        table = self.saturation_table(sub)
        if table:
            T, y = self.table_series(table, "Hvap", 1000.0 / M, Tmax=0.999 * Tc, falling=True)
            c, err = exponent_form(T, y, Tc)
            sub.coef["enthalpyOfVaporization"] = c
            sub.report["enthalpyOfVaporization"] = ("VDI saturation table", T[0], T[-1], err)
            return
        eq = self.equation(sub)
        p105 = s.first(s.dippr105, sub.row)
        if eq and sub.psat and p105:
            # Clapeyron on the published vapour pressure with the equation's
            # saturated densities.
            lo, hi = max(v["Tm"], v["Tt"]), 0.95 * Tc
            T, y = [], []
            for t in fit_range(lo, hi, 60):
                p = src.ppds_vapor_pressure(sub.psat, t)
                dp = (src.ppds_vapor_pressure(sub.psat, t * (1 + 1e-6)) -
                      src.ppds_vapor_pressure(sub.psat, t * (1 - 1e-6))) / (2e-6 * t)
                rl = eq.density_at(p, t, self.dippr105_density(p105, M, t))
                rv = eq.density_at(p, t, p * eq.M / (eq.R * t))
                if rl and rv and rl > 1.5 * rv:
                    T.append(t)
                    y.append(t * (1 / rv - 1 / rl) * dp)
            c, err = exponent_form(T, y, Tc)
            sub.coef["enthalpyOfVaporization"] = c
            sub.report["enthalpyOfVaporization"] = ("Clapeyron: PPDS vapour pressure, EOS densities",
                                                    T[0], T[-1], err)
            return
        sub.gaps.append("enthalpy of vaporisation")

    @staticmethod
    def dippr105_density(row, M, T):
        C1, C2, C3, C4 = (float(row[k]) for k in ("C1", "C2", "C3", "C4"))
        return C1 * M / 1000.0 / C2 ** (1 + (1 - min(T, C3) / C3) ** C4)

    def surface_tension(self, sub):
        s, v = self.s, sub.values
        row = s.first(s.sigma, sub.row)
        if row:
            sub.coef["surfaceTension"] = src.coefficients(row, "ABCDE")
            sub.report["surfaceTension"] = ("PPDS as published", float(row["Tm"]), float(row["Tc"]), 0.0)
            return
        table = self.saturation_table(sub)
        if table:
            T, y = self.table_series(table, "sigma", Tmax=0.95 * v["Tc"], falling=True)
            c, err = exponent_form(T, y, v["Tc"])
            sub.coef["surfaceTension"] = c
            sub.report["surfaceTension"] = ("VDI saturation table", T[0], T[-1], err)
            return
        if sub.row["eos_file"]:
            doc = json.load(open(os.path.join(s.fluids, sub.row["eos_file"])))
            st = doc.get("ANCILLARIES", {}).get("surface_tension")
            if st:
                Tc_st = float(st["Tc"])
                lo, hi = max(v["Tm"], v["Tt"], float(st.get("Tmin", 0) or 0)), 0.95 * v["Tc"]
                T = fit_range(lo, hi)
                y = [sum(a * (1 - t / Tc_st) ** n for a, n in zip(st["a"], st["n"])) for t in T]
                c, err = exponent_form(T, y, v["Tc"])
                sub.coef["surfaceTension"] = c
                sub.report["surfaceTension"] = ("EOS surface-tension correlation", lo, hi, err)
                return
        sub.gaps.append("surface tension")

    def liquid_viscosity(self, sub, liquid):
        s, v = self.s, sub.values
        row = s.first(s.mu_l, sub.row)
        lo, hi = liquid
        if row and float(row["C"]) > lo:
            # The PPDS form has an infinite slope at its C: the fit stops short.
            # Near its D (a temperature below which it has no meaning) it grows
            # without bound: the fit starts a tenth of the way from D to C.
            C, D = float(row["C"]), float(row["D"])
            top = min(hi, 0.9 * v["Tc"], C - 0.1 * (C - lo))
            bottom = max(lo, D + 0.1 * (C - D))
            T = [t for t in fit_range(bottom, top) if src.ppds_liquid_viscosity(row, t)]
            c, err = fit_liquid_viscosity(T, [src.ppds_liquid_viscosity(row, t) for t in T])
            sub.coef["dynViscosity_liq"] = c
            sub.series["dynViscosity_liq"] = (T, [src.ppds_liquid_viscosity(row, t) for t in T])
            err = dense_deviation(sub, "dynViscosity_liq", lambda t: src.ppds_liquid_viscosity(row, t), T[0], T[-1])
            sub.report["dynViscosity_liq"] = ("PPDS refit", T[0], T[-1], err)
            return
        if row:
            sub.report["dynViscosity_liq"] = "PPDS row unusable (its C lies below the melting point)"
        table = self.saturation_table(sub)
        if table:
            T, y = self.table_series(table, "Mu (l)", Tmax=0.95 * v["Tc"])
            c, err = fit_liquid_viscosity(T, y)
            sub.coef["dynViscosity_liq"] = c
            sub.report["dynViscosity_liq"] = ("VDI saturation table", T[0], T[-1], err)
            return
        sub.gaps.append("liquid viscosity")

    def copied(self, sub, table, name, label):
        row = self.s.first(table, sub.row)
        if row:
            sub.coef[name] = src.coefficients(row, "ABCDE")
            sub.report[name] = label
            return True
        return False

    def liquid_conductivity(self, sub):
        if self.copied(sub, self.s.k_l, "thermalConductivity_liq", "PPDS as published"):
            return
        table = self.saturation_table(sub)
        if table:
            T, y = self.table_series(table, "K (l)", Tmax=0.95 * sub.values["Tc"])
            n = min(5, len(T) - 1)
            c, err = minimax([[t ** k for k in range(n)] for t in T], y, rel_weights(y))
            sub.coef["thermalConductivity_liq"] = c + [0.0] * (5 - n)
            sub.report["thermalConductivity_liq"] = ("VDI saturation table", T[0], T[-1], err)
            return
        sub.gaps.append("liquid conductivity")

    def water_gas_viscosity(self, sub, gas):
        d = self.iapws_viscosity
        Ts, H = d["T_star_K"], d["H"]
        f = lambda t: 1e-6 * 100.0 * math.sqrt(t / Ts) / sum(h / (t / Ts) ** i for i, h in enumerate(H))
        T = fit_range(*gas)
        c, err = fit_polynomial4(T, [f(t) for t in T])
        sub.coef["dynViscosity_gas"] = c
        err = dense_deviation(sub, "dynViscosity_gas", f, gas[0], gas[1])
        sub.report["dynViscosity_gas"] = ("IAPWS 2008 dilute gas, fitted", gas[0], gas[1], err)

    # ---- heat capacities ------------------------------------------------------
    def gas_heat_capacity(self, sub):
        """Chooses the source, sets the gas range and fits; returns the range."""
        s, v, row = self.s, sub.values, sub.row
        M = v["M"]
        lo = max(200.0, v["Tm"]) if v["Tm"] != MISSING else 200.0
        candidates = []
        if row["nasa_match"] == "exact" and row["nasa_species"] in s.nasa:
            rec = s.nasa[row["nasa_species"]]
            candidates.append(("NASA Glenn", rec["intervals"][-1][1], lambda t, r=rec: src.nasa_cp(r, t)))
        trc = s.first(s.trc, row)
        if trc:
            candidates.append(("TRC", float(trc["Tmax"]), lambda t, r=trc: src.trc_cp(r, t)))
        for cas in s.cas_list(row):
            ranges = s.shomate.get(cas, [None, None, None])[2]
            if ranges:
                candidates.append(("NIST Shomate", ranges[0], None))
                break
        d107 = s.first(s.dippr107, row)
        if d107:
            candidates.append(("DIPPR 107 (Perry 2-156)", d107["Tmax"], lambda t, r=d107: src.dippr107_cp(r["c"], t)))
        yaws = s.first(s.yaws_gas, row)
        if yaws:
            candidates.append(("Yaws", float(yaws[0]["Tmax"]), lambda t, r=yaws[0]: src.yaws_gas_cp(r, t)))
        if candidates[0][0] == "NIST Shomate":
            first = candidates[0][1]
            gas = (max(lo, first[0]), min(first[1], 1500.0))
            sub.coef["isobaricSpecificHeatCapacity_gas"] = [x * 1000.0 / M for x in first[2:7]]
            sub.report["isobaricSpecificHeatCapacity_gas"] = ("NIST Shomate as published", gas[0], gas[1], 0.0)
            return gas
        label, top, f = candidates[0]
        hi = 1500.0 if top >= 1500.0 else 1000.0
        T = fit_range(lo, hi)
        y = [f(t) * 1000.0 / M for t in T]
        c, err = fit_heat_capacity(T, y)
        sub.coef["isobaricSpecificHeatCapacity_gas"] = c
        err = dense_deviation(sub, "isobaricSpecificHeatCapacity_gas", lambda t: f(t) * 1000.0 / M, lo, hi)
        sub.report["isobaricSpecificHeatCapacity_gas"] = (label + ", fitted", lo, hi, err)
        return (lo, hi)

    def liquid_heat_capacity(self, sub, liquid):
        s, v, row = self.s, sub.values, sub.row
        M, Tc = v["M"], v["Tc"]
        lo, hi = liquid
        if Tc == MISSING:
            sub.gaps.append("liquid heat capacity")
            return
        top = min(hi, 0.9 * Tc)
        attempts = []
        table = self.saturation_table(sub)
        if table:
            attempts.append(("VDI saturation table", lambda: self.table_series(table, "Cp (l)", 1000.0 / M, Tmax=top)))
        eq = self.equation(sub)
        if eq:
            attempts.append(("EOS saturated liquid", lambda: self.eos_liquid_cp(sub, eq, lo, top)))
        zab = [r for cas in s.cas_list(row) for r in s.zabransky.get(cas, [])]
        if zab:
            attempts.append(("Zabransky", lambda: self.zabransky_series(zab, M, lo, top)))
        p100 = s.first(s.dippr100, row)
        if p100:
            attempts.append(("DIPPR 100 (Perry)", lambda: self.ranged(
                lambda t: src.dippr100_cp(p100, t) * 1000.0 / M, lo, top, float(p100["Tmin"]), float(p100["Tmax"]))))
        p114 = s.first(s.dippr114, row)
        if p114:
            attempts.append(("DIPPR 114 (Perry)", lambda: self.ranged(
                lambda t: src.dippr114_cp(p114, Tc, t) * 1000.0 / M, lo, top, float(p114["Tmin"]),
                float(p114["Tmax"]))))
        yl = s.first(s.yaws_liquid, row)
        if yl:
            r = yl[0]
            attempts.append(("Yaws", lambda: self.ranged(
                lambda t: src.yaws_liquid_cp(r, t) * 1000.0 / M, lo, top, float(r["Tmin"]), float(r["Tmax"]))))
        # The sources in order of quality; the first that covers nearly as
        # much of the liquid as the widest one is fitted (a table that starts
        # at the boiling point leaves the cold liquid to an extrapolation).
        series = [(label, make()) for label, make in attempts]
        series = [(label, T, y) for label, (T, y) in series if len(T) >= 8]
        if series:
            widest = max(T[-1] - T[0] for _, T, _ in series)
            label, T, y = next(c for c in series if c[1][-1] - c[1][0] >= CP_COVERAGE * widest)
            c, err = fit_heat_capacity(T, y)
            sub.coef["isobaricSpecificHeatCapacity_liq"] = c
            sub.series["isobaricSpecificHeatCapacity_liq"] = (T, y)
            sub.report["isobaricSpecificHeatCapacity_liq"] = (label + ", fitted", T[0], T[-1], err)
            return
        sub.gaps.append("liquid heat capacity")

    @staticmethod
    def ranged(f, lo, hi, source_lo, source_hi):
        a, b = max(lo, source_lo), min(hi, source_hi)
        if b - a < 5.0:
            return [], []
        T = fit_range(a, b, 80)
        return T, [f(t) for t in T]

    @staticmethod
    def zabransky_series(rows, M, lo, hi):
        sat = [r for r in rows if r["Data Type"] == "sat"] or rows
        T, y = [], []
        for t in fit_range(lo, hi, 120):
            for r in sat:
                value = src.zabransky_cp(r, t)
                if value:
                    T.append(t)
                    y.append(value * 1000.0 / M)
                    break
        return T, y

    def eos_liquid_cp(self, sub, eq, lo, hi):
        s, v = self.s, sub.values
        rho_row = s.first(s.rho, sub.row)
        p105 = s.first(s.dippr105, sub.row)
        if not sub.psat or not (rho_row or p105):
            return [], []
        T, y = [], []
        for t in fit_range(max(lo, eq.Ttriple), hi, 100):
            start = src.ppds_density(rho_row, t) if rho_row else self.dippr105_density(p105, v["M"], t)
            rho = eq.density_at(src.ppds_vapor_pressure(sub.psat, t), t, start)
            if rho and abs(rho / start - 1.0) < 0.1:
                T.append(t)
                y.append(eq.cp(rho, t))
        return T, y

    # ---- offsets ------------------------------------------------------------------------
    @staticmethod
    def cp_integrals(c, T):
        A, B, C, D, E = c
        h = A * T + B * T * T / 2 + C * T ** 3 / 3 + D * T ** 4 / 4 - E / T
        s = A * math.log(T) + B * T + C * T * T / 2 + D * T ** 3 / 3 - E / (2 * T * T)
        return h, s

    def offsets(self, sub, liquid):
        v = sub.values
        cg = sub.coef["isobaricSpecificHeatCapacity_gas"]
        hg, sg = self.cp_integrals(cg, 298.15)
        v["h_gas"] = (v["hF"] - hg) if v["hF"] != MISSING else -hg
        v["s_gas"] = (sub.s0 * 1000.0 / v["M"] - sg) if sub.s0 is not None else -sg
        if v["hF"] == MISSING:
            sub.report["h offset"] = "no enthalpy of formation: h(298.15 K) = 0"
        dh = sub.coef["enthalpyOfVaporization"]
        ps = sub.coef["vaporPressure"]
        cl = sub.coef["isobaricSpecificHeatCapacity_liq"]
        if dh[0] == 0.0 or ps[0] == 0.0:
            v["h_liq"] = v["s_liq"] = 0.0
            sub.report["liquid offsets"] = "0 (no enthalpy of vaporisation or vapour pressure)"
            return
        Tref = v["Tb"] if v["Tb"] != MISSING and liquid[0] <= v["Tb"] <= liquid[1] else liquid[0]
        Tc, pc = v["Tc"], v["pc"]
        tau = 1.0 - Tref / Tc
        p = pc * math.exp(Tc / Tref * (ps[0] * tau + ps[1] * tau ** 1.5 + ps[2] * tau ** 3 + ps[3] * tau ** 6))
        tr = Tref / Tc
        dhv = dh[0] * (1 - tr) ** (dh[1] + dh[2] * tr + dh[3] * tr * tr + dh[4] * tr ** 3)
        hg, sg = self.cp_integrals(cg, Tref)
        hl, sl = self.cp_integrals(cl, Tref)
        R = GAS_CONSTANT / (v["M"] / 1000.0)
        v["h_liq"] = hg + v["h_gas"] - dhv - hl
        v["s_liq"] = sg + v["s_gas"] - R * math.log(p / 1e5) - dhv / Tref - sl
        sub.report["liquid offsets"] = "gas minus liquid = dh_v at %.2f K" % Tref

    # ---- one substance ------------------------------------------------------------------
    def build(self, sub):
        self.scalars(sub)
        v, s = sub.values, self.s
        if v["Tc"] == MISSING:
            sub.gaps.append("critical data, melting point, acentric factor, boiling point")
            for key in ("omega", "Tb"):
                v[key] = MISSING
            sub.gaps.extend(["vapour pressure", "liquid density", "enthalpy of vaporisation", "surface tension",
                             "liquid heat capacity", "liquid viscosity", "liquid conductivity", "gas viscosity",
                             "gas conductivity"])
            gas = self.gas_heat_capacity(sub)
            v["Tmin_gas"], v["Tmax_gas"] = gas
            v["Tmin_liq"] = v["Tmax_liq"] = MISSING
            self.offsets(sub, (MISSING, MISSING))
            return
        liquid = self.liquid_range(sub)
        v["Tmin_liq"], v["Tmax_liq"] = liquid
        self.vapor_pressure(sub)
        self.density(sub)
        self.enthalpy_of_vaporization(sub)
        self.surface_tension(sub)
        self.liquid_viscosity(sub, liquid)
        self.liquid_conductivity(sub)
        gas = self.gas_heat_capacity(sub)
        v["Tmin_gas"], v["Tmax_gas"] = gas
        if not self.copied(sub, s.mu_g, "dynViscosity_gas", "PPDS as published"):
            if sub.name == "WATER":
                self.water_gas_viscosity(sub, gas)
            else:
                sub.gaps.append("gas viscosity")
        if not self.copied(sub, s.k_g, "thermalConductivity_gas", "PPDS as published"):
            sub.gaps.append("gas conductivity")
        self.liquid_heat_capacity(sub, liquid)
        refs = liquid_references.heat_atlas(self.s, sub.row, v["M"], v["Tc"], v["Tm"])
        self.stated_range(sub, liquid, refs)
        self.offsets(sub, liquid)

    # ---- the range the liquid states ------------------------------------------------------
    LIQUID_FITS = {"rho": "density_liq", "cp": "isobaricSpecificHeatCapacity_liq", "eta": "dynViscosity_liq",
                   "lambda": "thermalConductivity_liq"}

    def candidates(self, sub, prop, refs, liquid):
        """The correlations a liquid property may keep: its own, and, when it
        misses the substance's reference data (equation of state, Heat Atlas
        table) beyond their tolerance, one fitted to those data alone and one
        fitted to them and to its former data where they have none. Each is
        (coefficients, report entry, series)."""
        name = self.LIQUID_FITS[prop]
        v = sub.values
        Tc = v["Tc"]
        own = (sub.coef[name], sub.report.get(name), sub.series.get(name))
        mine = [r for r in refs if r[0] == prop]
        # (near the critical point no liquid correlation holds: the stated
        # range ends below it)
        points = sorted((T, value) for _, T, value, _ in mine if T <= REFIT_TOP * Tc)
        if len(points) < REFIT_POINTS:
            return [own]
        evaluate = self.evaluator(sub, {name: own[0]})
        if all(evaluate(prop, T) is not None and
               abs(liquid_references.deviation(evaluate(prop, T), value)) <= liquid_references.TOLERANCE[prop]
               for T, value in points):
            return [own]
        result = [own] if any(own[0]) else []
        was = own[1][0] if isinstance(own[1], tuple) else (own[1] or "no correlation")
        source = "equation of state" if mine[0][3] == "eos" else "Heat Atlas table"
        reference = ([p[0] for p in points], [p[1] for p in points])
        sets = [("", reference)]
        before = own[2]
        if before is None and prop == "lambda" and any(own[0]):
            # a copied correlation: its values over the liquid
            T = fit_range(liquid[0], REFIT_TOP * Tc)
            before = (T, [stored_value(name, own[0], Tc, v["pc"], t) for t in T])
        if before:
            T, y = list(reference[0]), list(reference[1])
            for t, value in zip(*before):
                if t < reference[0][0] or t > reference[0][-1]:
                    T.append(t)
                    y.append(value)
            order = sorted(range(len(T)), key=T.__getitem__)
            sets.append((", to its former data elsewhere", ([T[k] for k in order], [y[k] for k in order])))
        for note, (T, y) in sets:
            if prop == "rho":
                c, err = fit_density(T, y, Tc)
            elif prop == "cp":
                c, err = fit_heat_capacity(T, y)
            elif prop == "eta":
                c, err = fit_liquid_viscosity(T, y)
            else:
                c, err = fit_polynomial4(T, y)
            entry = ("refitted to the substance's %s over %s-%s K%s (the correlation from %s missed it)" % (
                source, fmt(points[0][0]), fmt(points[-1][0]), note, was), T[0], T[-1], err)
            result.append((c, entry, (T, y)))
        return result

    def evaluator(self, sub, coefficients=None):
        """The liquid correlations of the reference properties at T (those of
        coefficients where given); None where the substance has no such data."""
        v = sub.values
        coefficients = coefficients or {}

        def evaluate(prop, T):
            name = self.LIQUID_FITS[prop]
            c = coefficients.get(name, sub.coef[name])
            if not any(c) or (prop in ("eta", "lambda") and c[0] == 0):
                return None
            value = stored_value(name, c, v["Tc"], v["pc"], T)
            return value if isinstance(value, float) else float("nan")
        return evaluate

    def range_of(self, sub, liquid, refs, coefficients, reports):
        """The range a choice of correlations lets the liquid state: where
        the density, heat-capacity, conductivity and viscosity fits were made
        on data (a viscosity made on too little of that is left out), narrowed
        to where every reference agrees. (range or None, viscosity kept)."""
        def fitted(name):
            r = reports.get(name)
            return (r[1], r[2]) if isinstance(r, tuple) else None

        a, b = liquid
        for name in ("density_liq", "isobaricSpecificHeatCapacity_liq", "thermalConductivity_liq"):
            r = fitted(name)
            if r and any(coefficients[name]):
                a, b = max(a, r[0]), min(b, r[1])
        viscosity = fitted("dynViscosity_liq")
        keep = True
        if viscosity and coefficients["dynViscosity_liq"][0] != 0:
            va, vb = max(a, viscosity[0]), min(b, viscosity[1])
            if vb - va < TRANSPORT_COVERAGE * (b - a):
                keep = False
            else:
                a, b = va, vb
        chosen = dict(coefficients)
        if not keep:
            chosen["dynViscosity_liq"] = [0.0] * 5
        if not b > a:
            return None, keep, (a, b)
        return liquid_references.widest_passing(a, b, refs, self.evaluator(sub, chosen)), keep, (a, b)

    def stated_range(self, sub, liquid, refs):
        """The liquid's range: where its fits were made on data, narrowed to
        where the independent references (tools/liquid_references.py) agree
        with it within their tolerances; of the correlations each property
        may keep (candidates), the choice that gives the widest range stays.
        Outside the range the liquid models hold the values of the limit."""
        v, rep = sub.values, sub.report
        if sub.coef["density_liq"][0] == 0:
            return
        names = [self.LIQUID_FITS[p] for p in liquid_references.PROPERTIES]
        options = [self.candidates(sub, p, refs, liquid) for p in liquid_references.PROPERTIES]
        # The widest range, among the choices that keep the viscosity and
        # among all; the viscosity is given up only for twice the range.
        best = {True: None, False: None}
        for choice in itertools.product(*options):
            coefficients = {n: c[0] for n, c in zip(names, choice)}
            reports = {n: c[1] for n, c in zip(names, choice)}
            agreed, keep, fitted = self.range_of(sub, liquid, refs, coefficients, reports)
            width = agreed[1] - agreed[0] if agreed else -1.0
            refits = sum(1 for c, o in zip(choice, options) if c is not o[0])
            kept = keep and coefficients["dynViscosity_liq"][0] != 0
            for group in {kept, False}:
                if best[group] is None or (width, -refits) > (best[group][0], -best[group][1]):
                    best[group] = (width, refits, choice, agreed, keep, fitted)
        winner = best[False]
        if best[True] is not None and best[True][0] >= TRANSPORT_COVERAGE * winner[0]:
            winner = best[True]
        _, _, choice, agreed, keep, fitted = winner
        for name, (c, entry, series) in zip(names, choice):
            if c is not sub.coef[name]:
                sub.coef[name], sub.report[name], sub.series[name] = c, entry, series
                for gap in ("liquid heat capacity", "liquid viscosity", "liquid conductivity"):
                    if gap in sub.gaps and name.startswith({"liquid heat capacity": "isobaric",
                                                            "liquid viscosity": "dynViscosity",
                                                            "liquid conductivity": "thermalConductivity"}[gap]):
                        sub.gaps.remove(gap)
        if not keep:
            r = rep["dynViscosity_liq"]
            sub.coef["dynViscosity_liq"] = [0.0] * 5
            rep["dynViscosity_liq"] = "left out: fitted on %s-%s K only, too little of the liquid's %s-%s K" % (
                fmt(r[1]), fmt(r[2]), fmt(fitted[0]), fmt(fitted[1]))
            sub.gaps.append("liquid viscosity (its data cover too little of the liquid)")
        if agreed is None:
            sub.gaps.append("liquid range (no temperature where the references agree)")
            agreed = fitted
        v["Tmin_liq"], v["Tmax_liq"] = agreed
        evaluate = self.evaluator(sub)
        checked = [r for r in refs if agreed[0] <= r[1] <= agreed[1] and evaluate(r[0], r[1]) is not None]
        rep["stated liquid range"] = "%s-%s K: fits made on data over %s-%s K%s" % (
            fmt(agreed[0]), fmt(agreed[1]), fmt(fitted[0]), fmt(fitted[1]),
            "; %d reference values agree inside (%s)" % (len(checked), ", ".join(sorted({r[3] for r in checked})))
            if checked else "; no independent reference")

    def run(self):
        for sub in self.subs:
            self.build(sub)
            hill = sub.row["formula_hill"]
            short = hill or sub.row["nasa_species"]
            if sub.row["nasa_match"] == "exact" and hill:
                conventional = nasa_formula(sub.row["nasa_species"], hill)
                if conventional:
                    short = conventional
            sub.short = short
            sub.nasa_key = short.upper()


# ---- output ---------------------------------------------------------------------------
HEAD = ("// Generated by tools/generate_vdiwa2006.py from public data: the PPDS correlations of the\n"
        "// VDI Heat Atlas (2010 edition), NASA Glenn polynomials, Helmholtz equations and the\n"
        "// heat-capacity, triple-point and formation collections named in vdiwa2006_report.md.\n"
        "// Do not edit.\n// clang-format off\n")


def number(x):
    if x == MISSING:
        return "-1e300"
    return repr(float(x))


def array(name, values, kind="double"):
    body = ",\n".join("    " + ", ".join(values[i:i + 4]) for i in range(0, len(values), 4))
    return "const %s %s[VDIWA2006_NUMBER_OF_MEDIUMS] = {\n%s};\n\n" % (kind, name, body)


def write(name, text):
    write_atomically(os.path.join(OUT, name), text)


SCALARS = [("molarMass", "M"), ("criticalTemperature", "Tc"), ("criticalPressure", "pc"),
           ("acentricFactor", "omega"), ("normalBoilingPoint", "Tb"), ("meltingPoint", "Tm"),
           ("TTriple", "Tt"), ("h_F", "hF"), ("Tmin_liq", "Tmin_liq"), ("Tmax_liq", "Tmax_liq"),
           ("Tmin_gas", "Tmin_gas"), ("Tmax_gas", "Tmax_gas"),
           ("specificEnthalpy_gas_ideal_offset", "h_gas"), ("specificEntropy_gas_ideal_offset", "s_gas"),
           ("specificEnthalpy_liq_offset", "h_liq"), ("specificEntropy_liq_offset", "s_liq")]


def emit(subs):
    text = HEAD + '#include "gas/vdiwa2006.h"\n\n'
    text += array("VDIWA2006_mediumNames", [c_string(display_name(s.name)) for s in subs], "char* const")
    text += array("VDIWA2006_capitalMediumNames", [c_string(s.name) for s in subs], "char* const")
    text += array("VDIWA2006_mediumNamesShort", [c_string(s.short) for s in subs], "char* const")
    text += array("VDIWA2006_NASAMediumNames", [c_string(s.nasa_key) for s in subs], "char* const")
    write("vdiwa2006_names.cpp", text)

    text = HEAD + '#include "gas/vdiwa2006.h"\n\n'
    for table, key in SCALARS:
        text += array("VDIWA2006_" + table, [number(s.values[key]) for s in subs])
    text += array("VDIWA2006_specificGasConstant",
                  [number(GAS_CONSTANT / (s.values["M"] / 1000.0)) for s in subs])
    write("vdiwa2006_substances.cpp", text)

    for part in ("gas", "liquid"):
        text = HEAD + '#include "gas/vdiwa2006.h"\n\n'
        for prop, letters, kind in PROPERTIES:
            if kind != part:
                continue
            for k, letter in enumerate(letters):
                text += array("VDIWA2006_%s_%s" % (letter, prop), [number(s.coef[prop][k]) for s in subs])
        write("vdiwa2006_%s.cpp" % part, text)


def report(subs):
    lines = ["# VDI Heat Atlas data set: sources and fits", "",
             "Generated by tools/generate_vdiwa2006.py. Per substance and correlation: the source, the",
             "temperature range of the data the fit was made on (K) and the largest relative deviation of",
             "the stored correlation from that data. Copied correlations list the PPDS range and 0.",
             "A correlation listed under gaps has all coefficients 0 (no data).", ""]
    worst = {}
    for s in subs:
        v = s.values
        lines.append("## %d %s" % (s.index, s.name))
        lines.append("- scalars: M %s g/mol (%s); Tc %s K, pc %s Pa, Tm %s K (PPDS); T_triple %s K (%s); "
                     "h_F %s J/kg (%s); S0 %s; omega %s, Tb %s K%s" % (
                         fmt(v["M"]), s.report["molarMass"], fmt(v["Tc"]), fmt(v["pc"]), fmt(v["Tm"]),
                         fmt(v["Tt"]), s.report["TTriple"], fmt(v["hF"]), s.report["h_F"], s.report["S0"],
                         fmt(v.get("omega", MISSING)), fmt(v.get("Tb", MISSING)),
                         " (" + s.report["Tb"] + ")" if "Tb" in s.report else ""))
        lines.append("- ranges: gas %s-%s K, liquid %s-%s K; short name %s" % (
            fmt(v["Tmin_gas"]), fmt(v["Tmax_gas"]), fmt(v["Tmin_liq"]), fmt(v["Tmax_liq"]), s.short))
        for prop, _, _ in PROPERTIES:
            r = s.report.get(prop)
            if isinstance(r, tuple):
                label, lo, hi, err = r
                lines.append("- %s: %s, %s-%s K, max dev %.3g %%" % (prop, label, fmt(lo), fmt(hi), 100 * err))
                worst.setdefault(prop, []).append((err, s.name))
            elif r:
                lines.append("- %s: %s" % (prop, r))
        for key in ("h offset", "liquid offsets", "stated liquid range"):
            if key in s.report:
                lines.append("- %s: %s" % (key, s.report[key]))
        if s.gaps:
            lines.append("- gaps: " + "; ".join(s.gaps))
        lines.append("")
    summary = ["## Summary", "", "| correlation | fitted | median max dev | 90th percentile | worst |",
               "|---|---|---|---|---|"]
    for prop, rows in worst.items():
        errs = sorted(e for e, _ in rows)
        if not any(errs):
            continue
        w = max(rows)
        summary.append("| %s | %d | %.2g %% | %.2g %% | %.2g %% (%s) |" % (
            prop, len(rows), 100 * errs[(len(errs) - 1) // 2], 100 * errs[int(0.9 * (len(errs) - 1) + 0.5)],
            100 * w[0], w[1]))
    gaps = ["## Gaps", ""] + ["- %s: %s" % (s.name, "; ".join(s.gaps)) for s in subs if s.gaps]
    text = "\n".join(lines[:7] + summary + [""] + gaps + [""] + lines[7:]) + "\n"
    write("vdiwa2006_report.md", text)


def fmt(x):
    if x is None or x == MISSING:
        return "-"
    return "%.6g" % x


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--data", default="/work/shared/data")
    args = ap.parse_args()
    g = Generator(args.data)
    g.run()
    if len(g.subs) != 275:
        raise SystemExit("expected 275 substances, found %d" % len(g.subs))
    emit(g.subs)
    report(g.subs)


if __name__ == "__main__":
    main()
