#!/usr/bin/env python3
"""Converts the public fluid files (shared/data/fluids) into this library's
Helmholtz coefficient files (VLEFluid_<NAME>.json) and generates the C++
source of the compiled-in database from those files.

    tools/generate_helmholtz_fluids.py [--data DIR] [NAME ...]
    tools/generate_helmholtz_fluids.py --out DIR [--data DIR] STEM=NAME ...

The second form converts fluids outside the database (file STEM.json as NAME)
into DIR only, for tools that load them by file name; it leaves the database
alone and drops ideal-gas terms the coefficient format has no form for (the
generalized Planck-Einstein term of Air.json), saying so on stderr.

Writes src/vlefluid/helmholtz/generated/fluids/VLEFluid_<NAME>.json and the
database sources src/vlefluid/helmholtz/generated/helmholtz_database.cpp (the
entries) and helmholtz_database_<k>.cpp (the sub-records, FLUIDS_PER_PART
fluids per file). Without NAMEs it converts all fluids of
DIR/database_names.json; the database is always built from every converted
file. The IAPWS data (water's sublimation line) is read from DIR/../iapws.

Equations: every equation of a public file becomes one EOSCoefficients, coded
by equation_code() (FEQ for the first; see FIRST_CODE, SECOND_CODE, SELECTED).
Mapping of the public terms onto the coefficient record:
  residual power / exponential terms -> RealPart (a, t, d, e = l, g)
  Gaussian terms                     -> CriticalPart terms 0..N1-1
                                        (Alpha = -eta, Beta = -beta, XA = XB = 2)
  double-exponential terms           -> CriticalPart terms 0..N1-1
                                        (Alpha = -gd, XA = ld, Beta = -gt, XB = lt)
  2005-form terms exp(-delta^l - tau^m), m > 0
                                     -> CriticalPart terms 0..N1-1 (Alpha = Beta = -1);
                                        a non-integer m is kept in the term's a entry
                                        with XB 0 (the cached exponent takes it)
  non-analytic terms                 -> CriticalPart terms N1..N2-1
                                        (Alpha = b, Beta = beta, Gamma = A, Epsilon = C)
  association term                   -> SaftAssociating
  ideal part                         -> the cp0 form (CPP) with cp_red = R and
                                        T_cpp = T_red, so that f = 1:
     lead a1 + a2 tau   -> a[0], a[1]
     a ln tau           -> polynomial term of exponent 0, coefficient a + 1
                           (the form already holds -ln tau)
     n tau^k            -> polynomial term of exponent -k, coefficient n k (1 - k)
     n ln(1-exp(-t tau))-> exponential term with characteristic temperature t T_red
     PlanckEinsteinFunctionT (n, v) -> exponential term, characteristic temperature v T_red/Tcrit
     CP0Constant / CP0PolyT         -> polynomial terms (their integration
                                       constants only move the reference state)
  or, for PH0_FLUIDS, the direct form (PH0): a ln tau, then the constant, tau
  and the other powers of tau, then the Planck-Einstein terms with negative
  characteristic values.
  The collection's EnthalpyEntropyOffset terms are dropped.

The cp0 form integrates at T' = T_c/tau with T_c = CriticalTemperatureCalc +
CriticalTemperatureCalcBugfixOffset; the offset is set to T_red - T_c so that
T' is the temperature the published equation was written with.

Reference states: the lead constants are zeroed for every fluid; for OTH and
OT0 fluids h_reference and s_reference are the published equation's own
values at (T_reference, p_reference), so that after the reset the absolute
h and s are those of the publication.

Ancillaries: vapour pressure (PS5/PS3; water: IAPWS 1992, PS6), bubble and
dew density (DL1, DV3/DV5), melting line (ML1 from the branch that starts at
the triple point; water MLW; parahydrogen MLP: two constant-plus-power pairs
in MPa, 0-1 at or below 22 K, 2-3 above), water's sublimation line (SB3).
Pseudo-pure fluids keep only VaporPressure (dew) and LiquidPressure (bubble).

Transport and surface tension: tools/helmholtz_transport.py maps the
public blocks onto the transport records (its notes give the mapping); the
fluids and blocks without a record form are printed as "transport:" lines.
ETHYLBENZENE, O-XYLENE, P-XYLENE and SES36 get no transport set,
ORTHOHYDROGEN one with six null slots; CO2's viscosity comes from the 1998
correlation of CarbonDioxide_transport1998.json; water's surface tension is
the IAPWS equation (its viscosity and conductivity are built in code). Each
transport sub-record dict follows its struct's field order (designated
initialisers); the int codes (BaseModel of viscosity and conductivity, ECS
etaModel and tcxModel) are given by their names (VS0/VS1, TC0/TC1).
"""
import argparse
import cmath
import json
import math
import os
import re
import sys

import helmholtz_transport

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "src", "vlefluid", "helmholtz", "generated")
DEFAULT_DATA = "/work/shared/data/fluids"

# Equation codes. The first equation of a public file is the fluid's FEQ,
# except for R125, whose only equation is the 2005 form (FE4). Methanol's
# second equation is the one with the association term (E1). Any other second
# equation is FES when it is a twelve-term short form without exponential
# factors of other kinds, FE1 otherwise.
FIRST_CODE = {"R125": "FE4"}
SECOND_CODE = {"METHANOL": "E1"}
SELECTED = {"METHANOL": "E1", "R125": "FE4"}

# Ideal-gas terms without a form in the coefficient record that a conversion
# outside the database (--out) may leave out; its users add them themselves.
# Such a conversion also folds power terms tau^0 and tau^1 into the lead.
DROPPABLE_IDEAL_TERMS = set()

# Fluids whose published ideal part is stored in the direct form (PH0).
PH0_FLUIDS = {"HEAVYWATER", "SES36"}

# Pseudo-pure fluids: fixed start densities of the saturation table (kg/m3).
SAT_TABLE_START = {
    "R404APPF": (1400.0, 1.2),
    "R410APPF": (1400.0, 1.2),
    "R507APPF": (1400.0, 1.2),
    "R407CPPF": (1500.0, 0.6),
    "SES36": (1590.56818591065, 0.0638020918951183),
    "AIR": (959.0, 0.05),
}
SAT_TABLE_POINTS = {"ETHANOL": 350, "R1234YF": 250, "R134A": 250, "WATER": 700, "R404APPF": 212,
                    "R407CPPF": 307, "SES36": 307, "R410APPF": 195, "R507APPF": 152}

# Water's vapour pressure: the IAPWS 1992 equation,
# ln(p/pc) = (Tc/T) sum a theta^(p/2), theta = 1 - T/Tc.
WATER_VAPOUR_PRESSURE = ([-7.85951783, 1.84408259, -11.7866497, 22.6807411, -15.9618719, 1.80122502],
                         [2.0, 3.0, 6.0, 7.0, 8.0, 15.0])

