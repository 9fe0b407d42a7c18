"""Independent reference values of saturated (or nearly saturated) liquids,
for the Heat Atlas and XTR liquid data sets: what their stated ranges are
checked against, by the generator and by the tests.

Sources, both public and independent of the fits:
- the Helmholtz equation of state of the public fluid files (density and
  isobaric heat capacity of the liquid at its vapour pressure), evaluated with
  tools/helmholtz_json.py;
- the Heat Atlas's own tables of saturated states (density, heat capacity,
  viscosity, conductivity of the saturated liquid), for the Heat Atlas
  liquids; where an equation of state exists, its density and heat capacity
  are the reference (the tables differ from it by up to 8 % in heat
  capacity), the tables' the transport values;
- the reference values of the checks folder (saturated-liquid viscosity and
  conductivity of water, carbon dioxide and nitrogen from their reference
  correlations), for the XTR liquids. Their other transport fits follow the
  reference correlations too, which the Heat Atlas tables of cryogens miss
  by 10 to 20 %, so those tables are no reference for them.

A reference is a tuple (property, T in K, value in SI units, source), the
property one of "rho", "cp", "eta", "lambda".
"""
import csv
import json
import math
import os

from helmholtz_json import Equation, UnsupportedEquation

# Relative tolerances the liquids must meet against the references.
TOLERANCE = {"rho": 0.03, "cp": 0.03, "eta": 0.10, "lambda": 0.10}
PROPERTIES = ("rho", "cp", "eta", "lambda")
EOS_POINTS = 60
# The equation's liquid is sampled up to this share of the critical
# temperature, where a liquid correlation can still be expected to hold.
EOS_TOP = 0.95

_equations = {}


def equation(fluids, file_name):
    """The equation of state of a public fluid file; None when unsupported."""
    if not file_name:
        return None
    if file_name not in _equations:
        try:
            with open(os.path.join(fluids, file_name)) as f:
                _equations[file_name] = Equation(json.load(f))
        except (UnsupportedEquation, OSError):
            _equations[file_name] = None
    return _equations[file_name]


def grid(lo, hi, n):
    return [lo + (hi - lo) * k / (n - 1) for k in range(n)]


def eos_liquid(eq, lo, hi, vapor_pressure, density_start, tag="eos"):
    """rho and cp of the equation's liquid at the given vapour pressure over
    [lo, hi]; points where the density search leaves the liquid are skipped."""
    refs = []
    if eq is None or not hi > lo:
        return refs
    for T in grid(lo, hi, EOS_POINTS):
        p, start = vapor_pressure(T), density_start(T)
        if not (p and p > 0 and start and start > 0):
            continue
        rho = eq.density_at(p, T, start)
        if not rho or abs(rho / start - 1.0) > 0.1:
            continue
        refs.append(("rho", T, rho, tag))
        refs.append(("cp", T, eq.cp(rho, T), tag))
    return refs


def saturation_table(table, M):
    """The saturated-liquid values of a Heat Atlas table (M in g/mol)."""
    refs = []
    columns = (("rho", "Density (l)", 1.0), ("cp", "Cp (l)", 1000.0 / M), ("eta", "Mu (l)", 1.0),
               ("lambda", "K (l)", 1.0))
    for i, T in enumerate(table["T"]):
        for prop, key, scale in columns:
            values = table.get(key)
            if values and values[i] is not None and values[i] > 0:
                refs.append((prop, T, values[i] * scale, "table"))
    return refs


# ---- Heat Atlas ------------------------------------------------------------------------

# Tables whose liquid columns are no liquid's values, by CAS number.
BROKEN_TABLES = {
    # viscosity and conductivity of the vapour (3e-5 Pa s, 0.0026 W/(m K)) and
    # five times the liquid's heat capacity
    "108-95-2": "phenol",
}


def heat_atlas(sources, row, M, Tc, Tm):
    """References of one Heat Atlas substance (sources: vdi_public_sources.Sources)."""
    import vdi_public_sources as src
    refs = []
    eq = equation(sources.fluids, row["eos_file"])
    psat = sources.first(sources.psat, row)
    rho_row = sources.first(sources.rho, row)
    if eq and psat and rho_row:
        lo = max(Tm, eq.Ttriple)
        refs += eos_liquid(eq, lo, EOS_TOP * Tc, lambda T: src.ppds_vapor_pressure(psat, T),
                           lambda T: src.ppds_density(rho_row, T))
    table = sources.saturation.get(row["cas"])
    if table and row["cas"] not in BROKEN_TABLES:
        taken = {r[0] for r in refs}
        refs += [r for r in saturation_table(table, M) if r[0] not in taken]
    return refs


