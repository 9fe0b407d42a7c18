#!/usr/bin/env python3
"""Generates the public C header of the VLE fluid functions,
include/korvella/vlefluid.h, from the property tables the model's getters and
the exported functions are made from:

    tools/generate_vlefluid_header.py [--check]

Reads src/vlefluid/core/vlefluid_properties.h (state, dew/bubble, critical and
cricondenbar rows), src/vlefluid/interface/vlefluid_function_table.h (molar
mass, component and line rows) and src/vlefluid/core/vlefluid_info.h (the
information record). --check compares instead of writing and fails when the
committed header is out of date.
"""
import argparse
import os
import re
import sys

from korvella_tables import joined_text, read_rows

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROPERTIES = os.path.join(ROOT, "src", "vlefluid", "core", "vlefluid_properties.h")
TABLE = os.path.join(ROOT, "src", "vlefluid", "interface", "vlefluid_function_table.h")
INFO = os.path.join(ROOT, "src", "vlefluid", "core", "vlefluid_info.h")
BLOCKS = os.path.join(ROOT, "src", "vlefluid", "interface", "vlefluid_blocks.h")
OUT = os.path.join(ROOT, "include", "korvella", "vlefluid.h")

PAIRS = ["dTxi", "phxi", "psxi", "pTxi"]
# Names of the two inputs of each pair and of the one input of each suffix.
PAIR_INPUTS = {"dTxi": ("d", "T"), "phxi": ("p", "h"), "psxi": ("p", "s"), "pTxi": ("p", "T")}
ONE_INPUT = {"Txi": "T", "pxi": "p"}


def rows(path, macro):
    """The argument lists of the X(...) rows of one X-macro table."""
    text = open(path).read()
    start = re.search(r"#define\s+" + macro + r"\(X\)", text)
    if not start:
        sys.exit("table %s not found in %s" % (macro, path))
    body = []
    for line in text[start.end():].splitlines():
        body.append(line)
        if not line.rstrip().endswith("\\"):
            break
    found = re.findall(r"X\(([^)]*)\)", "\n".join(body))
    if not found:
        sys.exit("table %s in %s has no rows" % (macro, path))
    return [[a.strip() for a in r.split(",")] for r in found]


_QUANTITIES = {}


def quantities():
    """word -> what the word's functions return, with its SI unit."""
    if not _QUANTITIES:
        for word, what in read_rows(TABLE, "KORVELLA_VLE_QUANTITIES"):
            _QUANTITIES[word] = joined_text(what)
    return _QUANTITIES


def quantity(word):
    known = quantities()
    if word not in known:
        sys.exit("%s has no row in KORVELLA_VLE_QUANTITIES of %s" % (word, TABLE))
    return known[word]


def rate(word):
    """The quantity of the time derivative of a word's value."""
    what, unit = quantity(word).rsplit(", ", 1)
    if "/" in unit or " " in unit:
        unit = "(%s)" % unit
    return "time derivative of the %s, %s/s" % (what, unit)


def functions(object_family):
    """(name, argument list, word) of every single-value function of a family."""
    prefix = "Korvella_VLEFluidObjectFunctions_" if object_family else "Korvella_VLEFluidFunctions_"
    tail = "void* object" if object_family else "const char* mediumName, int nc"
    out = []
    state = rows(PROPERTIES, "KORVELLA_VLE_STATE_PROPERTIES")
    for column, pair in enumerate(PAIRS):
        a, b = PAIR_INPUTS[pair]
        for word, _stem, _src, _member, idx, *cols in state:
            if cols[column] != "1":
                continue
            n = ", int n" if idx == "1" else ""
            suffix = pair + ("n" if idx == "1" else "")
            out.append((prefix + word + "_" + suffix,
                        "double %s, double %s, const double* xi%s, %s" % (a, b, n, tail), word))
    saturation = rows(PROPERTIES, "KORVELLA_VLE_SATURATION_PROPERTIES")
    for column, suffix in enumerate(["Txi", "pxi"]):
        for word, _stem, _side, _member, idx, *cols in saturation:
            if cols[column] != "1":
                continue
            n = ", int n" if idx == "1" else ""
            name = prefix + word + "_" + suffix + ("n" if idx == "1" else "")
            out.append((name, "double %s, const double* xi%s, %s" % (ONE_INPUT[suffix], n, tail), word))
    if object_family:
        for word, _stem in rows(TABLE, "KORVELLA_VLE_LINE_PROPERTIES"):
            out.append((prefix + word + "_Txi", "double T, const double* xi, " + tail, word))
    composition = [r[0] for r in rows(TABLE, "KORVELLA_VLE_MOLAR_MASS_PROPERTIES")]
    composition += [r[0] for r in rows(PROPERTIES, "KORVELLA_VLE_CRITICAL_PROPERTIES")]
    composition += [r[0] for r in rows(PROPERTIES, "KORVELLA_VLE_CRICONDEN_PROPERTIES")]
    for word in composition:
        out.append((prefix + word + "_xi", "const double* xi, " + tail, word))
    for word, _getter in rows(TABLE, "KORVELLA_VLE_COMPONENT_PROPERTIES"):
        out.append((prefix + word + "_n", "int n, " + tail, word))
    return out