# OTH/OT0 reference points (K, kPa); every other fluid is IIR or NBP.
REFERENCE_POINTS = {
    "AMMONIA": ("OTH", 300.0, 1.0),
    "WATER": ("OTH", 300.0, 1.0),
    "ARGON": ("OT0", 298.15, 101.325),
    "NITROGEN": ("OT0", 298.15, 101.325),
    "OXYGEN": ("OT0", 298.15, 101.325),
    "ORTHOHYDROGEN": ("OT0", 25.0, 0.1),
}
IIR_FLUIDS = {"CO2", "ETHANOL", "ISOBUTANE", "N-BUTANE", "PROPANE", "PROPYLENE", "RC318", "SES36",
              "SULFURHEXAFLUORIDE"}


def reference_state(name):
    if name in REFERENCE_POINTS:
        return REFERENCE_POINTS[name]
    if name in IIR_FLUIDS or re.match(r"R[0-9]", name):
        return ("IIR", 0.0, 0.0)
    return ("NBP", 0.0, 0.0)


# ---- the equation, evaluated the way the library evaluates it ----------------

def ideal_cpp(ip, Tc, tau, delta):
    """alpha0 and d alpha0/d tau of the cp0 form (f = cp_red/R)."""
    a, n = ip["a"], ip["n"]
    f = ip["CPP_ReducingParameterForCP0"] / ip["_R"]
    Tcpp = ip["CPP_ReducingParameterForTemperature"]
    a0 = a[0] + tau * a[1] + cmath.log(delta) - cmath.log(tau)
    a0t = a[1] - 1 / tau
    k = 2
    for _ in range(max(ip["NPOLY"], 0)):
        t = n[k]
        if t in (0, -1):
            a0 += f * a[k] * cmath.log(tau)
            a0t += f * a[k] / tau
        else:
            V = -f * a[k] * (tau * Tcpp / Tc) ** (-t) / (t * (t + 1))
            a0 += V
            a0t += -t * V / tau
        k += 1
    for _ in range(max(ip["NEXP"], 0)):
        th = n[k] / Tc
        e = cmath.exp(-th * tau)
        a0 += f * a[k] * cmath.log(1 - e)
        a0t += f * a[k] * th * e / (1 - e)
        k += 1
    return a0, a0t


def residual(eos, tau, delta):
    """alphar for real or complex arguments (derivatives by complex step)."""
    rp, cp = eos["RealPart"], eos["CriticalPart"]
    s = 0
    for i in range(rp["N2"]):
        g = rp.get("g", [1] * rp["N2"])[i] or 1
        l = rp["e"][i]
        x = rp["a"][i] * delta ** rp["d"][i] * tau ** rp["t"][i]
        s += x * cmath.exp(-g * delta ** l) if l else x
    for j in range(cp["N1"]):
        xb = cp["a"][j] or cp["XB"][j]  # a non-integer tau exponent is kept in a
        s += (cp["n"][j] * delta ** cp["d"][j] * tau ** cp["t"][j] *
              cmath.exp(cp["Alpha"][j] * (delta - cp["Epsilon"][j]) ** cp["XA"][j] +
                        cp["Beta"][j] * (tau - cp["Gamma"][j]) ** xb))
    for j in range(cp["N1"], cp["N2"]):
        m2 = (delta - 1) ** 2
        theta = (1 - tau) + cp["Gamma"][j] * m2 ** (1 / (2 * cp["Beta"][j]))
        Delta = theta ** 2 + cp["B"][j] * m2 ** cp["a"][j]
        psi = cmath.exp(-cp["Epsilon"][j] * m2 - cp["D"][j] * (tau - 1) ** 2)
        s += cp["n"][j] * Delta ** cp["Alpha"][j] * delta * psi
    if cp["N3"] > cp["N2"] or eos.get("SaftAssociating"):
        raise SystemExit("terms of the third kind and association terms are not evaluated here")
    return s


def derivative(f, x, h=1e-30):
    return f(complex(x, h)).imag / h


def h_s_p(rec, eos, T, rhomolar):
    """h (J/mol), s (J/(mol K)) and p (Pa) of the equation at (T, rho)."""
    rp, ip = eos["RealPart"], eos["IdealPart"]
    R = rp["GasConstant"]
    Tc = rec["CriticalTemperatureCalc"] + rp["CriticalTemperatureCalcBugfixOffset"]
    tau = rp["ReducingParameterForTemperature"] / T
    delta = rhomolar / (rp["ReducingParameterForDensity"] * 1000)
    a0, a0t = ideal_cpp(ip, Tc, tau, delta)
    ar = residual(eos, tau, delta).real
    ar_t = derivative(lambda x: residual(eos, x, delta), tau)
    ar_d = derivative(lambda x: residual(eos, tau, x), delta)
    h = R * T * (1 + delta * ar_d + tau * (a0t.real + ar_t))
    s = R * (tau * (a0t.real + ar_t) - a0.real - ar)
    p = rhomolar * R * T * (1 + delta * ar_d)
    return h, s, p


def density_at(rec, eos, T, p):
    """Gas-side density (mol/m3) at (T, p) by secant steps from the ideal gas."""
    R = eos["RealPart"]["GasConstant"]
    r0 = p / (R * T)
    r1 = r0 * 1.001
    f0 = h_s_p(rec, eos, T, r0)[2] - p
    for _ in range(100):
        f1 = h_s_p(rec, eos, T, r1)[2] - p
        if f1 == f0:
            break
        r0, r1, f0 = r1, r1 - f1 * (r1 - r0) / (f1 - f0), f1
        if abs(r1 - r0) <= 1e-15 * abs(r1):
            break
    return r1


# ---- conversion ----------------------------------------------------------------

def plain_formula(text):
    return re.sub(r"_\{(\d+)\}", lambda m: "" if m.group(1) == "1" else m.group(1), text or "")


def convert_ideal(alpha0, T_red, R, name):
    """The public ideal part as the cp0 form (CPP)."""
    lead = [0.0, 0.0]
    poly_a, poly_n, exp_a, exp_n = [], [], [], []
    dropped_constants = False
    for term in alpha0:
        kind = term["type"]
        if kind == "IdealGasHelmholtzLead":
            lead = [float(term["a1"]), float(term["a2"])]
        elif kind == "IdealGasHelmholtzLogTau":
            poly_a.append(term["a"] + 1.0)
            poly_n.append(0.0)
        elif kind == "IdealGasHelmholtzPower":
            for n, k in zip(term["n"], term["t"]):
                if k in (0, 1) and DROPPABLE_IDEAL_TERMS:
                    lead[int(k)] += n  # a constant or linear term of the lead
                    continue
                if k in (0, 1):
                    raise SystemExit(f"{name}: power term tau^{k} belongs to the lead constants")
                poly_a.append(n * k * (1 - k))
                poly_n.append(float(-k))
        elif kind == "IdealGasHelmholtzPlanckEinstein":
            for n, t in zip(term["n"], term["t"]):
                exp_a.append(float(n))
                exp_n.append(t * T_red)
        elif kind == "IdealGasHelmholtzPlanckEinsteinFunctionT":
            # n ln(1 - exp(-v tau/Tcrit)) with tau = T_red/T: characteristic
            # temperature v T_red/Tcrit.
            for n, v in zip(term["n"], term["v"]):
                exp_a.append(float(n))
                exp_n.append(v * T_red / term["Tcrit"])
        elif kind == "IdealGasHelmholtzCP0Constant":
            poly_a.append(float(term["cp_over_R"]))
            poly_n.append(0.0)
            dropped_constants = True
        elif kind == "IdealGasHelmholtzCP0PolyT":
            for c, t in zip(term["c"], term["t"]):
                if t == -1:
                    raise SystemExit(f"{name}: cp0 term T^-1 has no counterpart in the cp0 form")
                poly_a.append(c * T_red ** t)
                poly_n.append(float(t))
            dropped_constants = True
        elif kind == "IdealGasHelmholtzEnthalpyEntropyOffset":
            pass  # a reference-state convention of the public collection
        elif kind in DROPPABLE_IDEAL_TERMS:
            print(f"ideal: {name}: {kind} left out", file=sys.stderr)
        else:
            raise SystemExit(f"{name}: ideal-gas term {kind} is not converted yet")
    return lead, poly_a, poly_n, exp_a, exp_n, dropped_constants


