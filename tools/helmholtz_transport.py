"""Maps the transport and surface-tension blocks of a public fluid file onto
the transport records of this library's coefficient files (used by
generate_helmholtz_fluids.py).

Units of the records: K, mol/l, g/mol; viscosities in µPa s, conductivities
in W/(m K). The public blocks write tau = T_red/T; the VS1 and TC1 forms
reduce temperature as T/T_red, so temperature exponents change sign.

Viscosity (VS1):
  dilute collision_integral  eta0 = C sqrt(M T)/(sigma^2 Omega), ln Omega =
                             sum a_i (ln T*)^t_i -> first dilute term with
                             the reduced cross section (ECM "CI1")
  dilute powers_of_T/_Tr     sum a_i (T/T_r)^t_i -> dilute terms, ECM "NUL"
  initial_density Rainwater-Friend  B = N_A sigma^3 sum b_i T*^t_i
  higher_order modified_Batschinski_Hildebrand
      sum a_i delta^d1 tau^t1 exp(gamma delta^l) -> simple polynomial
      (gamma 0 or -1 only), and F (1/(delta0 - delta) - 1/delta0) with
      delta0 = sum g tau^h / sum p tau^q (p[0] = 1) -> rational terms
      F delta / (delta0^2 - delta0 delta) over the close-packed density.
Conductivity (TC1):
  dilute ratio_of_polynomials, eta0_and_poly (first term: A0 eta0, code -97)
  residual polynomial, polynomial_and_exponential (gamma 0 or 1 only)
  critical simplified_Olchowy_Sengers -> TK3 entry (qdinvers = 1/qD;
  without T_ref the reference temperature is 1.5 T_red; a constant the
  block leaves out takes the usual universal value: nu 0.63, gamma 1.239,
  R0 1.03); hardcoded "Ammonia" -> NH3.
ECS: psi/chi polynomials in rho/rho_block are rescaled to rho/rho_c of the
record; f_int keeps its convention (eta0 in µPa s, M in g/mol); a q_D of
2e9 1/m (the default entry's) gives code "NUL", any other a TK3 entry.
Chung, friction-theory and hardcoded forms have no record form.
"""
import math

AVOGADRO = 6.02214076e23


class NoForm(Exception):
    pass


def header(model, reference, base, limits):
    return {"ModelName": model, "LiteratureReference": reference or "", "BaseModel": base, "PrecisionComment": "",
            "TemperatureMin": limits[0], "TemperatureMax": limits[1], "PressureMax": limits[2],
            "DensityMax": limits[3]}


def floats(xs):
    return [float(x) for x in xs]


def hardcoded(block):
    return isinstance(block, dict) and "hardcoded" in block


def molar_density(block, key_molar, key_mass, M):
    """Reducing density of a block in mol/l (M in g/mol)."""
    if key_molar in block:
        return block[key_molar] / 1000.0
    if key_mass in block:
        return block[key_mass] / M
    raise NoForm("no reducing density")