def info_record():
    lines = []
    for field, kind, count, exported in rows(INFO, "KORVELLA_VLEFLUID_INFO_FIELDS"):
        if exported != "1":
            continue
        ctype = "char" if kind == "TEXT" else "double"
        lines.append("  %s %s[%s];" % (ctype, field, count))
    return "\n".join(lines)


PAIR_ARGS = {"dTxi": ("d", "T"), "phxi": ("p", "h"), "psxi": ("p", "s"), "pTxi": ("p", "T"),
             "pdxi": ("p", "d"), "Thxi": ("T", "h"), "Tsxi": ("T", "s")}
PHASE_OUT = "double* dl, double* hl, double* pl, double* sl, double* Tl"
VAP_OUT = "double* dv, double* hv, double* pv, double* sv, double* Tv"
VLE_OUT = PHASE_OUT + ", double* xil, " + VAP_OUT + ", double* xiv"


def pointers(names):
    return ", ".join("double* " + n for n in names.split())


def blocks():
    """(name, arguments) of the block calls, block forms of the der_ family
    included."""
    out = []
    B = "Korvella_VLEFluid_"
    for word in ["cricondenbar", "criticalDataRecord", "cricondentherm"]:
        out.append((B + word + "_xi", "const double* xi, void* object, " + pointers("d h p s T")))
    for pair, *outs in rows(BLOCKS, "KORVELLA_VLE_PROPERTIES_BLOCKS"):
        a, b = PAIR_ARGS[pair]
        out.append((B + "properties_" + pair, "double %s, double %s, const double* xi, void* object, %s"
                    % (a, b, pointers(" ".join(outs)))))
    additional = "double* q, double* cp, double* cv, double* beta, double* kappa, " \
                 "double* drhodp_hxi, double* drhodh_pxi, double* drhodxi_ph, double* w, double* gamma"
    for pair, _writes in rows(BLOCKS, "KORVELLA_VLE_ADDITIONAL_BLOCKS"):
        a, b = PAIR_ARGS[pair]
        out.append((B + "additionalProperties_" + pair,
                    "double %s, double %s, const double* xi, void* object, %s" % (a, b, additional)))
    for suffix, v in [("pxi", "p"), ("Txi", "T"), ("dxi", "d")]:
        out.append((B + "saturationProperties_" + suffix, "double %s, const double* xi, void* object, %s, %s"
                    % (v, PHASE_OUT, VAP_OUT)))
    for suffix, v in [("pxi", "p"), ("Txi", "T")]:
        out.append(("_" + B + "saturationProperties_" + suffix,
                    "double %s, const double* xi, void* object, double* dl, double* d_vbubble, "
                    "double* xi_vbubble, double* hl, double* pl, double* sl, double* Tl, double* dv, "
                    "double* d_ldew, double* xi_ldew, double* hv, double* pv, double* sv, double* Tv" % v))
    for suffix, v, lo, hi in [("hpxi", "h", "pMin", "pMax"), ("spxi", "s", "pMin", "pMax"),
                              ("sTxi", "s", "TMin", "TMax")]:
        out.append((B + "saturationProperties_" + suffix,
                    "double %s, double %s, double %s, const double* xi, void* object, %s"
                    % (v, lo, hi, VLE_OUT)))
    for pair in PAIRS:
        a, b = PAIR_ARGS[pair]
        head = "double %s, double %s, const double* xi, void* object, " % (a, b)
        out.append((B + "VLEProperties_" + pair, head + VLE_OUT))
        out.append((B + "VLEAdditionalProperties_" + pair, head + pointers("cpl betal kappal cpv betav kappav")))
        out.append((B + "transportProperties_" + pair, head + pointers("Pr lambda eta sigma")))
    for pair in ["dTxi", "phxi", "psxi"]:
        a, b = PAIR_ARGS[pair]
        out.append((B + "VLETransportProperties_" + pair,
                    "double %s, double %s, const double* xi, void* object, %s"
                    % (a, b, pointers("Prl Prv lambdal lambdav etal etav"))))
    der = "double p, double h, const double* xi, void* object, double dp, double dh, const double* dxi, "
    out.append((B + "der_additionalProperties_phxi", der + additional))
    out.append((B + "der_VLEProperties_phxi", der + VLE_OUT))
    out.append((B + "der_VLEAdditionalProperties_phxi", der + pointers("cpl betal kappal cpv betav kappav")))
    out.append((B + "der_transportProperties_phxi", der + pointers("Pr lambda eta sigma")))
    out.append((B + "der_VLETransportProperties_phxi", der + pointers("Prl Prv lambdal lambdav etal etav")))
    return out


