#!/usr/bin/env python3
"""Converts the public fluid files (shared/data/fluids) into this library's
Helmholtz coefficient files (VLEFluid_<NAME>.json) and generates the C++
source of the compiled-in database from those files.

    tools/generate_helmholtz_fluids.py [--data DIR] [NAME ...]

Writes src/vlefluid/helmholtz/generated/fluids/VLEFluid_<NAME>.json and
src/vlefluid/helmholtz/generated/helmholtz_database.cpp. Without NAMEs it
converts the fluids listed in FLUIDS below.

Mapping of the public equations onto the coefficient record:
  residual power / exponential terms -> RealPart (a, t, d, e = l)
  Gaussian terms                     -> CriticalPart terms 0..N1-1
                                        (Alpha = -eta, Beta = -beta, XA = XB = 2)
  non-analytic terms                 -> CriticalPart terms N1..N2-1
                                        (Alpha = b, Beta = beta, Gamma = A, Epsilon = C)
  ideal part                         -> the cp0 form (CPP) with cp_red = R and
                                        T_cpp = T_red, so that f = 1:
     lead a1 + a2 tau   -> a[0], a[1]
     a ln tau           -> polynomial term of exponent 0, coefficient a + 1
                           (the form already holds -ln tau)
     n tau^k            -> polynomial term of exponent -k, coefficient n k (1 - k)
     n ln(1-exp(-t tau))-> exponential term with characteristic temperature t T_red
     PlanckEinsteinFunctionT (n, v) -> exponential term with characteristic temperature v
     CP0Constant / CP0PolyT         -> polynomial terms (their integration
                                       constants only move the reference state)
  The collection's EnthalpyEntropyOffset terms are dropped.

The form integrates at T' = T_c/tau with T_c = CriticalTemperatureCalc +
CriticalTemperatureCalcBugfixOffset; the offset is set to T_red - T_c so that
T' is the temperature the published equation was written with.

Reference states: the lead constants are zeroed for every fluid; for OTH and
OT0 fluids h_reference and s_reference are the published equation's own
values at (T_reference, p_reference), so that after the reset the absolute
h and s are those of the publication.
"""
import argparse
import cmath
import json
import math
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "src", "vlefluid", "helmholtz", "generated")
DEFAULT_DATA = "/work/shared/data/fluids"

# Public file name -> database name of the fluids converted so far.
FLUIDS = {
    "Water": "WATER",
    "R134a": "R134A",
    "CarbonDioxide": "CO2",
    "n-Propane": "PROPANE",
    "Nitrogen": "NITROGEN",
}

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
        s += (cp["n"][j] * delta ** cp["d"][j] * tau ** cp["t"][j] *
              cmath.exp(cp["Alpha"][j] * (delta - cp["Epsilon"][j]) ** cp["XA"][j] +
                        cp["Beta"][j] * (tau - cp["Gamma"][j]) ** cp["XB"][j]))
    for j in range(cp["N1"], cp["N2"]):
        m2 = (delta - 1) ** 2
        theta = (1 - tau) + cp["Gamma"][j] * m2 ** (1 / (2 * cp["Beta"][j]))
        Delta = theta ** 2 + cp["B"][j] * m2 ** cp["a"][j]
        psi = cmath.exp(-cp["Epsilon"][j] * m2 - cp["D"][j] * (tau - 1) ** 2)
        s += cp["n"][j] * Delta ** cp["Alpha"][j] * delta * psi
    if cp["N3"] > cp["N2"]:
        raise SystemExit("terms of the third kind are not converted yet")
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
                if k in (0, 1):
                    raise SystemExit(f"{name}: power term tau^{k} belongs to the lead constants")
                poly_a.append(n * k * (1 - k))
                poly_n.append(float(-k))
        elif kind == "IdealGasHelmholtzPlanckEinstein":
            for n, t in zip(term["n"], term["t"]):
                exp_a.append(float(n))
                exp_n.append(t * T_red)
        elif kind == "IdealGasHelmholtzPlanckEinsteinFunctionT":
            for n, v in zip(term["n"], term["v"]):
                exp_a.append(float(n))
                exp_n.append(v)
        elif kind == "IdealGasHelmholtzCP0Constant":
            poly_a.append(float(term["cp_over_R"]))
            poly_n.append(0.0)
            dropped_constants = True
        elif kind == "IdealGasHelmholtzCP0PolyT":
            for c, t in zip(term["c"], term["t"]):
                poly_a.append(c * T_red ** t)
                poly_n.append(float(t))
            dropped_constants = True
        elif kind == "IdealGasHelmholtzEnthalpyEntropyOffset":
            pass  # a reference-state convention of the public collection
        else:
            raise SystemExit(f"{name}: ideal-gas term {kind} is not converted yet")
    return lead, poly_a, poly_n, exp_a, exp_n, dropped_constants