def convert_ideal_ph0(alpha0, name):
    """The public ideal part as the direct form (PH0): a ln tau (NLOG), then
    the constant, the tau term and the other powers of tau (NTAU), then the
    Planck-Einstein terms with negative characteristic values (NEXP)."""
    log_a = 0.0
    lead = [(0.0, 0.0), (0.0, 1.0)]
    powers, exps = [], []
    for term in alpha0:
        kind = term["type"]
        if kind == "IdealGasHelmholtzLead":
            lead = [(float(term["a1"]), 0.0), (float(term["a2"]), 1.0)]
        elif kind == "IdealGasHelmholtzLogTau":
            log_a += term["a"]
        elif kind == "IdealGasHelmholtzPower":
            powers += [(float(n), float(t)) for n, t in zip(term["n"], term["t"])]
        elif kind == "IdealGasHelmholtzPlanckEinstein":
            exps += [(float(n), -float(t)) for n, t in zip(term["n"], term["t"])]
        elif kind == "IdealGasHelmholtzEnthalpyEntropyOffset":
            pass
        else:
            raise SystemExit(f"{name}: ideal-gas term {kind} has no direct-form counterpart")
    tau_terms = lead + powers
    return {"NPOLY": -1, "NLOG": 1, "NTAU": len(tau_terms), "NEXP": count(exps), "NCOSH": -1, "NSINH": -1,
            "a": [log_a] + [x[0] for x in tau_terms] + [x[0] for x in exps],
            "n": [1.0] + [x[1] for x in tau_terms] + [x[1] for x in exps]}


def as_int(x, what, name):
    if float(x) != int(x):
        raise SystemExit(f"{name}: non-integer {what}")
    return int(x)


def convert_residual(alphar, name):
    power = []        # (n, t, d, l, g): polynomial and exponential terms
    bell = []         # (n, t, d, Alpha, Epsilon, XA, Beta, Gamma, XB): Gaussian-type terms
    nonanalytic = []
    saft = None
    for term in alphar:
        kind = term["type"]
        if kind == "ResidualHelmholtzPower":
            power += [(n, t, d, l, 0.0) for n, t, d, l in zip(term["n"], term["t"], term["d"], term["l"])]
        elif kind == "ResidualHelmholtzExponential":
            power += list(zip(term["n"], term["t"], term["d"], term["l"], term["g"]))
        elif kind == "ResidualHelmholtzLemmon2005":
            # n delta^d tau^t exp(-delta^l - tau^m)
            for n, t, d, l, m in zip(term["n"], term["t"], term["d"], term["l"], term["m"]):
                if m == 0:
                    power.append((n, t, d, l, 0.0))
                else:
                    bell.append((n, t, d, -1.0, 0.0, l, -1.0, 0.0, m))
        elif kind == "ResidualHelmholtzGaussian":
            for n, t, d, eta, eps, beta, gamma in zip(term["n"], term["t"], term["d"], term["eta"],
                                                      term["epsilon"], term["beta"], term["gamma"]):
                bell.append((n, t, d, -eta, eps, 2, -beta, gamma, 2))
        elif kind == "ResidualHelmholtzDoubleExponential":
            # n delta^d tau^t exp(-gd delta^ld - gt tau^lt)
            for n, t, d, gd, ld, gt, lt in zip(term["n"], term["t"], term["d"], term["gd"], term["ld"], term["gt"],
                                              term["lt"]):
                bell.append((n, t, d, -gd, 0.0, ld, -gt, 0.0, lt))
        elif kind == "ResidualHelmholtzNonAnalytic":
            nonanalytic += list(zip(term["n"], term["a"], term["b"], term["beta"], term["A"], term["B"],
                                    term["C"], term["D"]))
        elif kind == "ResidualHelmholtzAssociating":
            if saft is not None:
                raise SystemExit(f"{name}: two association terms")
            saft = {k: float(term[k]) for k in ("a", "epsilonbar", "kappabar", "m", "vbarn")}
        else:
            raise SystemExit(f"{name}: residual term {kind} is not converted yet")
    # Polynomial terms first, so that the first N1 entries of e are the zeros.
    power.sort(key=lambda x: x[3] != 0)
    real = {
        "N1": sum(1 for x in power if x[3] == 0),
        "N2": len(power),
        "a": [float(x[0]) for x in power],
        "t": [float(x[1]) for x in power],
        "d": [as_int(x[2], "density exponent", name) for x in power],
        "e": [as_int(x[3], "density exponent", name) for x in power],
    }
    if any(x[4] != 0 for x in power):
        real["g"] = [float(x[4]) for x in power]
    n1, n2 = len(bell), len(bell) + len(nonanalytic)
    crit = {k: [] for k in ("n", "t", "d", "XA", "XB", "Alpha", "Beta", "Gamma", "Epsilon", "D", "B", "a")}
    for n, t, d, alpha, eps, xa, beta, gamma, xb in bell:
        # XB is an int array; the one published non-integer tau exponent of a
        # bell-shaped term (R125, tau^1.7) is kept in the term's otherwise
        # unused a entry, with XB 0.
        integral = float(xb) == int(xb)
        for k, v in (("n", n), ("t", t), ("d", as_int(d, "density exponent", name)),
                     ("XA", as_int(xa, "density exponent", name)), ("XB", int(xb) if integral else 0),
                     ("Alpha", alpha), ("Beta", beta), ("Gamma", gamma), ("Epsilon", eps), ("D", 0.0), ("B", 0.0),
                     ("a", 0.0 if integral else xb)):
            crit[k].append(v if k in ("d", "XA", "XB") else float(v))
    for n, a, b, beta, A, B, C, D in nonanalytic:
        for k, v in (("n", n), ("t", 0.0), ("d", 1), ("XA", 0), ("XB", 0), ("Alpha", b), ("Beta", beta),
                     ("Gamma", A), ("Epsilon", C), ("D", D), ("B", B), ("a", a)):
            crit[k].append(v if k in ("d", "XA", "XB") else float(v))
    critical = {"N1": n1, "N2": n2, "N3": n2}
    critical.update(crit)
    return real, critical, saft


def count(terms):
    """A term count as the database stores it: -1 for none."""
    return len(terms) or -1


