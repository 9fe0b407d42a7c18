#!/usr/bin/env python3
"""Writes check values for the liquid database tests: each record that has
data, evaluated at five temperatures with the formulas of its public fit as
the fit's own file defines them (not with the converted coefficients):

    tools/generate_liquid_database_checks.py [--data DIR]

Output: tests/liquid/database/generated/database_checks.h. The viscosity of
fits that the converter had to refit is marked, so the test holds it to the
refit's stated deviation instead.
"""
import argparse
import json
import math
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "liquid", "database", "generated", "database_checks.h")
DEFAULT_DATA = "/work/shared/data/liquids"
# Concentration fits of the products themselves.
LEVEL_FILES = {"AKF.json", "AN.json", "FRE.json"}


def value(block, T, x, Tbase, xbase):
    kind, c = block["type"], block["coeffs"]
    if kind in ("polynomial", "exppolynomial"):
        s = 0.0
        for i, row in enumerate(c):
            for j, a in enumerate(row):
                s += a * (T - Tbase) ** i * (x - xbase) ** j
        return math.exp(s) if kind == "exppolynomial" else s
    if kind == "exponential":
        return math.exp(c[0] / (T + c[1]) - c[2])
    if kind == "logexponential":
        return math.exp(c[1] * math.log(1 / (T + c[0]) + 1 / (T + c[0]) ** 2) + c[2])
    raise ValueError(kind)


def freezing_point(fit, x):
    row = fit["T_freeze"]["coeffs"][0]
    s = sum(a * (x - fit["xbase"]) ** j for j, a in enumerate(row))
    return math.exp(s) if fit["T_freeze"]["type"] == "exppolynomial" else s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=DEFAULT_DATA)
    args = ap.parse_args()
    mapping = json.load(open(os.path.join(args.data, "mapping.json")))
    rows = []
    for e in mapping["liquid_database"]:
        files = e["files"]
        level = e["fill"] == "collapse" and files and files[0] in LEVEL_FILES and e["match"] == "same_product"
        pure = (e["fill"] == "copy" or (e["fill"] == "reexpand" and e["match"] == "same_product") or
                e["key"] == "GLYSANTIN_0VOL")
        if not (level or pure):
            continue
        name = "Water.json" if e["key"] == "GLYSANTIN_0VOL" else files[0]
        fit = json.load(open(os.path.join(args.data, name)))
        x = 0.0
        Tmin = fit["Tmin"]
        if level:
            if e["key"] == "FREEZIUM_-60C":
                lo, hi = fit["xmin"], fit["xmax"] + 0.05  # the fraction freezing at -60 C
                for _ in range(200):
                    mid = 0.5 * (lo + hi)
                    lo, hi = (mid, hi) if freezing_point(fit, mid) > 213.15 else (lo, mid)
                x = 0.5 * (lo + hi)
            else:
                x = e["concentration"]
            Tmin = max(Tmin, freezing_point(fit, x))
        conductivity = fit["conductivity"]
        if name == "HFE.json":  # the published constant's slip, corrected
            conductivity = {"type": "polynomial", "coeffs": [[0.0992958], [-8.33333e-05]]}
        refit = fit["viscosity"]["type"] == "logexponential"
        for k in range(5):
            T = Tmin + (fit["Tmax"] - Tmin) * (0.05 + 0.225 * k)
            args_ = (T, x, fit["Tbase"], fit["xbase"])
            rows.append('  {%d, "%s", %.17g, %.17g, %.17g, %.17g, %.17g, %d},' % (
                e["identifier"], e["key"], T, value(fit["density"], *args_),
                value(fit["specific_heat"], *args_), value(conductivity, *args_),
                value(fit["viscosity"], *args_), 1 if refit else 0))
    # A concentration between two levels of a mixture of the data set: the
    # product's own fit at that concentration.
    blends = []
    an = json.load(open(os.path.join(args.data, "AN.json")))
    x = 0.325
    Tmin = max(an["Tmin"], freezing_point(an, x))
    for k in range(5):
        T = Tmin + (an["Tmax"] - Tmin) * (0.05 + 0.225 * k)
        a = (T, x, an["Tbase"], an["xbase"])
        blends.append("  {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g}," % (
            x, T, value(an["density"], *a), value(an["specific_heat"], *a), value(an["conductivity"], *a),
            value(an["viscosity"], *a)))
    # The secondary working fluids at random states inside their ranges, and
    # the handbook's propylene glycol at the glycol family's nodes.
    swf = json.load(open(os.path.join(args.data, "mapping.json")))["secondary_working_fluids"]["records"]
    generator = random.Random(2010)
    fluids = []
    for r in sorted(swf, key=lambda r: r["index"]):
        fit = json.load(open(os.path.join(args.data, r["file"])))
        for _ in range(50):
            x = generator.uniform(fit["xmin"], fit["xmax"])
            Tmin = freezing_point(fit, x)
            T = generator.uniform(Tmin, fit["Tmax"])
            a = (T, x, fit["Tbase"], fit["xbase"])
            fluids.append('  {"%s", %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g},' % (
                r["key"], x, T, value(fit["density"], *a), value(fit["specific_heat"], *a),
                value(fit["conductivity"], *a), value(fit["viscosity"], *a), Tmin))
    mpg = json.load(open(os.path.join(args.data, "MPG.json")))
    nodes = []
    for x, Tmin in ((0.4, 254.85), (0.5, 242.65), (0.6, 223.15)):
        for k in range(5):
            T = Tmin + (373.1499 - Tmin) * (0.05 + 0.225 * k)
            a = (T, x, mpg["Tbase"], mpg["xbase"])
            nodes.append("  {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g}," % (
                x, T, value(mpg["density"], *a), value(mpg["specific_heat"], *a),
                value(mpg["conductivity"], *a), value(mpg["viscosity"], *a)))
    text = ["// Generated by tools/generate_liquid_database_checks.py from the public fits'",
            "// own formulas; do not edit.",
            "#pragma once", "", "namespace korvella::test {", "",
            "struct LiquidDatabaseCheck {",
            "  int identifier;",
            "  const char* key;",
            "  double T, rho, cp, lambda, eta;",
            "  int viscosityRefitted;  // held to the refit's deviation",
            "};", "",
            "inline constexpr LiquidDatabaseCheck kLiquidDatabaseChecks[] = {"] + rows + ["};", "",
            "// Antifrogen N at 0.325 by volume, from its concentration fit.",
            "struct LiquidBlendCheck {",
            "  double x, T, rho, cp, lambda, eta;  // x the fraction of the first component",
            "};", "",
            "inline constexpr LiquidBlendCheck kAntifrogenNBlendChecks[] = {"] + blends + ["};", "",
            "// Secondary working fluids at random states inside their ranges; Tmin is",
            "// the fit's freezing point at x.",
            "struct SecondaryFluidCheck {",
            "  const char* key;",
            "  double x, T, rho, cp, lambda, eta, Tmin;",
            "};", "",
            "inline constexpr SecondaryFluidCheck kSecondaryFluidChecks[] = {"] + fluids + ["};", "",
            "// The handbook's propylene glycol-water at the glycol family's nodes.",
            "inline constexpr LiquidBlendCheck kPropyleneGlycolNodeChecks[] = {"] + nodes + ["};", "",
            "}  // namespace korvella::test", ""]
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT + ".tmp", "w") as f:
        f.write("\n".join(text))
    os.replace(OUT + ".tmp", OUT)
    print("%d check rows" % len(rows))


if __name__ == "__main__":
    main()