def viscosity(v, limits, M, T_red, rho_red):
    if hardcoded(v) or not isinstance(v, dict) or "dilute" not in v or "higher_order" not in v:
        raise NoForm("viscosity form without a record form")
    dil, ho = v["dilute"], v["higher_order"]
    if hardcoded(dil) or hardcoded(ho):
        raise NoForm("hardcoded viscosity")
    rec = header("VS1 viscosity", v.get("BibTeX"), "VS1", limits)
    sigma = v.get("sigma_eta", 1e99) * 1e9  # nm
    epsk = float(v.get("epsilon_over_k", 1e99))
    cross = None
    if dil.get("type") == "collision_integral":
        Md = dil.get("molar_mass", M / 1000) * 1000
        rec.update({"N_dilute": 1, "ECM": "CI1", "LJ_sigma": sigma, "LJ_epskappa": epsk,
                    "DiluteReducingParameterForTemperature": 1.0, "DiluteReducingParameterForViscosity": 1.0,
                    "c_d": [dil["C"] * 1e6 * math.sqrt(Md)], "e_d": [0.5]})
        cross = header("reduced effective cross section", v.get("BibTeX"), "CI1", limits)
        cross.update({"N": len(dil["a"]), "c": floats(dil["a"]), "p": floats(dil["t"])})
    elif dil.get("type") in ("powers_of_T", "powers_of_Tr"):
        Tr = float(dil.get("T_reducing", 1.0)) if dil["type"] == "powers_of_Tr" else 1.0
        rec.update({"N_dilute": len(dil["a"]), "ECM": "NUL", "LJ_sigma": 1.0, "LJ_epskappa": epsk,
                    "DiluteReducingParameterForTemperature": Tr, "DiluteReducingParameterForViscosity": 1.0,
                    "c_d": [a * 1e6 for a in dil["a"]], "e_d": floats(dil["t"])})
    else:
        raise NoForm("dilute viscosity form %s" % dil.get("type"))
    ini = v.get("initial_density")
    if ini is None:
        rec.update({"N_initialDensityDependence": 0, "InitialDensityReducingParameterForTemperature": 1.0,
                    "InitialDensityReducingParameterForViscosity": 1.0, "c_dd": [], "e_dd": []})
    elif ini.get("type") == "Rainwater-Friend":
        rec.update({"N_initialDensityDependence": len(ini["b"]),
                    "InitialDensityReducingParameterForTemperature": epsk,
                    "InitialDensityReducingParameterForViscosity": AVOGADRO * (sigma * 1e-9) ** 3 * 1000,
                    "c_dd": floats(ini["b"]), "e_dd": floats(ini["t"])})
    else:
        raise NoForm("initial-density form %s" % ini.get("type"))
    if ho.get("type") != "modified_Batschinski_Hildebrand":
        raise NoForm("higher-order viscosity form %s" % ho.get("type"))
    if "rhomolar_reduce" not in ho:
        raise NoForm("higher-order viscosity without reducing density")
    sp = {k: [] for k in ("c_sp", "et_sp", "ed_sp", "ed0_sp", "eexp_sp")}
    for a, d1, t1, g, l in zip(ho["a"], ho["d1"], ho["t1"], ho["gamma"], ho["l"]):
        if g not in (0, -1):
            raise NoForm("exponential factor %g" % g)
        sp["c_sp"].append(float(a))
        sp["et_sp"].append(-float(t1))
        sp["ed_sp"].append(float(d1))
        sp["ed0_sp"].append(0.0)
        sp["eexp_sp"].append(float(l) if g == -1 else 0.0)
    rec.update({"N_res_closepacked": 0, "N_res_simplepoly": len(sp["c_sp"]), "N_res_numRationalPoly": 0,
                "N_res_denomRationalPoly": 0, "BackgroundReducingParameterForTemperature": float(ho["T_reduce"]),
                "BackgroundReducingParameterForDensity": ho["rhomolar_reduce"] / 1000.0,
                "BackgroundReducingParameterForViscosity": 1e6,
                "c_cp": [], "et_cp": [], "ed_cp": [], "ed0_cp": []})
    rec.update(sp)
    rpn = {k: [] for k in ("c_rpn", "et_rpn", "ed_rpn", "ed0_rpn", "eexp_rpn")}
    rpd = {k: [] for k in ("c_rpd", "et_rpd", "ed_rpd", "ed0_rpd", "eexp_rpd")}
    if any(f != 0 for f in ho.get("f", [])):
        g, h, p, q = ho["g"], ho["h"], ho["p"], ho["q"]
        if len(ho["f"]) != 1:
            raise NoForm("more than one close-packed term")
        if len(g) >= 2 and p == [1] and q == [0]:
            # delta0 = sum g tau^h
            n = len(g)
            rec.update({"N_res_closepacked": n, "c_cp": floats(g), "et_cp": [-float(x) for x in h]})
        elif len(g) == 1 and h == [0] and p[0] == 1 and q[0] == 0:
            # delta0 = g / (1 + sum p tau^q)
            n = len(p)
            rec.update({"N_res_closepacked": -n, "c_cp": [float(g[0])] + floats(p[1:]),
                        "et_cp": [0.0] + [-float(x) for x in q[1:]]})
        else:
            raise NoForm("close-packed density of another shape")
        rec.update({"ed_cp": [0.0] * n, "ed0_cp": [0.0] * n})
        rpn.update({"c_rpn": [float(ho["f"][0])], "et_rpn": [-float(ho["t2"][0])],
                    "ed_rpn": [float(ho["d2"][0]) + 1], "ed0_rpn": [0.0], "eexp_rpn": [0.0]})
        rpd.update({"c_rpd": [1.0, -1.0], "et_rpd": [0.0, 0.0], "ed_rpd": [0.0, 1.0], "ed0_rpd": [2.0, 1.0],
                    "eexp_rpd": [0.0, 0.0]})
        rec["N_res_numRationalPoly"], rec["N_res_denomRationalPoly"] = 1, 2
    rec.update(rpn)
    rec.update(rpd)
    rec["CriticalEnhancement"] = "NUL"
    return rec, cross


