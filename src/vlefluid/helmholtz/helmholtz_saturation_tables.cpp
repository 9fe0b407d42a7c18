/*
 * Ties a Helmholtz equation of state to the spline-based saturation table and decides where that
 * table comes from. fillTable drives the work: it tries a table compiled into the program, then a
 * cache file, and computes and saves the rows if neither serves. The cache file name carries a
 * hash of the fluid record, so changed coefficients lead to a different file. The overrides hand
 * density and temperature to the equation of state and add transport values to the saturation
 * states. ReferenceState later moves enthalpy and entropy in the stored rows in place, which is
 * why a compiled table is copied rather than pointed to.
 */
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/helmholtz/generated/saturation_tables.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

namespace Korvella::Helmholtz {

namespace {

// Stands in for both viscosity and conductivity when no transport model is given; being positive,
// it can still be divided by or have its logarithm taken.
constexpr double kNoTransport = 1e-20;

// Dereferences selectedEquationOfState unchecked, so an equation must be selected before the
// constructor below runs.
const RealPartCoefficients& realPart(const HelmholtzEquationOfStateVLE* eos) {
  return eos->coefficients.selectedEquationOfState->RealPart;
}

// The table variables the generated SET_<name>_TABLES macros assign.
struct CompiledTable {
  // The defaults describe "no table": a null array with zero rows, which LinkSaturationData
  // rejects.
  int IndexOfLastEntry = 0, IndexOfCricondenbar = 0, IndexOfCricondentherm = 0, IndexOfTriplePoint = 0;
  int DimArraySaturation = 0;
  double* ArraySaturation = nullptr;
};

// The locals must keep exactly the names that the generated macros assign, or the expansion no
// longer compiles. If no macro assigns them, the null array and zero count are returned.
CompiledTable findCompiledTable(const std::string& mediumName) {
  int IndexOfLastEntry = 0, IndexOfCricondenbar = 0, IndexOfCricondentherm = 0, IndexOfTriplePoint = 0;
  int DimArraySaturation = 0;
  double* ArraySaturation = nullptr;
#define KORVELLA_SET_COMPILED_TABLE(NAME) SET_##NAME##_TABLES
  KORVELLA_COMPILED_SATURATION_TABLES(KORVELLA_SET_COMPILED_TABLE)
#undef KORVELLA_SET_COMPILED_TABLE
  return {IndexOfLastEntry, IndexOfCricondenbar, IndexOfCricondentherm, IndexOfTriplePoint, DimArraySaturation,
          ArraySaturation};
}

// FNV-1a over the bytes of the values that shape a table.
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    // The order matters: each byte is mixed in by XOR before the multiplication. The unsigned
    // product wraps modulo 2^64, which is well defined.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void value(T v) {
    // Hashes the object's raw bytes, so the type's width and byte order affect the result. Pass
    // scalars here; padding inside a struct would bring in unspecified bytes.
    bytes(&v, sizeof v);
  }
  void text(const char* s) {
    if (s != nullptr) bytes(s, std::strlen(s));
    // The closing zero keeps neighbouring texts apart: "ab" then "c" hashes different bytes from
    // "a" then "bc". A null text and an empty one hash alike.
    value<char>(0);
  }
  template <class T>
  void array(const T* a, int n) {
    // The count goes in before the data, so the same numbers split differently between two arrays
    // give a different byte stream. A null array still contributes its count.
    value(n);
    if (a != nullptr && n > 0) bytes(a, sizeof(T) * static_cast<size_t>(n));
  }
};

void hashAncillary(Hasher& h, const AncillaryCoefficients* a) {
  if (a == nullptr) {
    // A marker for a missing ancillary, so that an empty slot still adds to the hash and the
    // position of the others counts.
    h.value<int>(-1);
    return;
  }
  h.text(a->BaseModel);
  h.value(a->ReducingParameterForTemperature);
  h.value(a->ReducingParameterForPressure);
  h.value(a->ReducingParameterForDensity);
  h.value(a->N1);
  h.value(a->N2);
  h.value(a->N3);
  // The coefficients of the three term groups lie one after another in a and p, so both arrays are
  // read up to the sum of the group sizes.
  const int n = positivePart(a->N1) + positivePart(a->N2) + positivePart(a->N3);
  h.array(a->a, n);
  h.array(a->p, n);
}

}  // namespace