def header(model, reference, base, Tmin, Tmax, pmax, dmax):
    return {"ModelName": model, "LiteratureReference": reference, "BaseModel": base, "PrecisionComment": "",
            "TemperatureMin": float(Tmin), "TemperatureMax": float(Tmax), "PressureMax": float(pmax),
            "DensityMax": float(dmax)}


def ancillary(code, model, reference, Tmin, Tmax, Tr, pr, dr, groups):
    rec = header(model, reference, code, Tmin, Tmax, -1.0, -1.0)
    rec.update({"ReducingParameterForTemperature": float(Tr), "ReducingParameterForPressure": float(pr),
                "ReducingParameterForDensity": float(dr)})
    a, p = [], []
    for k, group in enumerate(groups + [[]] * (3 - len(groups))):
        rec[f"N{k + 1}"] = count(group)
        a += [float(x[0]) for x in group]
        p += [float(x[1]) for x in group]
    rec["a"], rec["p"] = a, p
    return rec


def melting_part(m, part, name):
    """One branch of a public melting line as term groups of the general form
    p/p_r = sum a theta^p + sum a (theta - 1)^p, theta = T/T_r."""
    p0 = part["p_0"]
    if m["type"] == "polynomial_in_Tr":  # p/p0 = 1 + sum a ((T/T0)^t - 1)
        return [[(1 - sum(part["a"]), 0.0)] + list(zip(part["a"], part["t"]))]
    if m["type"] == "polynomial_in_Theta":  # p/p0 = 1 + sum a (T/T0 - 1)^t
        return [[(1.0, 0.0)], list(zip(part["a"], part["t"]))]
    if m["type"] == "Simon":  # p = p0 + a ((T/T0)^c - 1), reduced with a
        return [[(p0 / part["a"] - 1, 0.0), (1.0, part["c"])]]
    raise SystemExit(f"{name}: melting line {m['type']} is not converted yet")


def convert_melting_line(m, name, T_triple):
    ref = m.get("BibTeX", "")
    parts = m["parts"]
    if name == "WATER":
        # The ice phases are evaluated from their own published constants.
        return ancillary("MLW", "Melting pressure of the ice phases", ref, 251.165, 715.0, 273.16, 0.611657, 0.0, [])
    if name == "PARAHYDROGEN":
        # Two constant-plus-power laws in MPa and K: pair 0-1 at or below
        # 22 K, pair 2-3 above.
        if m["type"] != "Simon" or len(parts) != 2 or parts[0]["T_max"] != 22 or any(x["T_0"] != 1 for x in parts):
            raise SystemExit(f"{name}: unexpected melting line")
        terms = []
        for part in parts:
            terms += [((part["p_0"] - part["a"]) / 1e6, 0.0), (part["a"] / 1e6, part["c"])]
        return ancillary("MLP", "Melting pressure", ref, parts[0]["T_min"], parts[1]["T_max"], 1.0, 1000.0, 0.0,
                         [terms])
    # Several branches: the general form holds one, the branch that starts at
    # the triple point (the liquid's own melting line).
    part = parts[0]
    if len(parts) > 1 and abs(min(part["T_min"], part["T_0"]) - T_triple) > 1e-6:
        raise SystemExit(f"{name}: first melting branch does not start at the triple point")
    T_lo, T_hi = sorted((part["T_min"], part["T_max"]))
    p_r = part["a"] if m["type"] == "Simon" else part["p_0"]
    return ancillary("ML1", "Melting pressure", ref, T_lo, T_hi, part["T_0"], p_r / 1000, 0.0,
                     melting_part(m, part, name))


def convert_ancillaries(anc, name, pseudo_pure, T_triple, iapws_dir):
    out = {}
    for key, slot in (("pS", "VaporPressure"), ("pV", "VaporPressure"), ("pL", "LiquidPressure")):
        if key not in anc or (key == "pL" and not pseudo_pure):
            continue
        x = anc[key]
        code = "PS5" if x["using_tau_r"] else "PS3"
        out[slot] = ancillary(code, "Vapour pressure" if slot == "VaporPressure" else "Bubble pressure",
                              x.get("BibTeX", ""), x["Tmin"], x["Tmax"], x["T_r"], x["reducing_value"] / 1000, 0.0,
                              [list(zip(x["n"], x["t"]))])
    if name == "WATER":
        a, p = WATER_VAPOUR_PRESSURE
        out["VaporPressure"] = ancillary("PS6", "Vapour pressure", "IAPWS-SR1-86(1992)", 273.16, 647.096, 647.096,
                                         22064.0, 0.0, [list(zip(a, p))])
    if pseudo_pure:
        return out  # pseudo-pure fluids keep only their two pressure lines
    for key, slot, exp_code, lin_code in (("rhoL", "BubbleDensity", "DL3", "DL1"),
                                          ("rhoV", "DewDensity", "DV3", "DV1")):
        if key not in anc:
            continue
        x = anc[key]
        if x["type"].endswith("noexp"):
            code = lin_code
            if x["using_tau_r"]:
                raise SystemExit(f"{name}: {key} without exponential but with T_r/T")
        else:
            code = exp_code[:2] + ("5" if x["using_tau_r"] else "3")
        out[slot] = ancillary(code, "Saturated density", x.get("BibTeX", ""), x["Tmin"], x["Tmax"], x["T_r"], 0.0,
                              x["reducing_value"] / 1000, [list(zip(x["n"], x["t"]))])
    if "melting_line" in anc:
        out["MeltingPressure"] = convert_melting_line(anc["melting_line"], name, T_triple)
    if name == "WATER":
        sub = json.load(open(os.path.join(iapws_dir, "sublimation_2011.json")))
        out["SublimationPressure"] = ancillary("SB3", "Sublimation pressure of ice Ih", "IAPWS-R14-08(2011)", 50.0,
                                               sub["Tt_K"], sub["Tt_K"], sub["pt_Pa"] / 1000, 0.0,
                                               [list(zip(sub["a"], sub["b"]))])
    # Slots in the order of the record.
    order = ("BubbleDensity", "DewDensity", "VaporPressure", "MeltingPressure", "SublimationPressure",
             "LiquidPressure")
    return {k: out[k] for k in order if k in out}


def normal_boiling_point(vp):
    """Temperature where the vapour-pressure ancillary gives 101.325 kPa."""
    Tr, pr = vp["ReducingParameterForTemperature"], vp["ReducingParameterForPressure"]
    form = int(vp["BaseModel"][2])
    f = 0.5 if form % 2 == 0 else 1.0

    def p(T):
        th = 1 - T / Tr
        S = sum(a * abs(th) ** (f * e) for a, e in zip(vp["a"], vp["p"]))
        return pr * math.exp(Tr / T * S if form in (5, 6) else S)

    lo, hi = vp["TemperatureMin"], vp["TemperatureMax"]
    if not p(lo) < 101.325 < p(hi):
        return 0.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if p(mid) < 101.325 else (lo, mid)
    return 0.5 * (lo + hi)


def equation_code(name, index, eos_json):
    if index == 0:
        return FIRST_CODE.get(name, "FEQ")
    if index == 1 and name in SECOND_CODE:
        return SECOND_CODE[name]
    if index > 1:
        raise SystemExit(f"{name}: more than two equations")
    terms = eos_json["alphar"]
    short = len(terms) == 1 and terms[0]["type"] == "ResidualHelmholtzPower" and len(terms[0]["n"]) == 12
    return "FES" if short else "FE1"