def critical_entry(c, limits, T_red, notes, name):
    if c.get("type") != "simplified_Olchowy_Sengers":
        raise NoForm("critical form %s" % c.get("type"))
    if "T_ref" in c:
        T_ref = float(c["T_ref"])
    else:
        T_ref = 1.5 * T_red
        notes.append("%s: no reference temperature for the critical term, 1.5 T_red = %s K" % (name, repr(T_ref)))
    rec = header("simplified thermal conductivity critical enhancement of Olchowy & Sengers", c.get("BibTeX"),
                 "TK3", limits)
    rec.update({"N": 0, "ReducingParameterForTemperature": 1.0, "ReducingParameterForDensity": 1.0,
                "ReducingParameterForThermalConductivity": 1.0, "gnu": float(c.get("nu", 0.63)),
                "gamma": float(c.get("gamma", 1.239)), "r0": float(c.get("R0", 1.03)), "z": 0.063, "c": 1.0,
                "xi0": float(c.get("zeta0", 1.94e-10)), "gam0": float(c.get("GAMMA", 0.0496)),
                "qdinvers": 1.0 / c.get("qD", 2e9), "crit_T_ref": T_ref, "cutoff": 0})
    return rec


def conductivity(k, limits, M, T_red, rho_red, notes, name):
    if hardcoded(k) or "dilute" not in k or "residual" not in k:
        raise NoForm("conductivity form without a record form")
    dil, res = k["dilute"], k["residual"]
    if hardcoded(dil) or hardcoded(res):
        raise NoForm("hardcoded conductivity")
    rec = header("TC1 thermal conductivity", k.get("BibTeX"), "TC1", limits)
    if dil.get("type") == "ratio_of_polynomials":
        rec.update({"N_diluteNumerator": len(dil["A"]), "N_diluteDenominator": len(dil["B"]),
                    "DiluteReducingParameterForTemperature": float(dil["T_reducing"]),
                    "DiluteReducingParameterForThermalConductivity": 1.0,
                    "c_dn": floats(dil["A"]), "e_dn": floats(dil["n"]), "c_dd": floats(dil["B"]),
                    "e_dd": floats(dil["m"])})
    elif dil.get("type") == "eta0_and_poly":
        # The first term multiplies the dilute viscosity (µPa s); the others
        # are powers of T_red/T.
        rec.update({"N_diluteNumerator": len(dil["A"]), "N_diluteDenominator": 0,
                    "DiluteReducingParameterForTemperature": float(T_red),
                    "DiluteReducingParameterForThermalConductivity": 1.0,
                    "c_dn": floats(dil["A"]), "e_dn": [-97.0] + [-float(t) for t in dil["t"][1:]],
                    "c_dd": [], "e_dd": []})
    else:
        raise NoForm("dilute conductivity form %s" % dil.get("type"))
    bn = {k2: [] for k2 in ("c_bn", "et_bn", "ed_bn", "eexp_bn")}
    if res.get("type") == "polynomial":
        Tb = float(res.get("T_reducing", T_red))
        rhob = molar_density(res, "rhomolar_reducing", "rhomass_reducing", M)
        for B, t, d in zip(res["B"], res["t"], res["d"]):
            bn["c_bn"].append(float(B))
            bn["et_bn"].append(-float(t))
            bn["ed_bn"].append(float(d))
            bn["eexp_bn"].append(0.0)
    elif res.get("type") == "polynomial_and_exponential":
        Tb, rhob = float(T_red), rho_red
        for A, t, d, g, l in zip(res["A"], res["t"], res["d"], res["gamma"], res["l"]):
            if g not in (0, 1):
                raise NoForm("exponential factor %g" % g)
            bn["c_bn"].append(float(A))
            bn["et_bn"].append(-float(t))
            bn["ed_bn"].append(float(d))
            bn["eexp_bn"].append(float(l) if g == 1 else 0.0)
    else:
        raise NoForm("residual conductivity form %s" % res.get("type"))
    rec.update({"N_backgroundNumerator": len(bn["c_bn"]), "N_backgroundDenominator": 0,
                "BackgroundReducingParameterForTemperature": Tb, "BackgroundReducingParameterForDensity": rhob,
                "BackgroundReducingParameterForThermalConductivity": 1.0})
    rec.update(bn)
    rec.update({"c_bd": [], "et_bd": [], "ed_bd": [], "eexp_bd": []})
    crit = k.get("critical")
    entry = None
    if crit is None or (hardcoded(crit) and crit["hardcoded"] == "None"):
        rec["CriticalEnhancement"] = "NUL"
    elif hardcoded(crit) and crit["hardcoded"] == "Ammonia":
        rec["CriticalEnhancement"] = "NH3"
    elif hardcoded(crit):
        raise NoForm("hardcoded critical enhancement %s" % crit["hardcoded"])
    else:
        entry = critical_entry(crit, limits, T_red, notes, name)
        rec["CriticalEnhancement"] = "TK3"
    return rec, entry