// Feeds the record to the hasher in a fixed order. Adding, removing or reordering a field changes
// the resulting hashes, so existing cache files are no longer found under their names and the
// tables are computed again.
uint64_t saturationTableHash(const HelmholtzCoefficients& c) {
  Hasher h;
  h.text(c.fluidName);
  h.value(c.MolarMass);
  h.value(c.TripleTemperature);
  h.value(c.CriticalTemperatureCalc);
  h.value(c.CriticalDensityCalc);
  h.value(c.numberOfSatTablePoints);
  h.value(c.PseudoPureFluid);
  h.value(c.satTableStartLiquidDensity);
  h.value(c.satTableStartVapourDensity);
  if (const EOSCoefficients* e = c.selectedEquationOfState) {
    const IdealPartCoefficients& ip = e->IdealPart;
    h.value(ip.BaseModel);
    h.value(ip.CPP_ReducingParameterForTemperature);
    h.value(ip.CPP_ReducingParameterForCP0);
    // n is hashed in full, but a from its third entry on: with ni = 5, the entries a[2] to a[4]
    // are included.
    const int ni = idealTermCount(ip);
    h.array(ip.n, ni);
    // The two lead constants only move the zero points of h and s, which
    // reference states set anyway; the other entries shape the table.
    if (ni > 2) h.array(ip.a + 2, ni - 2);
    const RealPartCoefficients& rp = e->RealPart;
    h.text(rp.BaseModel);
    h.value(rp.ReducingParameterForTemperature);
    h.value(rp.ReducingParameterForDensity);
    h.value(rp.GasConstant);
    h.value(rp.MolarMass);
    const int nr = positivePart(rp.N2);
    h.array(rp.a, nr);
    h.array(rp.t, nr);
    h.array(rp.d, nr);
    h.array(rp.e, nr);
    // Unlike the arrays above, a missing g is recorded with count 0 instead of nr.
    h.array(rp.g, rp.g != nullptr ? nr : 0);
    const CriticalPartCoefficients& cp = e->CriticalPart;
    const int nc = positivePart(cp.N3);
    h.value(cp.N1);
    h.value(cp.N2);
    // The order of the pointers in this list is part of the hash. Each array is preceded by nc, so
    // a null one still leaves its count.
    for (const double* a : {cp.n, cp.t, cp.Alpha, cp.Beta, cp.Gamma, cp.Epsilon, cp.D, cp.B, cp.a}) h.array(a, nc);
    for (const int* a : {cp.d, cp.XA, cp.XB}) h.array(a, nc);
    if (const SaftAssociatingCoefficients* s = e->SaftAssociating) {
      for (double v : {s->a, s->epsilonbar, s->kappabar, s->m, s->vbarn}) h.value(v);
    }
  }
  if (c.Ancillaries != nullptr) {
    // Works on a local copy of the set, so the slots can be reached without touching the const
    // record.
    AncillaryCoefficientsSet set = *c.Ancillaries;
    for (int i = 0; i < kNumberOfAncillaries; ++i) hashAncillary(h, *ancillarySlot(set, i));
  }
  return h.h;
}

// The upper temperature handed to the base is the larger of the calculated critical and the
// reducing temperature: 304.1 K and 304.2 K give 304.2 K. Both pointers are stored as given;
// transport may be null, eos may not, since it is dereferenced here.
HelmholtzSplineInterpolationForSaturationProperties::HelmholtzSplineInterpolationForSaturationProperties(
    HelmholtzEquationOfStateVLE* eos, const BaseTransportProperties* transport)
    : SplineInterpolationForSaturationProperties(
          std::max(eos->coefficients.CriticalTemperatureCalc_SI, realPart(eos).ReducingParameterForTemperature),
          eos->coefficients.TripleTemperature, realPart(eos).ReducingParameterForDensity_SI,
          // The pressure lines of a pseudo-pure fluid are fits of their own:
          // close to the critical pressure the bubble density they give need
          // not fall monotonically, and the table must not stop there.
          eos->coefficients.PseudoPureFluid && eos->coefficients.CriticalPressureCalc_SI > 0
              ? eos->coefficients.CriticalPressureCalc_SI
              : -1),
      eos(eos),
      transport(transport) {}

