/*
 * Turns a record of the built-in Helmholtz database into the text of a fluid file, and lists
 * separately the model codes belonging to that record. fluidFileText writes the header, each
 * equation of state followed by its ideal part, the ancillary equations, the transport blocks and
 * an end marker. The text is collected in one Writer, so the order of the calls is the order in
 * the file. In most blocks a line of term counts comes before the coefficient rows, and the two
 * must agree for the text to be readable. An unknown name gives an empty string or an empty map.
 */
#include "support/fld_fixture_writer.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "vlefluid/helmholtz/helmholtz_coefficients.h"

namespace korvella::test {

namespace H = Korvella::Helmholtz;

namespace {

// Linear search for an exact, case-sensitive name; the first match wins and entries without a name
// are skipped. The result points into the database and must not be freed.
const H::HelmholtzCoefficients* record(const char* name) {
  for (int i = 0; i < H::helmholtzDatabase_size; ++i)
    if (H::helmholtzDatabase[i].fluidName && !std::strcmp(H::helmholtzDatabase[i].fluidName, name))
      return &H::helmholtzDatabase[i];
  return nullptr;
}

std::string num(double x) {
  char text[40];
  // 17 significant digits are enough to get the same double back when the text is read, so 0.1
  // becomes 0.10000000000000001. The longest result has 24 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

std::string oneLine(const char* text) {
  std::string s = text ? text : "";
  // A line break inside the text would split the line, and an exclamation mark would start a
  // comment, so each of them becomes a space.
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '!') c = ' ';
  return s;
}

// Term counts of zero or below mean no terms, which keeps negative values out of count lines,
// loops and vector sizes.
int count(int n) { return n > 0 ? n : 0; }

const char* codeName(int code, const H::CodeNames& names) {
  // Codes are 1-based: 1 takes the first name and 2 the second. Any other code takes the name that
  // the table's writeDefault selects.
  return names.names[(code == 1 || code == 2 ? code : names.writeDefault) - 1];
}

class Writer {
 public:
  void line(const std::string& value, const std::string& comment = "") {
    out_ << value;
    // Comments start at column 24: the value "10.0" is followed by 20 spaces. A value of 24
    // characters or more gets one space, so it never runs into the mark.
    if (!comment.empty()) out_ << std::string(value.size() < 24 ? 24 - value.size() : 1, ' ') << "!" << comment;
    // The line end is written out as CR LF and is the same on each platform, as a string stream
    // does not translate it.
    out_ << "\r\n";
  }
  void values(std::initializer_list<double> xs, const std::string& comment) {
    std::string text;
    for (double x : xs) text += (text.empty() ? "" : " ") + num(x);
    line(text, comment);
  }
  // Block head: tag, code with the model's name, the literature and comment
  // groups, the limits and the pointer line.
  template <class R>
  void head(const char* tag, const std::string& code, const R& r, const char* pointer = nullptr) {
    line("");
    line(tag, "model block");
    line(code, oneLine(r.ModelName));
    line("?");
    line("?" + oneLine(r.LiteratureReference));
    line("?");
    // This line appears only if there is a comment, so the number of lines starting with a
    // question mark varies between blocks. The ruled line after them marks where the limits begin.
    if (r.PrecisionComment && *r.PrecisionComment) line("?" + oneLine(r.PrecisionComment));
    line("?");
    line("!```````````````````````````````````````````````````````````````````````````````");
    values({r.TemperatureMin}, "Lower temperature limit [K]");
    values({r.TemperatureMax}, "Upper temperature limit [K]");
    values({r.PressureMax}, "Upper pressure limit [kPa]");
    values({r.DensityMax}, "Maximum density [mol/L]");
    if (pointer) line(pointer, "Pointer to the auxiliary model");
  }
  void rows(const std::vector<const double*>& columns, int n, const std::vector<const int*>& ints = {}) {
    for (int r = 0; r < n; ++r) {
      std::string text;
      // A missing column is written as zeros, which keeps the row at its full width and the later
      // columns in place. With n of zero or less no row is written.
      for (const double* c : columns) text += (text.empty() ? "" : " ") + num(c ? c[r] : 0.0);
      for (const int* c : ints) text += " " + num(c ? c[r] : 0);
      line(text);
    }
  }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

void header(Writer& w, const H::HelmholtzCoefficients& r) {
  // Empty text becomes a dash, so the line still exists and the lines after it keep their
  // position.
  auto text = [](const char* t) { return t && *t ? std::string(t) : std::string("-"); };
  w.line(text(r.ShortName), "short name");
  w.line(text(r.CASnumber), "CAS number");
  w.line(text(r.Fullname), "full name");
  w.line(text(r.ChemicalFormula), "chemical formula");
  w.line(text(r.Synonym), "synonym");
  w.values({r.MolarMass}, "molar mass [g/mol]");
  w.values({r.TripleTemperature}, "triple-point temperature [K]");
  w.values({r.NormalBoilingPoint}, "normal-boiling-point temperature [K]");
  w.values({r.CriticalTemperatureCalc}, "critical temperature [K]");
  w.values({r.CriticalPressureCalc}, "critical pressure [kPa]");
  w.values({r.CriticalDensityCalc}, "critical density [mol/L]");
  w.values({r.AcentricFactor}, "acentric factor");
  w.values({r.DipoleMoment}, "dipole moment [Debye]");
  // The stored state is 1-based, 1 to 6, and the name table starts at 0. Outside that range the
  // line is left out.
  if (r.DefaultReferenceState >= 1 && r.DefaultReferenceState <= 6)
    w.line(H::kReferenceStateNames[r.DefaultReferenceState - 1], "default reference state");
  // One value other than zero is enough to write all four, zeros included.
  if (r.T_reference != 0 || r.p_reference != 0 || r.h_reference != 0 || r.s_reference != 0)
    w.values({r.T_reference, r.p_reference, r.h_reference, r.s_reference}, "Tref, Pref, Href, Sref");
  w.line("10.0", "Version number");
  if (r.UNNumber && *r.UNNumber) w.line(r.UNNumber, "UN Number");
  if (r.Family && *r.Family) w.line(r.Family, "Family");
  // Here and in the next three lines -1 stands for no value. Zero is a real value and is written,
  // so an ODP of 0 still gets its line.
  if (r.HeatingValue != -1) w.values({r.HeatingValue}, "Heating value (upper) [kJ/mol]");
  if (r.GWP != -1) w.values({r.GWP}, "GWP (IPCC 2007)");
  if (r.ODP != -1) w.values({r.ODP}, "ODP");
  if (r.RCL != -1) w.values({r.RCL}, "RCL (ppm v/v)");
  if (r.SafetyGroup && *r.SafetyGroup) w.line(r.SafetyGroup, "Safety Group");
}

void equation(Writer& w, const H::EOSCoefficients& e, const std::string& idealCode) {
  const H::RealPartCoefficients& r = e.RealPart;
  const H::CriticalPartCoefficients& c = e.CriticalPart;
  w.head("#EOS", r.BaseModel ? r.BaseModel : "FEQ", r, idealCode.c_str());
  w.values({r.MolarMass}, "Molar mass [g/mol]");
  w.values({r.TripleTemperature}, "Triple-point temperature [K]");
  w.values({r.TriplePressure}, "Pressure at triple-point temperature [kPa]");
  w.values({r.TripleDensity}, "Density at triple-point temperature [mol/L]");
  w.values({r.NormalBoilingPoint}, "Normal boiling point temperature [K]");
  w.values({r.AcentricFactor}, "Acentric factor");
  w.values({r.CriticalTemperature, r.CriticalPressure, r.CriticalDensity}, "Tc [K], pc [kPa], rhoc [mol/L]");
  w.values({r.ReducingParameterForTemperature, r.ReducingParameterForDensity}, "Reducing parameters [K, mol/L]");
  w.values({r.GasConstant}, "Gas constant [J/mol-K]");
  // N3 counts the Gaussian and Gao terms together, with the Gaussian ones first: N2 = 6 and N3 = 8
  // mean terms 0 to 5 are Gaussian and 6 and 7 are Gao.
  const int gaussian = count(c.N2);
  const int gao = count(c.N3) - gaussian;
  // The 5 and the 12 are the numbers of values per row written below for the normal terms and for
  // the other two kinds; a change to those rows must be made here too.
  w.values({double(count(r.N2)), 5, double(gaussian), 12, double(gao > 0 ? gao : 0), 12, 0, 0, 0, 0, 0, 0},
           "# terms and # coefs/term for normal, Gaussian and Gao terms, spares");
  // rows() takes columns of double only, so d and e are copied; this lets all five columns share
  // one call.
  std::vector<double> d(count(r.N2)), e_(count(r.N2));
  for (int i = 0; i < count(r.N2); ++i) {
    d[i] = r.d[i];
    e_[i] = r.e[i];
  }
  w.rows({r.a, r.t, d.data(), e_.data(), r.g}, count(r.N2));
  for (int i = 0; i < count(c.N3); ++i) {
    // A term in the Gaussian range with a nonzero D, B or a is non-analytic. Its t, d and two
    // exponents are written as 0, 1, 2 and 2 in place of the stored values. Gao terms keep their
    // stored values, even with these coefficients set.
    const bool nonAnalytic = i < gaussian && (c.D[i] != 0 || c.B[i] != 0 || c.a[i] != 0);
    w.values({c.n[i], nonAnalytic ? 0 : c.t[i], nonAnalytic ? 1.0 : double(c.d[i]),
              nonAnalytic ? 2.0 : double(c.XA[i]), nonAnalytic ? 2.0 : double(c.XB[i]), c.Alpha[i],
              c.Beta[i], c.Gamma[i], c.Epsilon[i], c.D[i], c.B[i], c.a[i]},
             "");
  }
}

void idealPart(Writer& w, const H::IdealPartCoefficients& r, const std::string& code) {
  w.head("#AUX", code, r);
  // Outside the PH0 form the first two entries are not written. The same skip shortens the count
  // and moves the start of both columns: a count of 7 gives 5 rows, from index 2 on. Changing only
  // one of them would read past the last term or lose terms.
  const int skip = r.BaseModel == H::IDEAL_PH0 ? 0 : 2;
  const int terms = H::idealTermCount(r) - skip;
  // The two forms differ in layout: PH0 has a count of logarithmic terms and no reducing
  // parameters, the other form has a line of reducing parameters before its counts.
  if (r.BaseModel == H::IDEAL_PH0) {
    w.values({double(count(r.NLOG)), double(count(r.NTAU)), double(count(r.NEXP)), double(count(r.NCOSH)),
              double(count(r.NSINH)), 0, 0, 0},
             "Nterms: log, power, exponential, cosh, sinh");
  } else {
    w.values({r.CPP_ReducingParameterForTemperature, r.CPP_ReducingParameterForCP0}, "Reducing parameters for T, Cp0");
    w.values({double(count(r.NPOLY)), double(count(r.NEXP)), double(count(r.NCOSH)), double(count(r.NSINH)), 0, 0, 0},
             "Nterms: polynomial, exponential, cosh, sinh");
  }
  w.rows({r.a + skip, r.n + skip}, terms);
}

// pressure selects which reducing parameter goes beside the temperature. threeParts tells whether
// the terms come in three groups, whose rows follow each other in the same arrays: N1 = 2, N2 = 1
// and N3 = 0 give three rows. Without it only N1 is used.
void ancillary(Writer& w, const char* tag, const H::AncillaryCoefficients& r, bool pressure, bool threeParts) {
  // A record without a model code is written as XX1, while fluidFileModels has no entry for it.
  w.head(tag, r.BaseModel ? r.BaseModel : "XX1", r);
  w.values({r.ReducingParameterForTemperature,
            pressure ? r.ReducingParameterForPressure : r.ReducingParameterForDensity},
           "Reducing parameters");
  if (threeParts)
    w.values({double(count(r.N1)), double(count(r.N2)), double(count(r.N3)), 0, 0, 0}, "Number of terms");
  else
    w.values({double(count(r.N1)), 0, 0, 0, 0, 0}, "Number of terms in equation");
  w.rows({r.a, r.p}, count(r.N1) + (threeParts ? count(r.N2) + count(r.N3) : 0));
}

}  // namespace

std::map<std::string, std::string> fluidFileModels(const char* name) {
  std::map<std::string, std::string> models;
  const H::HelmholtzCoefficients* r = record(name);
  if (!r) return models;
  models["EOS"] = r->SelectedEOS ? r->SelectedEOS : "FEQ";
  models["CP0"] = "CPP";
  if (const H::AncillaryCoefficientsSet* a = r->Ancillaries) {
    const std::pair<const char*, H::AncillaryCoefficients*> kinds[] = {
        {"DL", a->BubbleDensity}, {"DV", a->DewDensity}, {"PS", a->VaporPressure},
        {"MLT", a->MeltingPressure}, {"SBL", a->SublimationPressure}};
    // A key is missing from the map if the record has no such equation or the equation has no
    // code.
    for (const auto& [kind, anc] : kinds)
      if (anc && anc->BaseModel) models[kind] = anc->BaseModel;
  }
  if (const H::TransportCoefficientsSet* t = r->TransportProperties) {
    if (t->SurfaceTension) models["STN"] = "ST1";
    // A correlation of the fluid's own goes before extended corresponding states, and viscosity
    // and conductivity are decided separately. A record with its own viscosity and an ECS part
    // gets its own code for ETA and ECS for TCX.
    if (t->Viscosity) models["ETA"] = codeName(t->Viscosity->BaseModel, H::kViscosityCodes);
    else if (t->ExtendedCorrespondingStates) models["ETA"] = "ECS";
    if (t->ThermalConductivity) models["TCX"] = codeName(t->ThermalConductivity->BaseModel, H::kConductivityCodes);
    else if (t->ExtendedCorrespondingStates) models["TCX"] = "ECS";
  }
  return models;
}

std::string fluidFileText(const char* name) {
  const H::HelmholtzCoefficients* r = record(name);
  if (!r) return "";
  Writer w;
  header(w, *r);
  // Each equation points at an ideal part of its own code.
  for (uint64_t i = 0; i < r->numberOfEOS; ++i) {
    const H::EOSCoefficients& e = *r->EOSArray[i];
    const bool ph0 = e.IdealPart.BaseModel == H::IDEAL_PH0;
    // The index in the later codes keeps them apart: the first equation uses PH0 or CPP, the
    // second PH1 or CP1. The same string is passed to both calls below, which is what ties the
    // equation's pointer line to its ideal part.
    const std::string code = i == 0 ? (ph0 ? "PH0" : "CPP") : (ph0 ? "PH" : "CP") + std::to_string(i);
    equation(w, e, code);
    idealPart(w, e.IdealPart, code);
  }
  if (const H::AncillaryCoefficientsSet* a = r->Ancillaries) {
    if (a->BubbleDensity) ancillary(w, "#DL", *a->BubbleDensity, false, false);
    if (a->DewDensity) ancillary(w, "#DV", *a->DewDensity, false, false);
    if (a->VaporPressure) ancillary(w, "#PS", *a->VaporPressure, true, false);
    if (a->LiquidPressure) ancillary(w, "#PL", *a->LiquidPressure, true, false);
    // Melting and sublimation curves use all three groups of terms, unlike the four equations
    // above.
    if (a->MeltingPressure) ancillary(w, "#MLT", *a->MeltingPressure, true, true);
    if (a->SublimationPressure) ancillary(w, "#SBL", *a->SublimationPressure, true, true);
  }
  // A record may have no transport set at all, so each block below tests t as well as its own
  // part.
  const H::TransportCoefficientsSet* t = r->TransportProperties;
  if (t && t->SurfaceTension) {
    const H::SurfaceTensionCoefficients& s = *t->SurfaceTension;
    w.head("#STN", "ST1", s);
    w.values({double(count(s.N1))}, "Number of terms in surface tension model");
    w.values({s.ReducingParameterForTemperature}, "Critical temperature used in fit [K]");
    w.rows({s.a, s.p}, count(s.N1));
  }
  if (t && t->Viscosity) {
    const H::ViscosityCoefficients& v = *t->Viscosity;
    w.head("#ETA", codeName(v.BaseModel, H::kViscosityCodes), v);
    w.values({double(count(v.N_dilute))}, "Number of terms associated with dilute-gas function");
    // NUL fills the pointer line if the record names no auxiliary model, so the line is present in
    // either case.
    w.line(v.ECM && *v.ECM ? v.ECM : "NUL", "Pointer to reduced effective collision cross-section model");
    w.values({v.LJ_sigma}, "Lennard-Jones coefficient sigma [nm]");
    w.values({v.LJ_epskappa}, "Lennard-Jones coefficient epsilon/kappa [K]");
    w.values({v.DiluteReducingParameterForTemperature, v.DiluteReducingParameterForViscosity}, "Reducing parameters for T, eta");
    w.rows({v.c_d, v.e_d}, count(v.N_dilute));
    w.values({double(count(v.N_initialDensityDependence))}, "Number of terms for initial density dependence");
    // The reducing parameters are written only if there are terms to use them. A reader has to
    // look at the count above to know whether this line follows.
    if (count(v.N_initialDensityDependence) > 0)
      w.values({v.InitialDensityReducingParameterForTemperature, v.InitialDensityReducingParameterForViscosity},
               "Reducing parameters for T, etaB2");
    w.rows({v.c_dd, v.e_dd}, count(v.N_initialDensityDependence));
    // The first number is written as stored, without count(), and its rows are taken from
    // closePackedCount instead. The other three counts equal the number of rows in their groups.
    w.values({double(v.N_res_closepacked), double(count(v.N_res_simplepoly)), double(count(v.N_res_numRationalPoly)),
              double(count(v.N_res_denomRationalPoly)), 0, 0},
             "# residual terms");
    w.values({v.BackgroundReducingParameterForTemperature, v.BackgroundReducingParameterForDensity,
              v.BackgroundReducingParameterForViscosity},
             "Reducing parameters for T, rho, eta");
    // The four groups follow in the order of the count line, with nothing between them.
    // Close-packed rows have four columns, the other three groups have five.
    w.rows({v.c_cp, v.et_cp, v.ed_cp, v.ed0_cp}, H::closePackedCount(v));
    w.rows({v.c_sp, v.et_sp, v.ed_sp, v.ed0_sp, v.eexp_sp}, count(v.N_res_simplepoly));
    w.rows({v.c_rpn, v.et_rpn, v.ed_rpn, v.ed0_rpn, v.eexp_rpn}, count(v.N_res_numRationalPoly));
    w.rows({v.c_rpd, v.et_rpd, v.ed_rpd, v.ed0_rpd, v.eexp_rpd}, count(v.N_res_denomRationalPoly));
    w.line(v.CriticalEnhancement && *v.CriticalEnhancement ? v.CriticalEnhancement : "NUL",
           "Pointer to the viscosity critical enhancement auxiliary function");
  }
  if (t && t->ViscosityReducedCrossSection) {
    const H::ReducedCrossSectionCoefficients& x = *t->ViscosityReducedCrossSection;
    w.head("#AUX", "CI1", x);
    w.values({double(count(x.N))}, "Number of terms");
    w.rows({x.c, x.p}, count(x.N));
  }
  if (t && t->ThermalConductivity) {
    const H::ThermalConductivityCoefficients& k = *t->ThermalConductivity;
    w.head("#TCX", codeName(k.BaseModel, H::kConductivityCodes), k);
    w.values({double(count(k.N_diluteNumerator)), double(count(k.N_diluteDenominator))}, "# terms for dilute gas function");
    w.values({k.DiluteReducingParameterForTemperature, k.DiluteReducingParameterForThermalConductivity},
             "Reducing parameters for T, tcx");
    // Numerator rows come directly before denominator rows, so only the two counts above tell
    // where one group ends. The background terms below follow the same pattern with four columns.
    w.rows({k.c_dn, k.e_dn}, count(k.N_diluteNumerator));
    w.rows({k.c_dd, k.e_dd}, count(k.N_diluteDenominator));
    w.values({double(count(k.N_backgroundNumerator)), double(count(k.N_backgroundDenominator))},
             "# terms for background gas function");
    w.values({k.BackgroundReducingParameterForTemperature, k.BackgroundReducingParameterForDensity,
              k.BackgroundReducingParameterForThermalConductivity},
             "Reducing parameters for T, rho, tcx");
    w.rows({k.c_bn, k.et_bn, k.ed_bn, k.eexp_bn}, count(k.N_backgroundNumerator));
    w.rows({k.c_bd, k.et_bd, k.ed_bd, k.eexp_bd}, count(k.N_backgroundDenominator));
    w.line(k.CriticalEnhancement && *k.CriticalEnhancement ? k.CriticalEnhancement : "NUL",
           "Pointer to critical enhancement auxiliary function");
  }
  if (t && t->CriticalEnhancement) {
    const H::CriticalEnhancementCoefficients& c = *t->CriticalEnhancement;
    w.head("#AUX", "TK3", c);
    w.values({double(count(c.N)), 0, 0, 0}, "# terms: terms, spare, spare, spare");
    w.values({c.ReducingParameterForTemperature, c.ReducingParameterForDensity,
              c.ReducingParameterForThermalConductivity},
             "Reducing parameters for T, rho, tcx");
    // These nine values share one comment text, so their order alone tells them apart and must be
    // kept.
    for (double x : {c.gnu, c.gamma, c.r0, c.z, c.c, c.xi0, c.gam0, c.qdinvers, c.crit_T_ref})
      w.values({x}, "parameter");
  }
  // This block is written for each record that has ECS data, even if the fluid also has its own
  // viscosity and conductivity blocks.
  if (t && t->ExtendedCorrespondingStates) {
    const H::ECSCoefficients& e = *t->ExtendedCorrespondingStates;
    w.head("#TRN", "ECS", e);
    // Without a model code the equation is FEQ, so a medium name of ABC gives "FEQ ABC.FLD".
    w.line(std::string(e.eosModel ? e.eosModel : "FEQ") + " " + (e.mediumName ? e.mediumName : "") + ".FLD",
           "Reference fluid and its equation of state");
    w.line(codeName(e.etaModel, H::kViscosityCodes), "Model for reference fluid viscosity");
    w.line(codeName(e.tcxModel, H::kConductivityCodes), "Model for reference fluid thermal conductivity");
    // This line and the next are constant text and take nothing from the record.
    w.line("BIG", "Large molecule identifier");
    w.line("0.0 0.0", "");
    w.values({double(e.LJ_flag)}, "Lennard-Jones flag");
    w.values({e.LJ_sigma}, "Lennard-Jones coefficient sigma [nm]");
    w.values({e.LJ_epskappa}, "Lennard-Jones coefficient epsilon/kappa [K]");
    w.values({double(count(e.N_fint)), 0, 0}, "Number of terms in f_int term, spare, spare");
    w.rows({e.c_fint, e.e_fint}, count(e.N_fint));
    w.values({double(count(e.N_psi)), 0, 0}, "Number of terms in psi, spare, spare");
    // The psi and chi rows have three columns, with separate exponents for temperature and
    // density, while the f_int rows above have two.
    w.rows({e.c_psi, e.e_Tr_psi, e.e_dr_psi}, count(e.N_psi));
    w.values({double(count(e.N_chi)), 0, 0}, "Number of terms in chi, spare, spare");
    w.rows({e.c_chi, e.e_Tr_chi, e.e_dr_chi}, count(e.N_chi));
    w.line(e.CriticalEnhancement && *e.CriticalEnhancement ? e.CriticalEnhancement : "NUL",
           "Pointer to critical enhancement auxiliary function");
  }
  w.line("");
  w.line("@END");
  // A reader that goes on after the end marker would meet this line as content.
  w.line("ignored after the end marker");
  return w.text();
}

}  // namespace korvella::test