def critical_point(src, eos_json):
    """The file's critical point, with T and rho taken from the equation's
    reducing point where they agree to rounding (the files print both as
    computed numbers that differ in the last digit)."""
    crit = dict(src["STATES"]["critical"])
    red = eos_json["STATES"]["reducing"]
    for key in ("T", "rhomolar"):
        if abs(crit[key] - red[key]) <= 1e-12 * abs(red[key]):
            crit[key] = red[key]
    return crit


def convert_eos(src, name, eos_json, code):
    """One public equation as an EOSCoefficients dict."""
    crit = critical_point(src, eos_json)
    triple = src["STATES"].get("triple_liquid", {})
    red = eos_json["STATES"]["reducing"]
    R = eos_json["gas_constant"]
    M = eos_json["molar_mass"] * 1000
    T_red, rho_red = red["T"], red["rhomolar"] / 1000
    lit = eos_json.get("BibTeX_EOS", "")
    Tmin, Tmax, pmax = eos_json.get("Ttriple", 0.0), eos_json.get("T_max", 0.0), eos_json.get("p_max", 0.0) / 1000
    dmax = triple.get("rhomolar", 0.0) / 1000
    if name in PH0_FLUIDS:
        ideal = header("Ideal-gas part, direct form", eos_json.get("BibTeX_CP0") or lit, "PH0", Tmin, Tmax, pmax,
                       dmax)
        ideal.update({"CPP_ReducingParameterForTemperature": 0.0, "CPP_ReducingParameterForCP0": 0.0})
        ideal.update(convert_ideal_ph0(eos_json["alpha0"], name))
        dropped = False
    else:
        lead, poly_a, poly_n, exp_a, exp_n, dropped = convert_ideal(eos_json["alpha0"], T_red, R, name)
        ideal = header("Ideal-gas part, cp0 form", eos_json.get("BibTeX_CP0") or lit, "CPP", Tmin, Tmax, pmax,
                       dmax)
        ideal.update({"CPP_ReducingParameterForTemperature": float(T_red), "CPP_ReducingParameterForCP0": float(R),
                      "NPOLY": count(poly_a), "NLOG": -1, "NTAU": -1, "NEXP": count(exp_a), "NCOSH": -1,
                      "NSINH": -1,
                      "a": [float(x) for x in lead] + poly_a + exp_a, "n": [0.0, 0.0] + poly_n + exp_n})
    real, critical, saft = convert_residual(eos_json["alphar"], name)
    rp = header("Helmholtz equation of state", lit, code, Tmin, Tmax, pmax, dmax)
    rp.update({"MolarMass": M, "TripleTemperature": float(Tmin), "TriplePressure": triple.get("p", 0.0) / 1000,
               "TripleDensity": dmax, "NormalBoilingPoint": 0.0,
               "AcentricFactor": float(eos_json.get("acentric", 0.0)),
               "CriticalTemperature": float(crit["T"]),
               "CriticalTemperatureCalcBugfixOffset": float(T_red - crit["T"]),
               "CriticalTemperatureCalcComment": "" if T_red == crit["T"] else
               "the equation is reduced with %s K" % repr(float(T_red)),
               "CriticalPressure": crit["p"] / 1000, "CriticalDensity": crit["rhomolar"] / 1000,
               "ReducingParameterForTemperature": float(T_red), "ReducingParameterForDensity": rho_red,
               "GasConstant": float(R)})
    rp.update(real)
    eos = {"IdealPart": ideal, "RealPart": rp, "CriticalPart": critical}
    if saft is not None:
        eos["SaftAssociating"] = saft
    n_ideal = len(ideal["a"])
    n_residual = real["N2"] + critical["N3"] + (1 if saft else 0)
    if n_ideal > 20 or n_residual > 60:
        raise SystemExit(f"{name} {code}: {n_ideal} ideal or {n_residual} residual terms exceed the room")
    return eos, dropped


def convert(path, name, iapws_dir):
    src = json.load(open(path))
    info, eos0 = src["INFO"], src["EOS"][0]
    crit = critical_point(src, eos0)
    M = eos0["molar_mass"] * 1000
    Tmin = eos0.get("Ttriple", 0.0)
    pseudo_pure = bool(eos0.get("pseudo_pure", False))
    env = info.get("ENVIRONMENTAL", {})
    ref_state, T_ref, p_ref = reference_state(name)

    synonyms = [a for a in info.get("ALIASES", []) if a.upper() != name and a.upper() != info.get("NAME", "").upper()]
    rec = {
        "fluidName": name, "RefpropName": info.get("REFPROP_NAME", name) + ".FLD", "ShortName": name,
        "CASnumber": info.get("CAS", ""), "Fullname": info.get("NAME", name),
        "ChemicalFormula": plain_formula(info.get("FORMULA", "")), "Synonym": synonyms[0] if synonyms else "",
        "MolarMass": M, "TripleTemperature": float(Tmin), "NormalBoilingPoint": 0.0,
        "CriticalTemperatureCalc": float(crit["T"]), "CriticalPressureCalc": crit["p"] / 1000,
        "CriticalDensityCalc": crit["rhomolar"] / 1000, "AcentricFactor": float(eos0.get("acentric", 0.0)),
        "DipoleMoment": -1.0, "DefaultReferenceState": ref_state, "T_reference": T_ref, "p_reference": p_ref,
        "h_reference": 0.0, "s_reference": 0.0, "UNNumber": "", "Family": "",
        "HeatingValue": -1.0, "GWP": float(env.get("GWP100", -1.0)), "ODP": float(env.get("ODP", -1.0)),
        "RCL": -1.0, "SafetyGroup": env.get("ASHRAE34", "") if env.get("ASHRAE34", "UNKNOWN") != "UNKNOWN" else "",
    }
    equations = {}
    for index, eos_json in enumerate(src["EOS"]):
        code = equation_code(name, index, eos_json)
        eos, dropped = convert_eos(src, name, eos_json, code)
        ideal = eos["IdealPart"]
        if index == 0 and ref_state in ("OTH", "OT0"):
            if dropped or ideal["BaseModel"] != "CPP":
                raise SystemExit(f"{name}: absolute reference state needs the cp0 integration constants")
            ideal["_R"] = eos_json["gas_constant"]
            rho = density_at(rec, eos, T_ref, p_ref * 1000)
            h, s, _ = h_s_p(rec, eos, T_ref, rho)
            rec["h_reference"], rec["s_reference"] = h, s
            ideal.pop("_R")
        # The default reference state is applied only when the tau constant is 0.
        lead = (1, 2) if ideal["BaseModel"] == "PH0" else (0, 1)
        for i in lead:
            ideal["a"][i] = 0.0
        if ideal["BaseModel"] == "CPP":
            T_red = eos["RealPart"]["ReducingParameterForTemperature"]
            check_ideal_mapping(name, eos_json["alpha0"], ideal, T_red, eos_json["gas_constant"], T_red)
        equations[code] = eos

    rec["EOS"] = equations
    rec["SelectedEOS"] = SELECTED.get(name, "FEQ")
    if rec["SelectedEOS"] not in equations:
        raise SystemExit(f"{name}: selected equation {rec['SelectedEOS']} missing")
    rec["Ancillaries"] = convert_ancillaries(src.get("ANCILLARIES", {}), name, pseudo_pure, Tmin, iapws_dir)
    vp = rec["Ancillaries"].get("VaporPressure") or rec["Ancillaries"].get("LiquidPressure")
    if vp is not None:
        nbp = normal_boiling_point(vp)
        rec["NormalBoilingPoint"] = nbp
        for eos in equations.values():
            eos["RealPart"]["NormalBoilingPoint"] = nbp
    if name in SAT_TABLE_POINTS:
        rec["numberOfSatTablePoints"] = SAT_TABLE_POINTS[name]
    if pseudo_pure:
        rec["PseudoPureFluid"] = True
    if (name in SAT_TABLE_START) != pseudo_pure:
        raise SystemExit(f"{name}: pseudo-pure flag and start densities disagree")
    if name in SAT_TABLE_START:
        rec["satTableStartLiquidDensity"], rec["satTableStartVapourDensity"] = SAT_TABLE_START[name]
    # Transport and surface tension: see the note at the top of this file.
    transport = convert_transport(src, name, rec, os.path.dirname(path))
    if transport is not None:
        rec["TransportProperties"] = transport
    return rec