void HelmholtzSplineInterpolationForSaturationProperties::getOnePhaseState_dT(double d, double T, double* p,
                                                                             double* h, double* s, double* cp,
                                                                             double* beta, double* kappa) {
  // The outputs are told apart by position alone. The nulls mark values not wanted, and
  // ReferenceState passes null for p, cp, beta and kappa in the same way.
  eos->getState(d, T, p, h, s, cp, beta, kappa, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
}

double HelmholtzSplineInterpolationForSaturationProperties::getIdealGasHeatCapacityRatio_dT(double d, double T) {
  // cp0_R is the eleventh output after d and T. The -1 is what the caller sees if getState leaves
  // it unwritten.
  double cp0_R = -1;
  eos->getState(d, T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                &cp0_R, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return cp0_R;
}

void HelmholtzSplineInterpolationForSaturationProperties::getOnePhaseState_IdealGas_dT(double d, double T, double* p,
                                                                                      double* h, double* s,
                                                                                      double* cp, double* beta,
                                                                                      double* kappa) {
  eos->getState_IdealGas(d, T, p, h, s, cp, beta, kappa);
}

void HelmholtzSplineInterpolationForSaturationProperties::calculatePureCompFreeEnergy_IdealPart_deltatau(
    double delta, double tau, double* a0, double* a0_tau, double* a0_delta, double* a0_tautau,
    double* a0_deltadelta, double* a0_deltatau) {
  // The equation of state takes the two logarithms by address; here they are scratch values
  // dropped on return.
  double lnTau = 0, lnDelta = 0;
  eos->CalculateFreeEnergy_IdealPart_deltatau(delta, tau, a0, a0_tau, a0_delta, a0_tautau, a0_deltadelta,
                                              a0_deltatau, &lnTau, &lnDelta);
}

void HelmholtzSplineInterpolationForSaturationProperties::calculatePureCompFreeEnergy_RealPart_deltatau(
    double delta, double tau, double* ar, double* ar_tau, double* ar_delta, double* ar_tautau,
    double* ar_deltadelta, double* ar_deltatau) {
  // This call takes the logarithms by value, so tau and delta must be positive: zero gives minus
  // infinity and a negative argument gives NaN.
  eos->CalculateFreeEnergy_RealPart_deltatau(delta, tau, ar, ar_tau, ar_delta, ar_tautau, ar_deltadelta,
                                             ar_deltatau, std::log(tau), std::log(delta));
}

namespace {
// With a transport model, the record must already hold d, T, cp, beta, kappa and cp0_R; eta and
// lambda are the results.
void transportOf(const BaseTransportProperties* transport, StatePointData* r) {
  if (transport == nullptr) {
    r->lambda = r->eta = kNoTransport;
    return;
  }
  // The thermodynamic identity cv = cp - beta² T / (kappa d), which needs nonzero kappa and d. For
  // cp = 4180, beta = 2e-4, T = 300, kappa = 4e-10 and d = 1000 the correction is 30, so cv =
  // 4150.
  const double cv = r->cp - r->beta * r->beta * r->T / (r->kappa * r->d);
  transport->TransportProperties(r->d, r->T, r->cp, r->beta, r->kappa, cv, r->cp0_R, &r->eta, &r->lambda);
}
}  // namespace

void HelmholtzSplineInterpolationForSaturationProperties::getOnePhaseTransportProperties_dT(double d, double T,
                                                                                           StatePointData* record) {
  // Just T and d are set here. The caller must have filled in the heat capacities, beta and kappa
  // if a transport model is present.
  record->T = T;
  record->d = d;
  transportOf(transport, record);
}

int HelmholtzSplineInterpolationForSaturationProperties::CalculateSaturationProperties(
    double T, StatePointData* bubble, StatePointData* dew, CallbackFunctions* callbackFunctions) {
  // The equation of state must run first, because transportOf reads the states it fills. Its
  // status is passed on unchanged, and transport is evaluated whatever that status is.
  const int result = eos->CalculateSaturationProperties(T, bubble, dew, callbackFunctions);
  transportOf(transport, bubble);
  transportOf(transport, dew);
  return result;
}

// Moves the zero points of enthalpy and entropy so that a chosen state takes given values. The old
// values are read before the coefficients are reset, since their difference from the new ones is
// what the stored data must be shifted by.
void HelmholtzSplineInterpolationForSaturationProperties::ReferenceState(int code, double T, double d, double h,
                                                                         double s, VLEFluidMixtureCache* cache) {
  StatePointData bubble, dew;
  setStatePointToUnset(bubble);
  setStatePointToUnset(dew);
  double Tref = 0, dref = 0, href = 0, sref = 0, hOld = 0, sOld = 0;
  bool idealGas = false;
  switch (code) {
    case SATREF_IIR:
    case SATREF_NBP:
    case SATREF_TRP:
    case SATREF_ASHRAE:
      // NBP fixes the pressure at 101325 Pa, while the other three fix a temperature: 273.15 K for
      // IIR, the triple point for TRP and 233.15 K for ASHRAE.
      if (code == SATREF_NBP)
        SetSaturationProperties_p(101325, &bubble, &dew, cache);
      else
        SetSaturationProperties_T(code == SATREF_IIR ? 273.15 : code == SATREF_TRP ? TTriple : 233.15, &bubble, &dew,
                                  cache);
      // The saturated liquid is the reference state. IIR assigns it h = 200000 and s = 1000; the
      // other codes in this group assign zero to both.
      Tref = bubble.T;
      dref = bubble.d;
      hOld = bubble.h;
      sOld = bubble.s;
      href = code == SATREF_IIR ? 200000 : 0;
      sref = code == SATREF_IIR ? 1000 : 0;
      break;
    case SATREF_OTH:
    case SATREF_OT0:
      Tref = T;
      dref = d;
      href = h;
      sref = s;
      // OT0 takes the ideal gas at (d, T) as its reference, so both the old values and the reset
      // must use the ideal-gas functions.
      idealGas = code == SATREF_OT0;
      if (idealGas)
        getOnePhaseState_IdealGas_dT(d, T, nullptr, &hOld, &sOld, nullptr, nullptr, nullptr);
      else
        getOnePhaseState_dT(d, T, nullptr, &hOld, &sOld, nullptr, nullptr, nullptr);
      break;
    default:  // STP and SATP need the fluid model's state at (p, T)
      return;
  }
  const bool ok = idealGas ? eos->h_resetCoefficient_IdealGas(Tref, dref, href) &&
                                 eos->s_resetCoefficient_IdealGas(Tref, dref, sref)
                           : eos->h_resetCoefficient(Tref, dref, href) && eos->s_resetCoefficient(Tref, dref, sref);
  if (!ok) return;
  // A new reference state adds the same constant everywhere, so the rows need no new computation.
  // If IIR finds hOld = 195000, dh is 5000 and is added to each row.
  const double dh = href - hOld, ds = sref - sOld;
  if (ArraySaturation != nullptr)
    for (int i = 0; i < DimArraySaturation; ++i) {
      // Columns 7 and 8 take the enthalpy shift, columns 9 and 10 the entropy shift.
      column(7, i) += dh;
      column(8, i) += dh;
      column(9, i) += ds;
      column(10, i) += ds;
    }
  // These two states keep h and s outside the table rows, so they need the same shift to stay
  // consistent with them.
  for (StatePointData* state : {&CriticalState, &CricondenbarState}) {
    state->h += dh;
    state->s += ds;
  }
}

bool HelmholtzSplineInterpolationForSaturationProperties::TableSaturationProperties2(int mode,
                                                                                    VLEFluidMixtureCache* cache) {
  const HelmholtzCoefficients& c = eos->coefficients;
  // Passes the start densities exactly as the record has them, including a zero; fillTable is the
  // one that replaces zeros from the ancillaries.
  return TableSaturationProperties(c.satTableStartLiquidDensity, c.satTableStartVapourDensity, mode,
                                   c.numberOfSatTablePoints, 30, cache);
}

// Replaces the current table with a compiled one. The old table is freed first, so a false return
// leaves none behind.
bool HelmholtzSplineInterpolationForSaturationProperties::LinkSaturationData(const char* mediumName) {
  freeTable();
  DimArraySaturation = IndexOfCricondenbar = IndexOfCricondentherm = IndexOfLastEntry = 0;
  if (mediumName == nullptr) return false;
  const CompiledTable t = findCompiledTable(mediumName);
  // Fewer than three rows are refused, the same as a medium that is not found.
  if (t.ArraySaturation == nullptr || t.DimArraySaturation < 3) return false;
  allocateTable(t.DimArraySaturation);
  // Copies rows times kSaturationColumns values into this object's own array, because
  // ReferenceState writes to the rows and must not alter the compiled data.
  std::copy(t.ArraySaturation, t.ArraySaturation + kSaturationColumns * t.DimArraySaturation, ArraySaturation);
  IndexOfLastEntry = t.IndexOfLastEntry;
  IndexOfCricondenbar = t.IndexOfCricondenbar;
  IndexOfCricondentherm = t.IndexOfCricondentherm;
  IndexOfTriplePoint = t.IndexOfTriplePoint;
  // Comes last, once the rows and the indices into them are in place.
  completeStatesFromTable();
  return true;
}

bool HelmholtzSplineInterpolationForSaturationProperties::LoadFromFile(const char* fileName) {
  if (!SplineInterpolationForSaturationProperties::LoadFromFile(fileName)) return false;
  // Marks the loaded array as belonging to this object.
  OwnsArraySaturation = true;
  completeStatesFromTable();
  return true;
}

std::string HelmholtzSplineInterpolationForSaturationProperties::cacheFileName(const char* medium,
                                                                               const char* parameters) const {
  // The raw name text is hashed with the record, so that two names that
  // reduce to the same file name still get files of their own.
  Hasher h;
  h.value(saturationTableHash(eos->coefficients));
  // Raised when the rows a computation stores change, so that a file left by
  // an older computation (its bubble pressures the liquid's rounding at low
  // pressure) is computed again rather than read.
  constexpr int kRowRevision = 2;
  h.value(kRowRevision);
  h.text(medium);
  h.text(parameters);
  // Room for 16 hexadecimal digits and the terminator; the folded hash needs 8.
  char hash[17];
  // Folds the 64-bit hash to 32 bits by XOR of its halves, so both affect the name:
  // 0x1234567800000001 becomes "12345679".
  std::snprintf(hash, sizeof hash, "%08llx", static_cast<unsigned long long>((h.h ^ (h.h >> 32)) & 0xffffffffull));
  const std::string name = std::string("Cache_HelmholtzModelSatData_") + (medium != nullptr ? medium : "") + "(" +
                           (parameters != nullptr ? parameters : "") + ")_" + hash + ".dat";
  return safeFileNamePart(name.c_str());
}

// Makes the table ready for use, or reports an error and returns false. A null cache is allowed;
// messages then go out with a null context and the id -2.
bool HelmholtzSplineInterpolationForSaturationProperties::fillTable(const char* medium, const char* parameters,
                                                                   bool recalculate, const char* eosOption,
                                                                   VLEFluidMixtureCache* cache) {
  CallbackFunctions* context = cache != nullptr ? cache->callbackFunctions : nullptr;
  const int id = cache != nullptr ? cache->mediumPointerID : -2;
  bool ready = false;
  // Compiled tables are found by medium name alone, so they cannot reflect another choice of
  // equation: a non-empty eosOption skips them, as does recalculate. The cache file is still tried
  // in both cases.
  if (!recalculate && (eosOption == nullptr || eosOption[0] == '\0')) ready = LinkSaturationData(medium);
  const std::string fileName = cacheFileName(medium, parameters);
  // A file that loads but whose splines cannot be prepared leaves ready false, so the table is
  // computed instead.
  if (!ready && !fileName.empty()) ready = LoadFromFile(fileName.c_str()) && PrepareSaturationSplines();
  if (ready) return PrepareSaturationSplines();
  // Start densities the record leaves open come from the ancillaries at the
  // triple point; the record itself stays as read, so its hash (the file
  // name) does not change.
  const HelmholtzCoefficients& c = eos->coefficients;
  // Zero means the record leaves the density open; any other value is used as it is.
  const double dl = c.satTableStartLiquidDensity != 0 ? c.satTableStartLiquidDensity
                                                       : eos->BubbleDensity(c.TripleTemperature);
  const double dv = c.satTableStartVapourDensity != 0 ? c.satTableStartVapourDensity
                                                       : eos->DewDensity(c.TripleTemperature);
  if (!TableSaturationProperties(dl, dv, 2, c.numberOfSatTablePoints, 30, cache) || !PrepareSaturationSplines()) {
    // Drops whatever rows the failed attempt left, so a partial table is neither used nor saved.
    freeTable();
    DimArraySaturation = 0;
    KORVELLA_ERROR(context, "HelmholtzSplineInterpolationForSaturationProperties::fillTable", id,
                   "The saturation table of %s could not be computed.\n", medium != nullptr ? medium : "");
    return false;
  }
  // Failure to save is not fatal, as the table in memory is complete. The warning appears when a
  // data path is set; without one, the table is simply not kept.
  if (!fileName.empty() && !SaveToFile(fileName.c_str()) && Gb_getDataPath() != nullptr)
    KORVELLA_WARNING(context, "HelmholtzSplineInterpolationForSaturationProperties::fillTable", id,
                     "The saturation table of %s could not be written to the data folder.\n",
                     medium != nullptr ? medium : "");
  return true;
}

}  // namespace Korvella::Helmholtz