def shape_factor(block, rho_c, prefix):
    """psi or chi terms in rho/rho_c of the record (block: a, t in rho/rho_block)."""
    if block is None:
        return {"N_" + prefix: 0, "c_" + prefix: [], "e_Tr_" + prefix: [], "e_dr_" + prefix: []}
    scale = rho_c / (block["rhomolar_reducing"] / 1000.0)
    return {"N_" + prefix: len(block["a"]), "c_" + prefix: [a * scale ** t for a, t in zip(block["a"], block["t"])],
            "e_Tr_" + prefix: [0.0] * len(block["a"]), "e_dr_" + prefix: floats(block["t"])}


def ecs_entry(v, k, limits, rho_c, reference_names, notes, name):
    ref_block = v if v is not None else k
    ref = reference_names.get(ref_block["reference_fluid"].upper())
    if ref is None:
        raise NoForm("reference fluid %s is not in the database" % ref_block["reference_fluid"])
    rec = header("extended corresponding states", ref_block.get("BibTeX"), "ECS", limits)
    rec.update({"eosModel": "FEQ", "mediumName": ref, "etaModel": "VS1", "tcxModel": "TC1", "LJ_flag": 1,
                "LJ_sigma": v.get("sigma_eta", 0) * 1e9 if v else 0.0,
                "LJ_epskappa": float(v.get("epsilon_over_k", 0)) if v else 0.0})
    fint = k.get("f_int") if k else None
    if fint is not None:
        Tr = float(fint.get("T_reducing", 1.0))
        rec.update({"N_fint": len(fint["a"]), "c_fint": [a * Tr ** -t for a, t in zip(fint["a"], fint["t"])],
                    "e_fint": floats(fint["t"])})
    else:
        rec.update({"N_fint": -1, "c_fint": [], "e_fint": []})
    rec.update(shape_factor(v.get("psi") if v else None, rho_c, "psi"))
    rec.update(shape_factor(k.get("psi") if k else None, rho_c, "chi"))
    entry = None
    qD = k.get("q_D") if k else None
    if qD is None or abs(qD - 2e9) < 1e-3:
        rec["CriticalEnhancement"] = "NUL"
    else:
        entry = header("simplified thermal conductivity critical enhancement of Olchowy & Sengers",
                       ref_block.get("BibTeX"), "TK3", limits)
        entry.update({"N": 0, "ReducingParameterForTemperature": 1.0, "ReducingParameterForDensity": 1.0,
                      "ReducingParameterForThermalConductivity": 1.0, "gnu": 0.63, "gamma": 1.239, "r0": 1.03,
                      "z": 0.063, "c": 1.0, "xi0": 1.94e-10, "gam0": 0.0496, "qdinvers": 1.0 / qD,
                      "crit_T_ref": None, "cutoff": 0})
        rec["CriticalEnhancement"] = "TK3"
    return rec, entry


