#!/usr/bin/env python3
"""Generates the check values of the VDI Heat Atlas data-set tests:
tests/gas/datasets/generated/vdiwa2006_checks.h.

    tools/generate_vdiwa2006_checks.py [--data DIR]

Evaluates, independently of the fits, the published PPDS curves of
DIR/vdi (vapour pressure, liquid density, enthalpy of vaporisation, liquid
viscosity; surface tension, gas viscosity and both conductivities, which the
data set copies) at points inside the range each fit was made on, with the
largest deviation the committed report src/gas/generated/vdiwa2006_report.md
states for it; and the IAPWS-IF97 saturation pressure of water (DIR/iapws).
"""
import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generated_output import write_atomically  # noqa: E402
import vdi_public_sources as src  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "gas", "datasets", "generated", "vdiwa2006_checks.h")
REPORT = os.path.join(ROOT, "src", "gas", "generated", "vdiwa2006_report.md")

REFITS = {"vaporPressure": ("VDIWA_VAPOR_PRESSURE", "psat", src.ppds_vapor_pressure),
          "density_liq": ("VDIWA_LIQUID_DENSITY", "rho", src.ppds_density),
          "enthalpyOfVaporization": ("VDIWA_ENTHALPY_OF_VAPORIZATION", "hvap", None),
          "dynViscosity_liq": ("VDIWA_LIQUID_VISCOSITY", "mu_l", src.ppds_liquid_viscosity)}
COPIES = [("VDIWA_SURFACE_TENSION", "sigma", "surfaceTension"), ("VDIWA_GAS_VISCOSITY", "mu_g", "dynViscosity_gas"),
          ("VDIWA_LIQUID_CONDUCTIVITY", "k_l", "thermalConductivity_liq"),
          ("VDIWA_GAS_CONDUCTIVITY", "k_g", "thermalConductivity_gas")]


def stated_fits():
    """(index, property) -> (low, high, largest relative deviation) of the PPDS
    refits, and the (index, property) pairs copied as published."""
    fits, copied, index = {}, set(), None
    for line in open(REPORT, encoding="utf-8"):
        m = re.match(r"## (\d+) ", line)
        if m:
            index = int(m.group(1))
            continue
        m = re.match(r"- (\w+): PPDS refit[^,]*(?:, C = Tc\))?, ([\d.e+-]+)-([\d.e+-]+) K, max dev ([\d.e+-]+) %", line)
        if m and index is not None:
            fits[(index, m.group(1))] = (float(m.group(2)), float(m.group(3)), float(m.group(4)) / 100.0)
        m = re.match(r"- (\w+): PPDS as published", line)
        if m and index is not None:
            copied.add((index, m.group(1)))
    return fits, copied


def if97_saturation_pressure(region4, T):
    n = region4["n"]
    theta = T + n[8] / (T - n[9])
    A = theta * theta + n[0] * theta + n[1]
    B = n[2] * theta * theta + n[3] * theta + n[4]
    C = n[5] * theta * theta + n[6] * theta + n[7]
    return region4["p_star_Pa"] * (2 * C / (-B + (B * B - 4 * A * C) ** 0.5)) ** 4


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--data", default="/work/shared/data")
    args = ap.parse_args()
    s = src.Sources(args.data)
    fits, copied = stated_fits()
    curves, copies = [], []
    for row in s.substances:
        i = int(row["index"])
        for prop, (kind, table, f) in REFITS.items():
            fit = fits.get((i, prop))
            r = s.first(getattr(s, table), row)
            if not fit or not r:
                continue
            lo, hi, dev = fit
            # The report gives each deviation to three digits, found on a grid:
            # the checks allow 2 % of the stated figure beyond it.
            for x in (0.01, 0.25, 0.5, 0.75, 0.99):
                T = lo + x * (hi - lo)
                if prop == "enthalpyOfVaporization":
                    M = float(r["MW"])
                    value = src.ppds_enthalpy_of_vaporization(r, T) * 1000.0 / M
                else:
                    value = f(r, T)
                curves.append("    {%d, %s, %r, %r, %r}," % (i, kind, T, value, dev * 1.02 + 1e-12))
        for kind, table, name in COPIES:
            r = s.first(getattr(s, table), row)
            # (a copy the data set replaced by a fit to the substance's own
            # table is checked by the liquid reference values instead)
            if not r or (i, name) not in copied:
                continue
            c = src.coefficients(r, "ABCDE")
            for T in (250.0, 400.0):
                if kind == "VDIWA_SURFACE_TENSION":
                    Tc = float(r["Tc"])
                    T = float(r["Tm"]) + 0.5 * (Tc - float(r["Tm"]))
                    tr = T / Tc
                    value = c[0] * (1 - tr) ** (c[1] + c[2] * tr + c[3] * tr * tr + c[4] * tr ** 3)
                else:
                    value = src.polynomial4(c, T)
                copies.append("    {%d, %s, %r, %r}," % (i, kind, T, value))
    region4 = json.load(open(os.path.join(args.data, "iapws", "if97_region4.json")))
    water = ["    {%r, %r}," % (T, if97_saturation_pressure(region4, T))
             for T in [273.16 + 5.0 * k for k in range(11)] + [323.15, 373.15]]
    table7 = json.load(open(os.path.join(args.data, "iapws", "checks.json")))["sets"]["iapws95_table7"]["points"]
    rho300 = next(p["inputs"]["rho"] for p in table7 if p["inputs"]["T"] == 300.0)

    text = """// Generated by tools/generate_vdiwa2006_checks.py from the PPDS tables of the
// VDI Heat Atlas (2010) and IAPWS-IF97. Do not edit.
// clang-format off
#pragma once

enum VdiwaCheckedProperty {
  VDIWA_VAPOR_PRESSURE, VDIWA_LIQUID_DENSITY, VDIWA_ENTHALPY_OF_VAPORIZATION, VDIWA_LIQUID_VISCOSITY,
  VDIWA_SURFACE_TENSION, VDIWA_GAS_VISCOSITY, VDIWA_LIQUID_CONDUCTIVITY, VDIWA_GAS_CONDUCTIVITY,
};

// A published curve at T and the largest relative deviation the fit states.
struct VdiwaCurveCheck {
  int index;
  VdiwaCheckedProperty property;
  double T;
  double value;
  double tolerance;
};

// A published correlation the data set copies, at T.
struct VdiwaCopyCheck {
  int index;
  VdiwaCheckedProperty property;
  double T;
  double value;
};

// Water's saturation pressure (IAPWS-IF97), K and Pa.
struct VdiwaWaterSaturation {
  double T;
  double p;
};

inline constexpr VdiwaCurveCheck kVdiwaCurveChecks[] = {
%s
};

inline constexpr VdiwaCopyCheck kVdiwaCopyChecks[] = {
%s
};

inline constexpr VdiwaWaterSaturation kVdiwaWaterSaturation[] = {
%s
};

// IAPWS-95 liquid water at 300 K and 0.0992 MPa, kg/m3.
inline constexpr double kIapwsWaterDensity300K = %r;
""" % ("\n".join(curves), "\n".join(copies), "\n".join(water), rho300)
    write_atomically(OUT, text)


if __name__ == "__main__":
    main()