# Set by main(): public fluid names (file stems, names, aliases; upper case)
# to database names, for the reference fluids of ECS blocks; and the notes
# on transport blocks that have no record form.
REFERENCE_NAMES = {}
TRANSPORT_NOTES = []
# CO2's current blocks are hardcoded; its 1998 viscosity maps.
TRANSPORT_SOURCES = {"CO2": "CarbonDioxide_transport1998.json"}


# The database keeps no transport set for these, and an empty one for
# orthohydrogen.
NO_TRANSPORT_SET = {"SES36"}
EMPTY_TRANSPORT_SET = {"ORTHOHYDROGEN"}
# Ethylbenzene's published viscosity has a residual term of no supported form;
# the public file's ECS stand-in would answer in its place, so it is left out
# and the fluid has no viscosity (its own conductivity stays).
ECS_LEFT_OUT = {"ETHYLBENZENE"}


def convert_transport(src, name, rec, data_dir):
    """The transport set of one fluid, or None (tools/helmholtz_transport.py)."""
    if name in NO_TRANSPORT_SET:
        return None
    if name in EMPTY_TRANSPORT_SET:
        return {}
    rp = rec["EOS"][rec["SelectedEOS"]]["RealPart"]
    viscosity_source = None
    if name in TRANSPORT_SOURCES:
        viscosity_source = json.load(open(os.path.join(data_dir, TRANSPORT_SOURCES[name])))["TRANSPORT"]
    transport = helmholtz_transport.convert_transport(src, name, rp, rec["CriticalDensityCalc"], REFERENCE_NAMES,
                                                      TRANSPORT_NOTES, viscosity_source)
    if name in ECS_LEFT_OUT:
        transport.pop("ExtendedCorrespondingStates", None)
    return merge_transport_blocks(transport, name, os.path.join(os.path.dirname(os.path.abspath(data_dir)),
                                                                "transport"))


# The field macro of each transport slot in the coefficient record's header;
# a merged block's keys are put in the struct's order (designated initialisers).
SLOT_FIELD_MACROS = {"Viscosity": "KORVELLA_VISCOSITY_FIELDS",
                     "ThermalConductivity": "KORVELLA_CONDUCTIVITY_FIELDS",
                     "ViscosityReducedCrossSection": "KORVELLA_CROSS_SECTION_FIELDS",
                     "CriticalEnhancement": "KORVELLA_CRITICAL_ENHANCEMENT_FIELDS",
                     "ExtendedCorrespondingStates": "KORVELLA_ECS_FIELDS",
                     "SurfaceTension": "KORVELLA_SURFACE_TENSION_FIELDS"}


def field_order(macro):
    """Field names of a field macro of helmholtz_coefficients.h, in order."""
    header = open(os.path.join(ROOT, "src", "vlefluid", "helmholtz", "helmholtz_coefficients.h")).read()

    def body(name):
        m = re.search(r"#define " + name + r"\(X[^)]*\)((?:[^\n]*\\\n)*[^\n]*)", header)
        if m is None:
            raise SystemExit(f"field macro {name} not found")
        return m.group(1)
    names = []
    for line in body(macro).splitlines():
        if "KORVELLA_HEADER_FIELDS" in line:
            names += re.findall(r"X\(\w+, (\w+)", body("KORVELLA_HEADER_FIELDS"))
        else:
            names += re.findall(r"X\(\w+, (\w+)", line)
    return names


def in_field_order(slot, block):
    order = field_order(SLOT_FIELD_MACROS[slot])
    unknown = [k for k in block if k not in order]
    if unknown:
        raise SystemExit(f"{slot}: keys {unknown} are not fields of the record")
    return {k: block[k] for k in order if k in block}


# Only these provenance states leave a block's precision comment empty; every
# other one (fitted, refitted parts, ECS deviations) is carried into it.
PLAIN_PROVENANCE = {"exact", "published"}


def merge_transport_blocks(transport, name, transport_dir):
    """Blocks of transport_dir/<NAME>.json (published correlations in the
    coefficient-file layout) replace the slots of the same name; slots the
    file does not name stay. Each block keeps its citation as its literature
    text; where its provenance says fitted or approximate, that goes into its
    precision comment."""
    path = os.path.join(transport_dir, name + ".json")
    if not os.path.exists(path):
        return transport
    data = json.load(open(path))
    blocks = data["TransportProperties"]
    provenance = {p["block"]: p for p in data.get("provenance", [])}
    merged = dict(transport or {})
    for slot, block in blocks.items():
        block = dict(block)
        origin = provenance.get(slot)
        if origin is not None:
            if not block.get("LiteratureReference"):
                block["LiteratureReference"] = origin["source"]
            status = origin.get("status", "")
            if not block.get("PrecisionComment") and status not in PLAIN_PROVENANCE:
                detail = origin.get("max_rel_dev")
                block["PrecisionComment"] = status + ("; " + detail if detail else "")
        merged[slot] = in_field_order(slot, block)
        TRANSPORT_NOTES.append("%s: %s from %s" % (name, slot, os.path.basename(path)))
    order = ["SurfaceTension", "Viscosity", "ThermalConductivity", "ViscosityReducedCrossSection",
             "CriticalEnhancement", "ExtendedCorrespondingStates"]
    return {key: merged[key] for key in order if key in merged}


