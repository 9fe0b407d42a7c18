"""Readers of the public data behind the VDI Heat Atlas data set (standard-
library Python): the PPDS correlation tables of the 2010 edition, the VDI
saturation tables, the ideal-gas and liquid heat-capacity collections, the
triple points, enthalpies of formation and standard entropies, and the NASA
Glenn polynomials. Every evaluator returns SI values per mole or per
kilogram as its name says.
"""
import csv
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_nasa_tables import parse_thermo  # noqa: E402

csv.field_size_limit(10 ** 9)
R_MOLAR = 8.314462618  # J/(mol K), for the collections given as c/R
R_PPDS = 8.3145  # J/(mol K), the constant of the PPDS enthalpy of vaporisation
R_NASA = 8.31451  # J/(mol K), the constant of the NASA Glenn polynomials


def number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if math.isfinite(value) else None


def tsv_by(path, key):
    rows = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for r in csv.DictReader(f, delimiter="\t"):
            rows.setdefault((r.get(key) or "").strip(), r)
    return rows


def tsv_all(path, key):
    rows = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for r in csv.DictReader(f, delimiter="\t"):
            rows.setdefault((r.get(key) or "").strip(), []).append(r)
    return rows


def csv_all(path, key):
    rows = {}
    with open(path, encoding="utf-8-sig") as f:
        for r in csv.DictReader(f):
            rows.setdefault((r.get(key) or "").strip(), []).append(r)
    return rows


def coefficients(row, letters):
    return [float(row[k]) for k in letters]


# ---- PPDS forms of the 2010 tables ---------------------------------------------------
def ppds_vapor_pressure(row, T):
    Tc, pc = float(row["Tc"]), float(row["Pc"])
    A, B, C, D = coefficients(row, "ABCD")
    t = 1.0 - T / Tc
    if t <= 0.0:
        return pc
    return pc * math.exp(Tc / T * (A * t + B * t ** 1.5 + C * t ** 2.5 + D * t ** 5))


def ppds_density(row, T):
    Tc, rc = float(row["Tc"]), float(row["rhoc"])
    A, B, C, D = coefficients(row, "ABCD")
    t = max(1.0 - T / Tc, 0.0)
    return rc + A * t ** 0.35 + B * t ** (2.0 / 3.0) + C * t + D * t ** (4.0 / 3.0)


def ppds_enthalpy_of_vaporization(row, T):
    """J/mol."""
    Tc = float(row["Tc"])
    A, B, C, D, E = coefficients(row, "ABCDE")
    t = max(1.0 - T / Tc, 0.0)
    return R_PPDS * Tc * (A * t ** (1.0 / 3.0) + B * t ** (2.0 / 3.0) + C * t + D * t ** 2 + E * t ** 6)


def ppds_liquid_viscosity(row, T):
    A, B, C, D, E = coefficients(row, "ABCDE")
    if T >= C or T <= D:
        return None
    X = (C - T) / (T - D)
    return E * math.exp(A * X ** (1.0 / 3.0) + B * X ** (4.0 / 3.0))


def polynomial4(c, T):
    return c[0] + T * (c[1] + T * (c[2] + T * (c[3] + T * c[4])))


# ---- ideal-gas heat capacity collections (J/(mol K)) ---------------------------------
def nasa_interval(record, T):
    """The interval whose range holds T, else the first."""
    for it in record["intervals"]:
        if it[0] <= T <= it[1]:
            return it
    return record["intervals"][0]


def nasa_cp(record, T):
    a = nasa_interval(record, T)[3:10]
    return R_NASA * (a[0] / T ** 2 + a[1] / T + a[2] + a[3] * T + a[4] * T ** 2 + a[5] * T ** 3 + a[6] * T ** 4)


def nasa_entropy(record, T):
    use = nasa_interval(record, T)
    a, b2 = use[3:10], use[11]
    return R_NASA * (-a[0] / (2 * T * T) - a[1] / T + a[2] * math.log(T) + a[3] * T + a[4] * T * T / 2
                     + a[5] * T ** 3 / 3 + a[6] * T ** 4 / 4 + b2)


def trc_cp(row, T):
    a = [float(row["a%d" % k]) for k in range(8)]
    y = (T - a[7]) / (T + a[6]) if T > a[7] else 0.0
    return R_MOLAR * (a[0] + a[1] / T ** 2 * math.exp(-a[2] / T) + a[3] * y * y
                      + (a[4] - a[5] / (T - a[7]) ** 2) * y ** 8)


def dippr107_cp(c, T):
    c1, c2, c3, c4, c5 = c
    x, z = c3 / T, c5 / T
    return (c1 + c2 * (x / math.sinh(x)) ** 2 + c4 * (z / math.cosh(z)) ** 2) / 1000.0


def yaws_gas_cp(row, T):
    return sum(float(row[k] or 0.0) * T ** i for i, k in enumerate("ABCDEFG"))


def shomate_cp(c, T):
    A, B, C, D, E = c
    return A + B * T + C * T * T + D * T ** 3 + E / (T * T)


# ---- liquid heat capacity collections (J/(mol K)) ----------------------------------
def zabransky_cp(row, T):
    """None outside its range or for a form without coefficients."""
    if not float(row["Tmin"]) <= T <= float(row["Tmax"]):
        return None
    spline = [float(row["A%d-spline" % k]) for k in range(1, 5)]
    if any(spline):
        x = T / 100.0
        return R_MOLAR * (spline[0] + x * (spline[1] + x * (spline[2] + x * spline[3])))
    q = [float(row["A%d-quasi" % k]) for k in range(1, 7)]
    Tc = number(row.get("Tc"))
    if not any(q) or not Tc:
        return None
    tr = T / Tc
    return R_MOLAR * (q[0] * math.log(1 - tr) + q[1] / (1 - tr) + q[2] + q[3] * tr + q[4] * tr ** 2 + q[5] * tr ** 3)


