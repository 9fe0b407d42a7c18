#!/usr/bin/env python3
"""Generates the published check values of the transport blocks merged from
the transport data set (DIR/transport/<NAME>.json) into the database:
tests/vlefluid/helmholtz/generated/transport_data_checks.h, and the list of
database fluids the data set leaves without viscosity or conductivity.

    tools/generate_transport_data_checks.py [--data DIR]

Each check is the paper's own value at its T and density with the tolerance
the data set's README gives it:
  - exact correlations: 1e-4 relative, or half a unit of the paper's last
    printed digit when that is larger;
  - the ECS report's values: 5 digits (5e-5), widened by the deviation the
    README states for that fluid and property (the report used another
    equation of state);
  - fitted blocks: their stated maximum deviation;
  - states whose difference the data set explains (a note on the state, or a
    table whose densities the paper rounded, or a critical term that has no
    form here): the difference the data set lists for it, plus 1e-5.
"""
import argparse
import glob
import json
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "vlefluid", "helmholtz", "generated", "transport_data_checks.h")

# Fluids whose check tables the data set's notes explain beyond the
# correlation itself (rounded table densities, another equation of state's
# cp0 in the dilute conductivity, a fitted critical term).
EXPLAINED = {
    "ETHANE": "table densities rounded to 0.01 mol/l; dilute cp0 of another equation of state",
    "METHANE": "table densities rounded to 0.01 mol/l; the paper's critical term replaced by a fitted one",
    "R161": "the critical term on the library's equation of state (up to 0.7 % near saturation)",
}

# Fluids of the database that keep no viscosity or no conductivity after the
# merge, with the README's reason (the test compares this list with the
# library's own answer).
WITHOUT = {
    "HELIUM": "published forms not expressible (viscosity and conductivity)",
    "HEAVYWATER": "product forms only the water object builds",
    "R23": "blend form with an Eyring liquid term",
    "METHANOL": "viscosity: Stockmayer collision integral and Enskog liquid term",
    "ETHYLBENZENE": "viscosity: a residual term growing with exp(+rho_r^2)",
    "MM": "the report's ECS misses its check value by 4 %",
    "DEUTERIUM": "no published correlation in a supported form",
    "ORTHOHYDROGEN": "no published correlation in a supported form",
    "SES36": "no published correlation in a supported form",
    "R113": "viscosity: no published correlation in a supported form",
    "METHYLLINOLEATE": "conductivity: no published correlation in a supported form",
    "METHYLOLEATE": "conductivity: no published correlation in a supported form",
    "METHYLPALMITATE": "conductivity: no published correlation in a supported form",
    "METHYLSTEARATE": "conductivity: no published correlation in a supported form",
}

UNIT_SCALE = {"uPa s": 1e-6, "mW/(m K)": 1e-3}


def half_last_digit(value):
    text = repr(float(value))
    if "e" in text or "." not in text:
        return 0.0
    decimals = len(text.split(".")[1].rstrip("0")) or 0
    return 0.5 * 10.0 ** (-decimals) / abs(value) if value else 0.0


def first_percentage(text):
    m = re.search(r"([-+]?\d+(?:\.\d+)?)\s*%", text or "")
    return abs(float(m.group(1))) / 100 if m else None


def ecs_deviation(status, prop):
    m = re.search(re.escape(prop) + r"\s*([-+]?\d+(?:\.\d+)?)\s*%", status or "")
    return abs(float(m.group(1))) / 100 if m else 0.0


def tolerance(name, check, provenance):
    prop = check["property"]
    slot = "Viscosity" if prop == "viscosity" else "ThermalConductivity"
    origin = provenance.get(slot) or provenance.get("ExtendedCorrespondingStates") or {}
    status = origin.get("status", "")
    paper = check["paper_value"]
    tol = max(1e-4, half_last_digit(paper))
    why = "exact"
    if origin.get("block") == "ExtendedCorrespondingStates":
        tol = max(5e-5, half_last_digit(paper)) + ecs_deviation(status, prop)
        why = "ECS report"
    elif status.startswith("fitted"):
        tol = max(tol, first_percentage(origin.get("max_rel_dev")) or 0)
        why = "fitted"
    if "note" in check or name in EXPLAINED:
        listed = abs(check["value_from_this_block"] / paper - 1) if paper else 0
        tol = max(tol, listed + 1e-5)
        why = "explained: " + (check.get("note") or EXPLAINED[name])[:60]
    return tol, why


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default="/work/shared/data")
    args = ap.parse_args()
    rows = []
    for path in sorted(glob.glob(os.path.join(args.data, "transport", "*.json"))):
        name = os.path.basename(path)[:-5]
        data = json.load(open(path))
        provenance = {p["block"]: p for p in data.get("provenance", [])}
        for check in data["check_values"]:
            tol, why = tolerance(name, check, provenance)
            scale = UNIT_SCALE[check["unit"]]
            rows.append("    {%s, %s, %r, %r, %r, %r, %s}," % (
                c_string(name), "true" if check["property"] == "viscosity" else "false", float(check["T_K"]),
                float(check["rho_kg_m3"]), float(check["paper_value"]) * scale, tol, c_string(why)))
    without = ["    {%s, %s}," % (c_string(k), c_string(v)) for k, v in sorted(WITHOUT.items())]
    text = "\n".join([
        "// Generated by tools/generate_transport_data_checks.py from the transport",
        "// data set's check values (the papers' own tables). Do not edit.",
        "// clang-format off",
        "#pragma once",
        "",
        "namespace korvella::test {",
        "",
        "// T in K, rho in kg/m3, value in Pa s or W/(m K); tolerance relative.",
        "struct TransportDataCheck {",
        "  const char* fluid;",
        "  bool viscosity;",
        "  double T, rho, value, tolerance;",
        "  const char* why;",
        "};",
        "inline constexpr TransportDataCheck kTransportDataChecks[] = {",
        *rows,
        "};",
        "",
        "// Database fluids without a viscosity or a conductivity, and why.",
        "struct FluidWithoutTransport {",
        "  const char* fluid;",
        "  const char* why;",
        "};",
        "inline constexpr FluidWithoutTransport kFluidsWithoutTransport[] = {",
        *without,
        "};",
        "",
        "}  // namespace korvella::test",
        ""])
    with open(OUT + ".tmp", "w") as f:
        f.write(text)
    os.replace(OUT + ".tmp", OUT)
    print(f"{len(rows)} check values", flush=True)


if __name__ == "__main__":
    main()