def surface_tension(st, limits, name):
    rec = header("surface tension", st.get("BibTeX"), "ST1", limits)
    rec.update({"N1": len(st["a"]), "ReducingParameterForTemperature": float(st["Tc"]), "a": floats(st["a"]),
                "p": floats(st["n"])})
    return rec


# Water's surface tension: the IAPWS release, sigma = 235.8 mN/m x^1.256
# (1 - 0.625 x), x = 1 - T/647.096, in place of the fit of the public file.
WATER_SURFACE_TENSION = {"BibTeX": "IAPWS R1-76(2014)", "Tc": 647.096, "a": [0.2358, -0.2358 * 0.625],
                         "n": [1.256, 2.256]}


def convert_transport(src, name, rp, crit_density, reference_names, notes, viscosity_source=None):
    """TransportProperties of one fluid (empty when it has no block), in the
    order the coefficient files keep. rp: the record's RealPart; crit_density
    the record's critical density (mol/l)."""
    limits = (rp["TemperatureMin"], rp["TemperatureMax"], rp["PressureMax"], rp["DensityMax"])
    M, T_red, rho_red = rp["MolarMass"], rp["ReducingParameterForTemperature"], rp["ReducingParameterForDensity"]
    tr = src.get("TRANSPORT")
    st = src.get("ANCILLARIES", {}).get("surface_tension")
    if name == "WATER":
        st = WATER_SURFACE_TENSION
    out = {}
    if st is not None:
        out["SurfaceTension"] = surface_tension(st, limits, name)
    v = (viscosity_source or tr or {}).get("viscosity")
    k = (tr or {}).get("conductivity")
    if isinstance(v, list):  # a rho-sr-CS block beside ECS: take the ECS member
        v = next((x for x in v if isinstance(x, dict) and x.get("type") == "ECS"), None)
    v_ecs = v if isinstance(v, dict) and v.get("type") == "ECS" else None
    k_ecs = k if isinstance(k, dict) and k.get("type") == "ECS" else None
    entry = None
    if v is not None and v_ecs is None:
        try:
            rec, cross = viscosity(v, limits, M, T_red, rho_red)
            out["Viscosity"] = rec
            if cross is not None:
                out["ViscosityReducedCrossSection"] = cross
        except NoForm as e:
            notes.append("%s: no viscosity (%s)" % (name, e))
    elif v is None:
        notes.append("%s: no viscosity (no block)" % name)
    if k is not None and k_ecs is None:
        try:
            rec, entry = conductivity(k, limits, M, T_red, rho_red, notes, name)
            out["ThermalConductivity"] = rec
        except NoForm as e:
            notes.append("%s: no thermal conductivity (%s)" % (name, e))
    elif k is None:
        notes.append("%s: no thermal conductivity (no block)" % name)
    if v_ecs is not None or k_ecs is not None:
        if v_ecs is None:
            notes.append("%s: ECS conductivity needs an ECS viscosity block; left out" % name)
        else:
            try:
                ecs, ecs_ce = ecs_entry(v_ecs, k_ecs, limits, crit_density, reference_names, notes, name)
                if ecs_ce is not None:
                    ecs_ce["crit_T_ref"] = 1.5 * T_red
                    entry = entry or ecs_ce
                out["ExtendedCorrespondingStates"] = ecs
            except NoForm as e:
                notes.append("%s: no ECS transport (%s)" % (name, e))
    if entry is not None:
        out["CriticalEnhancement"] = entry
    order = ["SurfaceTension", "Viscosity", "ThermalConductivity", "ViscosityReducedCrossSection",
             "CriticalEnhancement", "ExtendedCorrespondingStates"]
    return {key: out[key] for key in order if key in out}