def dippr100_cp(row, T):
    return sum(float(row[k] or 0.0) * T ** i for i, k in enumerate("ABCDE")) / 1000.0


def dippr114_cp(row, Tc, T):
    A, B, C, D = (float(row[k]) for k in "ABCD")
    t = 1.0 - T / Tc
    return (A * A / t + B - 2 * A * C * t - A * D * t * t - C * C * t ** 3 / 3 - C * D * t ** 4 / 2
            - D * D * t ** 5 / 5) / 1000.0


def yaws_liquid_cp(row, T):
    return sum(float(row[k] or 0.0) * T ** i for i, k in enumerate("ABCDE"))


class Sources:
    """Every public file, indexed by CAS number."""

    def __init__(self, data):
        vdi = os.path.join(data, "vdi")
        ch = os.path.join(vdi, "chemicals")
        P = lambda name: os.path.join(ch, name)
        self.substances = list(csv.DictReader(open(os.path.join(vdi, "substances.tsv"), encoding="utf-8"),
                                              delimiter="\t"))
        self.psat = tsv_by(P("VDI PPDS Boiling temperatures at different pressures.tsv"), "CAS")
        self.rho = tsv_by(P("VDI PPDS Density of Saturated Liquids.tsv"), "CAS")
        self.hvap = tsv_by(P("VDI PPDS Enthalpies of vaporization.tsv"), "CAS")
        self.sigma = tsv_by(P("VDI PPDS surface tensions.tsv"), "CAS")
        self.mu_l = tsv_by(P("VDI PPDS Dynamic viscosity of saturated liquids polynomials.tsv"), "CAS")
        self.mu_g = tsv_by(P("VDI PPDS Dynamic viscosity of gases polynomials.tsv"), "CAS")
        self.k_l = tsv_by(P("VDI PPDS Thermal conductivity of saturated liquids.tsv"), "CAS")
        self.k_g = tsv_by(P("VDI PPDS Thermal conductivity of gases.tsv"), "CAS")
        self.saturation = json.load(open(P("VDI Saturation Compounds Data.json")))
        self.saturation.pop("7704-34-9", None)  # hydrogen sulfide filed under the CAS of sulfur
        self.trc = tsv_by(P("TRC Thermodynamics of Organic Compounds in the Gas State.tsv"), "CAS")
        self.shomate = json.load(open(P("webbook_shomate_coefficients.json")))
        self.zabransky = tsv_all(P("Zabransky.tsv"), "CASRN")
        self.dippr100 = tsv_by(P("Perry_Table_2-153_DIPPR_100.tsv"), "CAS")
        self.dippr114 = tsv_by(P("Perry_Table_2-153_DIPPR_114.tsv"), "CAS")
        self.dippr105 = tsv_by(P("Perry Parameters 105.tsv"), "CAS")
        self.crc = tsv_by(P("CRC Standard Thermodynamic Properties of Chemical Substances.tsv"), "CAS")
        self.atct = tsv_by(P("ATcT 1.112 (g).tsv"), "CAS")
        self.yaws_hf = tsv_by(P("Yaws Hf S0 (g).tsv"), "CAS")
        self.staveley = tsv_by(P("Staveley 1981.tsv"), "CAS")
        self.webbook = tsv_by(P("webbook_constants.tsv"), "CAS")
        self.yaws_gas = csv_all(os.path.join(vdi, "chemics", "gas-cp-yaws.csv"), "CAS")
        self.yaws_liquid = csv_all(os.path.join(vdi, "chemics", "liquid-cp-yaws.csv"), "CAS")
        ids = {}
        with open(os.path.join(vdi, "dana-perry", "perryFormulaCompounds.table")) as f:
            for line in f:
                p = line.strip().split(";")
                if len(p) >= 4:
                    ids[p[0]] = p[3]
        self.dippr107 = {}
        with open(os.path.join(vdi, "dana-perry", "perryHeatCapIdealGas_Table2_156.table")) as f:
            for line in f.read().split("\n"):
                p = [x for x in line.strip().split(";") if x != ""]
                if len(p) >= 11 and p[0] in ids:
                    if len(p) == 13:  # one row repeats its molar mass
                        del p[2]
                    c = [float(x) for x in p[2:7]]
                    self.dippr107.setdefault(ids[p[0]], {
                        "c": [c[0] * 1e5, c[1] * 1e5, c[2] * 1e3, c[3] * 1e5, c[4]],
                        "Tmin": float(p[7]), "Tmax": float(p[9])})
        with open(os.path.join(data, "nasa", "thermo.inp")) as f:
            records = parse_thermo(f.read().split("\n"))
        self.nasa = {}
        for r in records:
            if r["phase"] == 0:
                self.nasa.setdefault(r["name"], r)
        self.fluids = os.path.join(data, "fluids")
        self.iapws = os.path.join(data, "iapws")

    @staticmethod
    def cas_list(s):
        return [s["cas"]] + ([s["cas_alt"]] if s["cas_alt"] else [])

    def first(self, table, s):
        for cas in self.cas_list(s):
            if cas in table:
                return table[cas]
        return None

    def webbook_row(self, s):
        for cas in self.cas_list(s):
            row = self.webbook.get(str(int(cas.replace("-", ""))))
            if row:
                return row
        return None