def cached():
    """The declarations of the cached family, each value with its quantity."""
    C = "Korvella_VLEFluid_Cached_"
    out = [("double", C + "triplePressure_n", "int n, void* object", quantity("triplePressure")),
           ("double", C + "tripleTemperature_n", "int n, void* object", quantity("tripleTemperature")),
           ("double", C + "molarMass_xi", "const double* xi, void* object", quantity("averageMolarMass")),
           ("void", C + "molarMass", "void* object, double* M", "*M: " + quantity("averageMolarMass")),
           ("void", C + "phase_dTxi", "double d, double T, const double* xi, void* object, int* phase", None),
           ("void", C + "phase_phxi", "double p, double h, const double* xi, void* object, int* phase", None)]
    for word, pair, _field in rows(BLOCKS, "KORVELLA_VLE_CACHED_STATE_VALUES"):
        a, b = PAIR_ARGS[pair]
        out.append(("double", C + word + "_" + pair,
                    "double %s, double %s, const double* xi, void* object" % (a, b), quantity(word)))
    for word, pair, _field in rows(BLOCKS, "KORVELLA_VLE_CACHED_STATE_VALUES"):
        a, b = PAIR_ARGS[pair]
        out.append(("double", C + "der_" + word + "_" + pair,
                    "double %s, double %s, const double* xi, double der_%s, double der_%s, "
                    "const double* der_xi, void* object" % (a, b, a, b), rate(word)))
    h = "*h: " + quantity("specificEnthalpy")
    for v in ["p", "T"]:
        out.append(("void", C + "specificEnthalpy_%sqxi" % v,
                    "double %s, double q, const double* xi, void* object, double* h" % v, h))
    for word, suffix, _record, _field in rows(BLOCKS, "KORVELLA_VLE_CACHED_SATURATION_VALUES"):
        v = ONE_INPUT[suffix]
        out.append(("double", C + word + "_" + suffix, "double %s, const double* xi, void* object" % v,
                    quantity(word)))
    for word, suffix, _record, _field in rows(BLOCKS, "KORVELLA_VLE_CACHED_SATURATION_VALUES"):
        v = ONE_INPUT[suffix]
        out.append(("double", C + "der_" + word + "_" + suffix,
                    "double %s, const double* xi, double der_%s, const double* der_xi, void* object" % (v, v),
                    rate(word)))
    return "\n".join(commented("KORVELLA_API %s %s(%s);" % (kind, name, args), what)
                     for kind, name, args, what in out)