def check_ideal_mapping(name, alpha0, ideal, T_red, R, Tc):
    """The mapped cp0 form differs from the public alpha0 only by a + b tau."""
    def public(tau):
        s = 0.0
        for t in alpha0:
            k = t["type"]
            if k == "IdealGasHelmholtzLogTau":
                s += t["a"] * math.log(tau)
            elif k == "IdealGasHelmholtzPower":
                s += sum(n * tau ** e for n, e in zip(t["n"], t["t"]))
            elif k == "IdealGasHelmholtzPlanckEinstein":
                s += sum(n * math.log(1 - math.exp(-e * tau)) for n, e in zip(t["n"], t["t"]))
            elif k == "IdealGasHelmholtzPlanckEinsteinFunctionT":
                s += sum(n * math.log(1 - math.exp(-v * tau / t["Tcrit"])) for n, v in zip(t["n"], t["v"]))
            elif k in ("IdealGasHelmholtzLead", "IdealGasHelmholtzEnthalpyEntropyOffset"):
                pass
            else:
                return None
        return s

    ip = dict(ideal, _R=R)
    taus = [0.4, 1.0, 2.5]
    diffs = []
    for tau in taus:
        pub = public(tau)
        if pub is None:
            return
        diffs.append(ideal_cpp(ip, Tc, tau, 1.0)[0].real - pub)
    # second difference of a linear function of tau is 0
    slope1 = (diffs[1] - diffs[0]) / (taus[1] - taus[0])
    slope2 = (diffs[2] - diffs[1]) / (taus[2] - taus[1])
    if abs(slope1 - slope2) > 1e-9 * (1 + abs(slope1)):
        raise SystemExit(f"{name}: mapped ideal part does not reproduce the public one")


# ---- C++ source ------------------------------------------------------------------

FIELD_ORDER = {}


def cpp_number(x):
    if isinstance(x, bool):
        return "true" if x else "false"
    if isinstance(x, int):
        return str(x)
    r = repr(float(x))
    if r in ("inf", "-inf", "nan"):
        raise SystemExit("non-finite number")
    return r


def cpp_string(s):
    out = '"'
    for ch in s.encode("utf-8"):
        c = chr(ch)
        if c in '"\\':
            out += "\\" + c
        elif 32 <= ch < 127 and c != "?":
            out += c
        else:
            out += "\\%03o" % ch
    return out + '"'


class Emitter:
    """Collects the definitions of one generated source file. Names are
    unique within the file; they live in an unnamed namespace."""

    def __init__(self):
        self.lines = []
        self.count = 0

    def name(self, prefix):
        self.count += 1
        return f"{prefix}{self.count}"

    def array(self, ctype, values):
        if not values:  # one shared placeholder per type for unused arrays
            name = f"kEmpty_{ctype}"
            if self.count == 0 or f"{ctype} {name}[1] = {{}};" not in self.lines:
                self.lines.append(f"{ctype} {name}[1] = {{}};")
            return name
        name = self.name("k")
        body = ", ".join(cpp_number(v) for v in values)
        self.lines.append(f"{ctype} {name}[] = {{{body}}};")
        return name

    def record(self, ctype, body):
        name = self.name("kRecord")
        self.lines.append(f"{ctype} {name} = {body};")
        return name


TEXT_KEYS = {"ModelName", "LiteratureReference", "PrecisionComment", "CriticalTemperatureCalcComment",
             "fluidName", "RefpropName", "ShortName", "CASnumber", "Fullname", "ChemicalFormula", "Synonym",
             "UNNumber", "Family", "SafetyGroup"}
INT_ARRAYS = {"d", "e", "XA", "XB"}
REF_CODES = {"IIR": 1, "NBP": 2, "TRP": 3, "ASH": 4, "OTH": 5, "OT0": 6}


def designated(em, rec, skip=(), int_arrays=(), code_keys=None):
    parts = []
    for key, value in rec.items():
        if key in skip:
            continue
        if code_keys and key in code_keys:
            parts.append(f".{key} = {code_keys[key](value)}")
        elif isinstance(value, str):
            if key == "CriticalTemperatureCalcComment" and value == "":
                continue
            parts.append(f".{key} = {cpp_string(value)}")
        elif isinstance(value, list):
            ctype = "int" if key in int_arrays else "double"
            parts.append(f".{key} = {em.array(ctype, value)}")
        else:
            parts.append(f".{key} = {cpp_number(value)}")
    return "{" + ", ".join(parts) + "}"


# Transport sub-records: (key of the record's "TransportProperties" dict,
# C++ type). Keys of each sub-record dict must follow the struct's field order
# (designated initialisers); "BaseModel" of viscosity and conductivity is given
# as its code name (VS0/VS1, TC0/TC1) and stored as the int code.
TRANSPORT_SLOTS = (("Viscosity", "ViscosityCoefficients"),
                   ("ThermalConductivity", "ThermalConductivityCoefficients"),
                   ("ViscosityReducedCrossSection", "ReducedCrossSectionCoefficients"),
                   ("CriticalEnhancement", "CriticalEnhancementCoefficients"),
                   ("ExtendedCorrespondingStates", "ECSCoefficients"),
                   ("SurfaceTension", "SurfaceTensionCoefficients"))
VISCOSITY_CODES = {"VS0": 1, "VS1": 2}
CONDUCTIVITY_CODES = {"TC0": 1, "TC1": 2}
TRANSPORT_CODES = {"Viscosity": {"BaseModel": VISCOSITY_CODES},
                   "ThermalConductivity": {"BaseModel": CONDUCTIVITY_CODES},
                   "ExtendedCorrespondingStates": {"etaModel": VISCOSITY_CODES, "tcxModel": CONDUCTIVITY_CODES}}
ANCILLARY_SLOTS = ("BubbleDensity", "DewDensity", "VaporPressure", "MeltingPressure", "SublimationPressure",
                   "LiquidPressure")


def identifier(name):
    return "k" + re.sub(r"[^A-Za-z0-9]", "_", name)


def emit_fluid(em, rec):
    """Definitions of one fluid's sub-records; returns the exported names of
    its equation table, ancillary set and transport set (or None)."""
    ident = identifier(rec["fluidName"])
    eos_names = []
    for code, eos in rec["EOS"].items():
        ideal = designated(em, eos["IdealPart"], code_keys={"BaseModel": lambda v: {"PH0": 1, "CPP": 2}.get(v, 0)})
        real = designated(em, eos["RealPart"], int_arrays=INT_ARRAYS)
        critical = designated(em, eos["CriticalPart"], int_arrays=INT_ARRAYS)
        saft = ""
        if eos.get("SaftAssociating"):
            saft = ", .SaftAssociating = &" + em.record("SaftAssociatingCoefficients",
                                                       designated(em, eos["SaftAssociating"]))
        eos_names.append(em.record("EOSCoefficients", f"{{.IdealPart = {ideal}, .RealPart = {real}, "
                                                      f".CriticalPart = {critical}{saft}}}"))
    slots = []
    for slot in ANCILLARY_SLOTS:
        if slot in rec["Ancillaries"]:
            var = em.record("AncillaryCoefficients", designated(em, rec["Ancillaries"][slot]))
            slots.append(f".{slot} = &{var}")
    em.lines.append(f"}}  // namespace")
    em.lines.append(f"EOSCoefficients* {ident}_equations[] = {{{', '.join('&' + v for v in eos_names)}}};")
    em.lines.append(f"AncillaryCoefficientsSet {ident}_ancillaries = {{{', '.join(slots)}}};")
    transport = None
    if "TransportProperties" in rec:
        em.lines.append("namespace {")
        tslots = []
        for slot, ctype in TRANSPORT_SLOTS:
            sub = rec["TransportProperties"].get(slot)
            if sub is not None:
                keys = {key: (lambda v, c=codes: c.get(v, 0)) for key, codes in TRANSPORT_CODES.get(slot, {}).items()}
                tslots.append(f".{slot} = &" + em.record(ctype, designated(em, sub, code_keys=keys)))
        em.lines.append(f"}}  // namespace")
        transport = f"{ident}_transport"
        em.lines.append(f"TransportCoefficientsSet {transport} = {{{', '.join(tslots)}}};")
    em.lines.append("namespace {")
    return f"{ident}_equations", f"{ident}_ancillaries", transport