def convert_residual(alphar, name):
    power = []
    gauss = []
    nonanalytic = []
    for term in alphar:
        kind = term["type"]
        if kind == "ResidualHelmholtzPower":
            power += list(zip(term["n"], term["t"], term["d"], term["l"]))
        elif kind == "ResidualHelmholtzGaussian":
            gauss += list(zip(term["n"], term["t"], term["d"], term["eta"], term["epsilon"], term["beta"],
                              term["gamma"]))
        elif kind == "ResidualHelmholtzNonAnalytic":
            nonanalytic += list(zip(term["n"], term["a"], term["b"], term["beta"], term["A"], term["B"],
                                    term["C"], term["D"]))
        else:
            raise SystemExit(f"{name}: residual term {kind} is not converted yet")
    # Polynomial terms first, so that the first N1 entries of e are the zeros.
    power.sort(key=lambda x: x[3] != 0)
    for x in power:
        if float(x[2]) != int(x[2]) or float(x[3]) != int(x[3]):
            raise SystemExit(f"{name}: non-integer density exponent")
    real = {
        "N1": sum(1 for x in power if x[3] == 0),
        "N2": len(power),
        "a": [float(x[0]) for x in power],
        "t": [float(x[1]) for x in power],
        "d": [int(x[2]) for x in power],
        "e": [int(x[3]) for x in power],
    }
    n1, n2 = len(gauss), len(gauss) + len(nonanalytic)
    crit = {k: [] for k in ("n", "t", "d", "XA", "XB", "Alpha", "Beta", "Gamma", "Epsilon", "D", "B", "a")}
    for n, t, d, eta, eps, beta, gamma in gauss:
        for k, v in (("n", n), ("t", t), ("d", int(d)), ("XA", 2), ("XB", 2), ("Alpha", -eta), ("Beta", -beta),
                     ("Gamma", gamma), ("Epsilon", eps), ("D", 0.0), ("B", 0.0), ("a", 0.0)):
            crit[k].append(v if k in ("d", "XA", "XB") else float(v))
    for n, a, b, beta, A, B, C, D in nonanalytic:
        for k, v in (("n", n), ("t", 0.0), ("d", 1), ("XA", 0), ("XB", 0), ("Alpha", b), ("Beta", beta),
                     ("Gamma", A), ("Epsilon", C), ("D", D), ("B", B), ("a", a)):
            crit[k].append(v if k in ("d", "XA", "XB") else float(v))
    critical = {"N1": n1, "N2": n2, "N3": n2}
    critical.update(crit)
    return real, critical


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
        rec[f"N{k + 1}"] = len(group)
        a += [float(x[0]) for x in group]
        p += [float(x[1]) for x in group]
    rec["a"], rec["p"] = a, p
    return rec


def convert_ancillaries(anc, name, pseudo_pure):
    out = {}
    if "pS" in anc or "pL" in anc:
        for key, slot in (("pS", "VaporPressure"), ("pV", "VaporPressure"), ("pL", "LiquidPressure")):
            if key not in anc:
                continue
            x = anc[key]
            if key == "pS" and x["type"] == "pL" and pseudo_pure:
                slot = "LiquidPressure"
            code = "PS5" if x["using_tau_r"] else "PS3"
            out[slot] = ancillary(code, "Vapour pressure", x.get("BibTeX", ""), x["Tmin"], x["Tmax"], x["T_r"],
                                  x["reducing_value"] / 1000, 0.0, [list(zip(x["n"], x["t"]))])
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
        m = anc["melting_line"]
        ref = m.get("BibTeX", "")
        if name == "WATER":
            out["MeltingPressure"] = ancillary("MLW", "Melting pressure of the ice phases", ref, 251.165, 715.0,
                                               273.16, 0.611657, 0.0, [])
        else:
            if len(m["parts"]) != 1:
                raise SystemExit(f"{name}: melting line in several parts is not converted yet")
            part = m["parts"][0]
            T0, p0 = part["T_0"], part["p_0"]
            if m["type"] == "polynomial_in_Tr":  # p/p0 = 1 + sum a ((T/T0)^t - 1)
                groups = [[(1 - sum(part["a"]), 0.0)] + list(zip(part["a"], part["t"]))]
            elif m["type"] == "polynomial_in_Theta":  # p/p0 = 1 + sum a (T/T0 - 1)^t
                groups = [[(1.0, 0.0)], list(zip(part["a"], part["t"]))]
            elif m["type"] == "Simon":  # p = p0 + a ((T/T0)^c - 1)
                r = part["a"] / p0
                groups = [[(1 - r, 0.0), (r, part["c"])]]
            else:
                raise SystemExit(f"{name}: melting line {m['type']} is not converted yet")
            out["MeltingPressure"] = ancillary("ML1", "Melting pressure", ref, part["T_min"], part["T_max"], T0,
                                               p0 / 1000, 0.0, groups)
    return out