EXTRAS = [
    ("void", "Korvella_VLEFluid_meanDensity_phAhB",
     "double p, double hA, double hB, const double* xi, void* objectA, void* objectB, "
     "double* mean, double* dmean_dp, double* dmean_dhA, double* dmean_dhB, double* outsideShare"),
    ("void", "Korvella_VLEFluid_der_meanDensity_phAhB",
     "double p, double hA, double hB, const double* xi, void* objectA, void* objectB, "
     "double der_p, double der_hA, double der_hB, const double* der_xi, double* der_mean, "
     "double* der_dmean_dp, double* der_dmean_dhA, double* der_dmean_dhB, "
     "double* der_outsideShare"),
    ("void", "Korvella_VLEFluid_saturationProperties_pT",
     "double p, double T, void* object, " + PHASE_OUT + ", double* xiVapourAtBubble, " + VAP_OUT +
     ", double* xiLiquidAtDew"),
    ("void", "Korvella_VLEFluid_outerSaturationPropertyBounds",
     "void* object, double* xiMin, double* xiMax, double* pMin, double* pMax, double* TMin, "
     "double* TMax"),
    ("void", "Korvella_VLEFluid_saturationPropertyBounds_xi",
     "const double* xi, void* object, double* pMin, double* pMax, double* TMin, double* TMax"),
    ("void", "Korvella_VLEFluid_saturationPropertyBounds_p",
     "double p, void* object, double* TMin, double* TMax"),
    ("int", "Korvella_VLEFluid_isValidAdsorptionMedium", "void* object"),
]


def void_declarations(items):
    return "\n".join("KORVELLA_API void %s(%s);" % (name, args) for name, args in items)


def commented(declaration, what):
    """A declaration after the comment that says what it returns."""
    return declaration if what is None else "/* %s */\n%s" % (what, declaration)


def declarations(items):
    return "\n".join(commented("KORVELLA_API double %s(%s);" % (name, args), quantity(word))
                     for name, args, word in items)