def database_entry(em, rec, equations, ancillaries, transport):
    top = {k: v for k, v in rec.items()
           if k not in ("EOS", "SelectedEOS", "Ancillaries", "TransportProperties", "numberOfSatTablePoints",
                        "PseudoPureFluid", "satTableStartLiquidDensity", "satTableStartVapourDensity")}
    body = designated(em, top, code_keys={"DefaultReferenceState": lambda v: REF_CODES.get(v, 0)})[1:-1]
    extra = [f".SelectedEOS = {cpp_string(rec['SelectedEOS'])}", f".numberOfEOS = {len(rec['EOS'])}",
             f".EOSArray = {equations}", f".Ancillaries = &{ancillaries}"]
    if transport:
        extra.append(f".TransportProperties = &{transport}")
    for key in ("numberOfSatTablePoints", "PseudoPureFluid", "satTableStartLiquidDensity",
                "satTableStartVapourDensity"):
        if rec.get(key):
            extra.append(f".{key} = {cpp_number(rec[key])}")
    return "    {" + body + ", " + ", ".join(extra) + "},"


GENERATED_NOTE = ["// Generated by tools/generate_helmholtz_fluids.py from the coefficient files in",
                  "// generated/fluids/. Do not edit.",
                  "// clang-format off",
                  '#include "vlefluid/helmholtz/helmholtz_coefficients.h"',
                  ""]

# Fluids per generated part file, so that no file grows beyond about 1 MB.
FLUIDS_PER_PART = 20


def emit_database(records):
    """The sources: helmholtz_database.cpp (the entries) and
    helmholtz_database_<k>.cpp (the sub-records of FLUIDS_PER_PART fluids
    each). Returns {file name: text}."""
    files = {}
    exported = []
    entry_em = Emitter()
    entries = []
    for part in range(0, len(records), FLUIDS_PER_PART):
        em = Emitter()
        em.lines.append("namespace {")
        for rec in records[part:part + FLUIDS_PER_PART]:
            names = emit_fluid(em, rec)
            exported.append(names)
            entries.append(database_entry(entry_em, rec, *names))
        em.lines.append("}  // namespace")
        out = GENERATED_NOTE + ["namespace Korvella::Helmholtz::database {", ""] + em.lines + \
            ["", "}  // namespace Korvella::Helmholtz::database", ""]
        files[f"helmholtz_database_{part // FLUIDS_PER_PART + 1}.cpp"] = "\n".join(out)
    declarations = []
    for equations, ancillaries, transport in exported:
        declarations.append(f"extern EOSCoefficients* {equations}[];")
        declarations.append(f"extern AncillaryCoefficientsSet {ancillaries};")
        if transport:
            declarations.append(f"extern TransportCoefficientsSet {transport};")
    out = GENERATED_NOTE + ["namespace Korvella::Helmholtz {", "namespace database {"] + declarations + \
        ["}  // namespace database", "namespace {"] + entry_em.lines + \
        ["}  // namespace", "", "using namespace database;", "", "HelmholtzCoefficients helmholtzDatabase[] = {"]
    out += entries
    out += ["};",
            "const int helmholtzDatabase_size = sizeof(helmholtzDatabase) / sizeof(helmholtzDatabase[0]);",
            "", "}  // namespace Korvella::Helmholtz", ""]
    files["helmholtz_database.cpp"] = "\n".join(out)
    return files


def convert_outside_database(args, names):
    """--out: the STEM=NAME fluids into args.out, the database untouched."""
    DROPPABLE_IDEAL_TERMS.add("IdealGasHelmholtzPlanckEinsteinGeneralized")
    iapws_dir = os.path.join(os.path.dirname(os.path.abspath(args.data)), "iapws")
    os.makedirs(args.out, exist_ok=True)
    for stem, name in names.items():
        info = json.load(open(os.path.join(args.data, stem + ".json")))["INFO"]
        for alias in [stem, info.get("NAME", "")] + info.get("ALIASES", []):
            REFERENCE_NAMES.setdefault(alias.upper(), name)
    for item in args.names:
        stem, _, name = item.partition("=")
        if not name:
            raise SystemExit(f"{item}: expected STEM=NAME")
        rec = convert(os.path.join(args.data, stem + ".json"), name, iapws_dir)
        path = os.path.join(args.out, f"VLEFluid_{name}.json")
        with open(path + ".tmp", "w") as f:
            json.dump(rec, f, indent=1)
            f.write("\n")
        os.replace(path + ".tmp", path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", default=DEFAULT_DATA)
    ap.add_argument("--out", help="convert STEM=NAME fluids into this folder only")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    names = json.load(open(os.path.join(args.data, "database_names.json")))
    if args.out:
        convert_outside_database(args, names)
        return
    files = {v: k for k, v in names.items()}
    wanted = args.names or sorted(files)
    iapws_dir = os.path.join(os.path.dirname(os.path.abspath(args.data)), "iapws")
    fluid_dir = os.path.join(OUT_DIR, "fluids")
    os.makedirs(fluid_dir, exist_ok=True)
    for stem, name in names.items():
        info = json.load(open(os.path.join(args.data, stem + ".json")))["INFO"]
        for alias in [stem, info.get("NAME", "")] + info.get("ALIASES", []):
            REFERENCE_NAMES.setdefault(alias.upper(), name)
    for name in wanted:
        rec = convert(os.path.join(args.data, files[name] + ".json"), name, iapws_dir)
        with open(os.path.join(fluid_dir, f"VLEFluid_{name}.json"), "w") as f:
            json.dump(rec, f, indent=1)
            f.write("\n")
    # The database is generated from every converted file, sorted by name in byte order.
    records = []
    for fn in sorted(os.listdir(fluid_dir)):
        if fn.startswith("VLEFluid_") and fn.endswith(".json"):
            records.append(json.load(open(os.path.join(fluid_dir, fn))))
    records.sort(key=lambda r: r["fluidName"].encode())
    for old in os.listdir(OUT_DIR):
        if re.fullmatch(r"helmholtz_database(_\d+)?\.cpp", old):
            os.remove(os.path.join(OUT_DIR, old))
    for fn, text in emit_database(records).items():
        with open(os.path.join(OUT_DIR, fn), "w") as f:
            f.write(text)
    for note in TRANSPORT_NOTES:
        print("transport: " + note, file=sys.stderr)
    print(f"{len(records)} fluids in the database", file=sys.stderr)


if __name__ == "__main__":
    main()