def normal_boiling_point(vp):
    """Temperature where the vapour-pressure ancillary gives 101.325 kPa."""
    Tr, pr = vp["ReducingParameterForTemperature"], vp["ReducingParameterForPressure"]

    def p(T):
        th = 1 - T / Tr
        S = sum(a * abs(th) ** e for a, e in zip(vp["a"], vp["p"]))
        return pr * math.exp(Tr / T * S if vp["BaseModel"] == "PS5" else S)

    lo, hi = vp["TemperatureMin"], vp["TemperatureMax"]
    if not p(lo) < 101.325 < p(hi):
        return 0.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if p(mid) < 101.325 else (lo, mid)
    return 0.5 * (lo + hi)


def convert(path, name):
    src = json.load(open(path))
    info, eos0 = src["INFO"], src["EOS"][0]
    crit = src["STATES"]["critical"]
    triple = src["STATES"].get("triple_liquid", {})
    red = eos0["STATES"]["reducing"]
    R = eos0["gas_constant"]
    M = eos0["molar_mass"] * 1000
    T_red, rho_red = red["T"], red["rhomolar"] / 1000
    pseudo_pure = bool(eos0.get("pseudo_pure", False))
    env = info.get("ENVIRONMENTAL", {})
    ref_state, T_ref, p_ref = reference_state(name)

    lead, poly_a, poly_n, exp_a, exp_n, dropped = convert_ideal(eos0["alpha0"], T_red, R, name)
    if dropped and ref_state in ("OTH", "OT0"):
        raise SystemExit(f"{name}: absolute reference state needs the cp0 integration constants")
    lit = eos0.get("BibTeX_EOS", "")
    Tmin, Tmax, pmax = eos0.get("Ttriple", 0.0), eos0.get("T_max", 0.0), eos0.get("p_max", 0.0) / 1000
    dmax = triple.get("rhomolar", 0.0) / 1000
    ideal = header("Ideal-gas part, cp0 form", eos0.get("BibTeX_CP0") or lit, "CPP", Tmin, Tmax, pmax, dmax)
    ideal.update({"CPP_ReducingParameterForTemperature": float(T_red), "CPP_ReducingParameterForCP0": float(R),
                  "NPOLY": len(poly_a), "NLOG": 0, "NTAU": 0, "NEXP": len(exp_a), "NCOSH": 0, "NSINH": 0,
                  "a": [float(x) for x in lead] + poly_a + exp_a, "n": [0.0, 0.0] + poly_n + exp_n})
    real, critical = convert_residual(eos0["alphar"], name)
    rp = header("Helmholtz equation of state", lit, "FEQ", Tmin, Tmax, pmax, dmax)
    rp.update({"MolarMass": M, "TripleTemperature": float(Tmin), "TriplePressure": triple.get("p", 0.0) / 1000,
               "TripleDensity": dmax, "NormalBoilingPoint": 0.0, "AcentricFactor": float(eos0.get("acentric", 0.0)),
               "CriticalTemperature": float(crit["T"]),
               "CriticalTemperatureCalcBugfixOffset": float(T_red - crit["T"]),
               "CriticalTemperatureCalcComment": "" if T_red == crit["T"] else
               "the equation is reduced with %s K" % repr(float(T_red)),
               "CriticalPressure": crit["p"] / 1000, "CriticalDensity": crit["rhomolar"] / 1000,
               "ReducingParameterForTemperature": float(T_red), "ReducingParameterForDensity": rho_red,
               "GasConstant": float(R)})
    rp.update(real)
    eos = {"IdealPart": ideal, "RealPart": rp, "CriticalPart": critical}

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
    if ref_state in ("OTH", "OT0"):
        ideal["_R"] = R
        rho = density_at(rec, eos, T_ref, p_ref * 1000)
        h, s, _ = h_s_p(rec, eos, T_ref, rho)
        rec["h_reference"], rec["s_reference"] = h, s
    # The default reference state is applied only when the tau constant is 0.
    ideal["a"][0] = ideal["a"][1] = 0.0
    ideal.pop("_R", None)
    check_ideal_mapping(name, eos0["alpha0"], ideal, T_red, R, crit["T"] + (T_red - crit["T"]))

    rec["EOS"] = {"FEQ": eos}
    rec["SelectedEOS"] = "FEQ"
    rec["Ancillaries"] = convert_ancillaries(src.get("ANCILLARIES", {}), name, pseudo_pure)
    vp = rec["Ancillaries"].get("VaporPressure") or rec["Ancillaries"].get("LiquidPressure")
    if vp is not None:
        nbp = normal_boiling_point(vp)
        rec["NormalBoilingPoint"] = rp["NormalBoilingPoint"] = nbp
    if pseudo_pure:
        rec["PseudoPureFluid"] = True
    return rec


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
    def __init__(self):
        self.lines = []
        self.count = 0

    def array(self, ctype, values):
        self.count += 1
        name = f"k{self.count}"
        body = ", ".join(cpp_number(v) for v in values)
        self.lines.append(f"{ctype} {name}[] = {{{body}}};" if values else f"{ctype} {name}[1] = {{}};")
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