HEAD = """/* VLE fluid functions: external objects of VLE media, single properties by
 * medium name and on objects. Plain C.
 *
 * Generated by tools/generate_vlefluid_header.py from the property tables of
 * the library; edit the tables and run the script, not this file.
 *
 * Inputs and results are SI: pressure p in Pa, temperature T in K, density d
 * in kg/m3, specific enthalpy h in J/kg, specific entropy s in J/(kg K). xi
 * holds the first nc-1 mass fractions of a mixture and may be NULL for a pure
 * fluid; n is a component index counted from 0. A value that cannot be
 * computed is -1, with a message to the host. */
#ifndef KORVELLA_VLEFLUID_H
#define KORVELLA_VLEFLUID_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

/* The information record of a VLE medium: names, model, literature and
 * constants. Texts are zero-terminated; numbers not known are -1. */
typedef struct KorvellaVLEFluidInformation {
%(info)s
} KorvellaVLEFluidInformation;

/* External objects. flags: bit 0 (1) transport properties, bit 1 (2)
 * interpolated two-phase transport properties, bit 2 (4) surface tension,
 * bit 3 (8) no saturation or two-phase work, bit 4 (16) no density
 * derivatives by the mass fractions; options in the medium name override the
 * first three. nc is 1 or the medium's number of components. An empty
 * instance name shows as "Unnamed instance" in messages. NULL when the medium
 * cannot be made. Destroy each object once. */
KORVELLA_API void* Korvella_VLEFluid_createExternalObject(const char* mediumName, int flags,
                                                          const double* xi, int nc,
                                                          const char* instanceName);
KORVELLA_API void* Korvella_VLEFluid_createExternalObject_errorInterface(
    const char* mediumName, int flags, const double* xi, int nc, const char* instanceName,
    TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData);
/* The object reports through callbackFunctions, which must outlive it. */
KORVELLA_API void* Korvella_VLEFluid_createExternalObject_callbackFunctions(
    const char* mediumName, int flags, const double* xi, int nc,
    struct _CallbackFunctions* callbackFunctions);
KORVELLA_API void Korvella_VLEFluid_destroyExternalObject(void* object);
KORVELLA_API void Korvella_VLEFluid_destroyExternalObject_callbackFunctions(
    void* object, struct _CallbackFunctions* callbackFunctions);

/* 1 when a model exists or can be made for the medium name, else 0. *nc (when
 * nc is given) receives its number of components; xi (when given, for a
 * mixture whose name carries a composition) that many default mass fractions.
 * quiet suppresses the message about a medium no model accepts. */
KORVELLA_API int Korvella_VLEFluid_isValid_getInfo_errorInterface(
    const char* mediumName, int* nc, double* xi, int quiet,
    TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData);
KORVELLA_API int Korvella_VLEFluid_isValid_getInfo(const char* mediumName, int* nc, double* xi,
                                                   int quiet);
KORVELLA_API int Korvella_VLEFluid_isValid(const char* mediumName, int* nc);
KORVELLA_API int Korvella_VLEFluid_isValid_noError(const char* mediumName, int* nc);

/* The information record of an object's medium, or of a medium by name; every
 * text empty and every number -1 when there is none. */
KORVELLA_API KorvellaVLEFluidInformation Korvella_getVLEFluidInformation_pointer(void* object);
KORVELLA_API KorvellaVLEFluidInformation Korvella_getVLEFluidInformation_name(const char* mediumName);

/* value > 0: models that wrap an outside property library serialise their
 * calls; otherwise they do not. */
KORVELLA_API void Korvella_VLEFluid_useModelMutex(int value);

/* Counter n (from 1) of the object's model-specific work counters into *value;
 * *value stays unchanged when the object has no such counter. */
KORVELLA_API void Korvella_VLEFluid_getPerformanceCounter_n(int n, void* object, int* value);

/* The compiled-in fluid whose critical point lies nearest to the state
 * (density d, pressure p, temperature T), or NULL when none is near; the text
 * is owned by the library. */
KORVELLA_API const char* Korvella_VLEFluid_getClosestMedium_dpT(double d, double p, double T);

/* Properties by medium name. The model of the name is looked up on every
 * call and computes on a state shared by all by-name callers; calls run one
 * at a time. nc > 1 selects the mixture, nc of 0 or 1 the single-component
 * form. A NULL medium name gives -1, and 0 from isValid_nc. */
KORVELLA_API int Korvella_VLEFluidFunctions_isValid_nc(const char* mediumName, int nc);
%(by_name)s

/* Properties on an external object. The object remembers its last state, so
 * several properties of one state are computed once. One object must not be
 * used by two threads at a time. */
%(on_object)s

/* Blocks: one state of the object, several outputs in the order of the
 * argument list. A refused object or input gives -1 in every scalar output;
 * composition arrays (nc-1 entries) then keep their contents. Of the
 * additionalProperties blocks only the phxi one writes drhodxi_ph (nc-1
 * entries, kg/m3); the other pairs leave that array as it was. The der_ forms
 * give total time derivatives from the input rates dp and dh (dxi is not
 * read) and serve spline-table media only. */
%(blocks)s

/* Cached single values: one state of the object, then one of its values.
 * The der_ forms give the total time derivative from the input rates (der_xi
 * is not read); those of dew and bubble values serve spline-table media
 * only. The phase is 0 on the liquid side, 1 in the two-phase range, 2 on
 * the vapour side, -1 when it cannot be computed. */
%(cached)s

/* Mean density over the enthalpy interval [hA, hB] at p, objectA at (p, hA)
 * and objectB at (p, hB): the mean, its derivatives by p, hA and hB, and the
 * share of the interval outside the two-phase range. The der_ form gives
 * their time derivatives and serves spline-table media only.
 * Two-component mixtures: the bubble and dew states at (p, T), the bounds of
 * the mixture's tables, the range for a composition or a pressure, and
 * whether the medium is a sorption pair (1) or not (0). */
%(extras)s

KORVELLA_EXTERN_C_END

#endif
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    text = HEAD % {"info": info_record(), "by_name": declarations(functions(False)),
                   "on_object": declarations(functions(True)),
                   "blocks": void_declarations(blocks()),
                   "cached": cached(),
                   "extras": "\n".join("KORVELLA_API %s %s(%s);" % e for e in EXTRAS)}
    if args.check:
        current = open(OUT).read() if os.path.exists(OUT) else ""
        if current != text:
            sys.exit("%s is out of date; run %s" % (OUT, os.path.relpath(__file__, ROOT)))
        return
    with open(OUT + ".tmp", "w") as f:
        f.write(text)
    os.replace(OUT + ".tmp", OUT)


if __name__ == "__main__":
    main()