# ---- XTR -------------------------------------------------------------------------------

# XTR key -> (public fluid file, checks file)
XTR_SOURCES = {
    "NITROGEN": ("Nitrogen.json", "NITROGEN.csv"),
    "OXYGEN": ("Oxygen.json", None),
    "ARGON": ("Argon.json", None),
    "CARBON_MONOXIDE": ("CarbonMonoxide.json", None),
    "CARBON_DIOXIDE": ("CarbonDioxide.json", "CO2.csv"),
    "NITROUS_OXIDE": ("NitrousOxide.json", None),
    "SULFUR_DIOXIDE": ("SulfurDioxide.json", None),
    "WATER": ("Water.json", "WATER.csv"),
    "AMMONIA": ("Ammonia.json", None),
    "DRYAIR": ("Air.json", None),
    "HYDROGEN": ("Hydrogen.json", None),
    "METHANE": ("Methane.json", None),
}


def _ancillary(doc, key, T):
    """An ancillary curve of a public fluid file at T (None above its range)."""
    a = doc.get("ANCILLARIES", {}).get(key)
    if not a or T > a["Tmax"] or T < a.get("Tmin", 0):
        return None
    Tr = a["T_r"]
    theta = 1.0 - T / Tr
    total = sum(n * theta ** t for n, t in zip(a["n"], a["t"]))
    if a["type"] == "pL" or a["type"] == "pV":
        return a["reducing_value"] * math.exp(Tr / T * total if a.get("using_tau_r") else total)
    if a["type"] == "rhoLnoexp":
        return a["reducing_value"] * (1.0 + total)
    if a["type"] == "rhoV":
        return a["reducing_value"] * math.exp(Tr / T * total if a.get("using_tau_r") else total)
    return None


def xtr(data, key, Tc):
    """References of one XTR medium over its liquid (data: the shared data folder)."""
    fluid, check = XTR_SOURCES[key]
    fluids = os.path.join(data, "fluids")
    refs = []
    with open(os.path.join(fluids, fluid)) as f:
        doc = json.load(f)
    eq = equation(fluids, fluid)
    if eq is not None:
        pkey = "pS" if "pS" in doc.get("ANCILLARIES", {}) else "pL"
        M = eq.M
        refs += eos_liquid(eq, eq.Ttriple or 0.1 * Tc, EOS_TOP * Tc, lambda T: _ancillary(doc, pkey, T),
                           lambda T: (_ancillary(doc, "rhoL", T) or 0.0) * M)
    if check:
        with open(os.path.join(data, "checks", check)) as f:
            for r in csv.DictReader(f):
                if r["section"] != "sat_liq":
                    continue
                T = float(r["T_K"])
                for prop, column in (("eta", "mu_Pas"), ("lambda", "k_WmK")):
                    v = float(r[column])
                    if math.isfinite(v) and v > 0:
                        refs.append((prop, T, v, "checks"))
    return refs


# ---- stated ranges ---------------------------------------------------------------------

def deviation(value, reference):
    return value / reference - 1.0


def widest_passing(lo, hi, refs, evaluate):
    """The widest interval within [lo, hi] whose ends are reference
    temperatures (or lo and hi themselves) and inside which every reference
    meets its tolerance; evaluate(property, T) gives the data set's value
    (None where it has no such property). Returns (lo, hi) or None."""
    checked = []
    for prop, T, value, _ in refs:
        if not lo <= T <= hi:
            continue
        mine = evaluate(prop, T)
        if mine is None:
            continue
        ok = isinstance(mine, float) and math.isfinite(mine) and abs(deviation(mine, value)) <= TOLERANCE[prop]
        checked.append((T, ok))
    if not checked:
        return (lo, hi)
    checked.sort()
    temperatures = sorted({T for T, _ in checked})
    failing = sorted({T for T, ok in checked if not ok})
    # Candidate ends: the range ends and the reference temperatures; an
    # interval is good when no failing temperature lies in it.
    best = None
    bounds = [lo] + failing + [hi]
    for k in range(len(bounds) - 1):
        a, b = bounds[k], bounds[k + 1]
        # Between two failures the interval reaches from the first passing
        # reference after a to the last before b (or the range end itself).
        inner = [T for T in temperatures if a < T < b]
        start = lo if k == 0 else (inner[0] if inner else None)
        end = hi if k == len(bounds) - 2 else (inner[-1] if inner else None)
        if start is None or end is None or not end > start:
            continue
        if best is None or end - start > best[1] - best[0]:
            best = (start, end)
    return best