def emit_database(records):
    em = Emitter()
    entries = []
    for rec in records:
        name = rec["fluidName"]
        eos_names = []
        for code, eos in rec["EOS"].items():
            em.count += 1
            var = f"kEOS{em.count}"
            ideal = designated(em, eos["IdealPart"], code_keys={"BaseModel": lambda v: {"PH0": 1, "CPP": 2}.get(v, 0)})
            real = designated(em, eos["RealPart"], int_arrays=INT_ARRAYS)
            critical = designated(em, eos["CriticalPart"], int_arrays=INT_ARRAYS)
            em.lines.append(f"EOSCoefficients {var} = {{.IdealPart = {ideal}, .RealPart = {real}, "
                            f".CriticalPart = {critical}}};")
            eos_names.append(var)
        em.count += 1
        eos_array = f"kEOSArray{em.count}"
        em.lines.append(f"EOSCoefficients* {eos_array}[] = {{{', '.join('&' + v for v in eos_names)}}};")
        slots = []
        for slot in ("BubbleDensity", "DewDensity", "VaporPressure", "MeltingPressure", "SublimationPressure",
                     "LiquidPressure"):
            if slot in rec["Ancillaries"]:
                em.count += 1
                var = f"kAncillary{em.count}"
                em.lines.append(f"AncillaryCoefficients {var} = {designated(em, rec['Ancillaries'][slot])};")
                slots.append(f".{slot} = &{var}")
        em.count += 1
        anc = f"kAncillaries{em.count}"
        em.lines.append(f"AncillaryCoefficientsSet {anc} = {{{', '.join(slots)}}};")
        top = {k: v for k, v in rec.items()
               if k not in ("EOS", "SelectedEOS", "Ancillaries", "TransportProperties", "numberOfSatTablePoints",
                            "PseudoPureFluid")}
        body = designated(em, top, code_keys={"DefaultReferenceState": lambda v: REF_CODES.get(v, 0)})[1:-1]
        extra = [f".SelectedEOS = {cpp_string(rec['SelectedEOS'])}", f".numberOfEOS = {len(eos_names)}",
                 f".EOSArray = {eos_array}", f".Ancillaries = &{anc}"]
        if rec.get("numberOfSatTablePoints"):
            extra.append(f".numberOfSatTablePoints = {rec['numberOfSatTablePoints']}")
        if rec.get("PseudoPureFluid"):
            extra.append(".PseudoPureFluid = true")
        entries.append("    {" + body + ", " + ", ".join(extra) + "},")
    out = ["// Generated by tools/generate_helmholtz_fluids.py from the coefficient files in",
           "// generated/fluids/. Do not edit.",
           "// clang-format off",
           '#include "vlefluid/helmholtz/helmholtz_coefficients.h"',
           "",
           "namespace Korvella::Helmholtz {",
           "namespace {",
           ""]
    out += em.lines
    out += ["", "}  // namespace", "", "HelmholtzCoefficients helmholtzDatabase[] = {"]
    out += entries
    out += ["};",
            "const int helmholtzDatabase_size = sizeof(helmholtzDatabase) / sizeof(helmholtzDatabase[0]);",
            "", "}  // namespace Korvella::Helmholtz", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", default=DEFAULT_DATA)
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    names = json.load(open(os.path.join(args.data, "database_names.json")))
    files = {v: k for k, v in names.items()}
    wanted = args.names or list(FLUIDS.values())
    fluid_dir = os.path.join(OUT_DIR, "fluids")
    os.makedirs(fluid_dir, exist_ok=True)
    for name in wanted:
        rec = convert(os.path.join(args.data, files[name] + ".json"), name)
        with open(os.path.join(fluid_dir, f"VLEFluid_{name}.json"), "w") as f:
            json.dump(rec, f, indent=4)
    # The database is generated from every converted file, sorted by name in byte order.
    records = []
    for fn in sorted(os.listdir(fluid_dir)):
        if fn.startswith("VLEFluid_") and fn.endswith(".json"):
            records.append(json.load(open(os.path.join(fluid_dir, fn))))
    records.sort(key=lambda r: r["fluidName"].encode())
    with open(os.path.join(OUT_DIR, "helmholtz_database.cpp"), "w") as f:
        f.write(emit_database(records))
    print(f"{len(records)} fluids in the database", file=sys.stderr)


if __name__ == "__main__":
    main()
