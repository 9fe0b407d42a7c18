// RefpropModel: the composition of a cache in the library's terms, its
// critical (cricondenbar, cricondentherm) records with their transport
// values, and the saturation table of the option HYBRIDMODE.
#include <cmath>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/external/refprop_saturation_table.h"

namespace Korvella {

using namespace Refprop;

namespace {

constexpr const char* kPrepare = "RefpropModel::prepareProperties";
constexpr const char* kCricondenbar = "RefpropModel::computeCricondenbar_xi";
constexpr const char* kCricondentherm = "RefpropModel::computeCricondentherm_xi";

// Only these ten fields move; target's composition and molar mass stay as they were, so the caller
// sets them separately.
void copyRecord(KorvellaFullState& target, const Helmholtz::StatePointData& source) {
  target.d = source.d;
  target.h = source.h;
  target.p = source.p;
  target.s = source.s;
  target.T = source.T;
  target.cp = source.cp;
  target.beta = source.beta;
  target.kappa = source.kappa;
  target.eta = source.eta;
  target.lambda = source.lambda;
}

}  // namespace

// A point of the library at (T, D) into record, in SI units.
static void pointFromTherm2(Routines& r, double T, double D, double* x, double M,
                            KorvellaFullState& record) {
  // The library takes and returns everything through pointers and demands storage for each output,
  // so the values not used here still need a variable.
  double P, e, H, S, cv, Cp, w, Z, hjt, A, G, K, B, d1, d2, d3, d4, d5, d6, d7, s3, s4;
  r.THERM2dll(&T, &D, x, &P, &e, &H, &S, &cv, &Cp, &w, &Z, &hjt, &A, &G, &K, &B, &d1, &d2, &d3,
              &d4, &d5, &d6, &d7, &s3, &s4);
  // The library works in mol/l, kPa and J/mol, and M is in kg/mol. With M = 0.018 and D = 55 mol/l
  // the density becomes 1000 * 0.018 * 55 = 990 kg/m3. The transport fields eta and lambda are not
  // touched.
  record.d = 1000 * M * D;
  record.p = 1000 * P;
  record.T = T;
  record.h = H / M;
  record.s = S / M;
  record.cp = Cp / M;
  record.beta = B;
  // A compressibility in 1/kPa becomes 1/Pa by division, the reverse of the pressure above.
  record.kappa = K / 1000;
}

// Fills state_ccb and state_cct for the composition in cache->state. The mole fractions x and the
// molar mass M must already be set there, because the library gets x and every conversion divides
// or multiplies by M. On false the message is reported and the cache is marked as failed, so
// callers just return.
bool RefpropModel::computeCriticalPoints(VLEFluidMixtureCache* cache, const char* functionName) {
  double* x = cache->state.x;
  const double M = cache->state.M;
  ErrorBuffer error;
  // Checks the error buffer after a library call and empties it once reported, so that an old
  // message is not taken for one of a later call.
  auto failed = [&]() {
    if (!error.failed()) return false;
    KORVELLA_ERROR(cache->callbackFunctions, functionName, cache->mediumPointerID,
                   "Refprop Error Message:\n%s\n", error.text());
    error.clear();
    VLEFluidMixtureCache_markFailed(cache);
    return true;
  };
  double T = 0, P = 0, D = 0;
  // Without the splines there is a single critical point, and both records get it.
  if (!useRefpropInternalSplines) {
    routines.CRITPdll(x, &T, &P, &D, &error.ierr, error.herr, kErrorLength);
    if (failed()) return false;
    pointFromTherm2(routines, T, D, x, M, cache->state_ccb);
    pointFromTherm2(routines, T, D, x, M, cache->state_cct);
  } else {
    // An error of the spline setup is dropped here; what decides is whether MAXTdll and MAXPdll
    // succeed below.
    routines.SATSPLNdll(x, &error.ierr, error.herr, kErrorLength);
    error.clear();
    routines.MAXTdll(x, &T, &P, &D, &error.ierr, error.herr, kErrorLength);
    if (failed()) return false;
    pointFromTherm2(routines, T, D, x, M, cache->state_cct);
    // T, P and D are reused, so state_cct has to be filled before this call overwrites them.
    routines.MAXPdll(x, &T, &P, &D, &error.ierr, error.herr, kErrorLength);
    if (failed()) return false;
    pointFromTherm2(routines, T, D, x, M, cache->state_ccb);
  }
  return true;
}

// Writes eta and lambda into record, while the point itself is read from state_ccb even when
// record is state_cct. computeCriticalPoints must therefore have run before.
void RefpropModel::criticalTransport(VLEFluidMixtureCache* cache, KorvellaFullState& record,
                                     const char* functionName) {
  // At the point computed last: the critical point or the highest pressure.
  const KorvellaFullState& point = cache->state_ccb;
  // The density goes back to mol/l and is lowered by 0.1 %, which keeps the call just off the
  // point itself. For d = 322 and M = 0.018 it is 0.999 * 322 / 18 = 17.87 mol/l.
  double T = point.T, D = 0.999 * point.d / (1000 * cache->state.M), eta = 0, lambda = 0;
  ErrorBuffer error;
  routines.TRNPRPdll(&T, &D, cache->state.x, &eta, &lambda, &error.ierr, error.herr, kErrorLength);
  if (error.failed()) {
    KORVELLA_ERROR(cache->callbackFunctions, functionName, cache->mediumPointerID,
                   "Refprop Error Message:\n%s\n", error.text());
    // A failure here costs only the two transport values; the cache is not marked as failed and
    // its other properties remain usable.
    record.eta = record.lambda = KORVELLA_INVALID;
  } else {
    // The viscosity arrives in micropascal seconds.
    record.eta = eta / 1e6;
    record.lambda = lambda;
  }
  cache->sigmac = 0;
}

void RefpropModel::markNoTransport(VLEFluidMixtureCache* cache) {
  for (KorvellaFullState* s : {&cache->state, &cache->state_liq, &cache->state_vap,
                               &cache->state_ccb, &cache->state_cct})
    s->eta = s->lambda = KORVELLA_INVALID;
  cache->sigma = cache->sigmac = KORVELLA_INVALID;
}

// The table holds for one composition, defaultMassFractions. A cache with a single component count
// has no other, while a mixture cache must match it within 1e-12. The last fraction follows from
// the rest, so for nc = 3 only xi[0] and xi[1] are compared.
bool RefpropModel::tableServes(const VLEFluidMixtureCache* cache) const {
  if (!useSaturationTable || !saturationTable) return false;
  if (cache->nc <= 1) return true;
  for (int i = 0; i < cache->nc - 1; ++i)
    if (std::fabs(cache->state.xi[i] - defaultMassFractions[i]) > 1e-12) return false;
  return true;
}

void RefpropModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  if (!checkCurrentMedium(cache)) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  CallbackFunctions* ctx = cache->callbackFunctions;
  // This is reported but does not stop the preparation; the transport values are set to invalid
  // further down.
  if (cache->computeTransportProperties && !transportPropertiesAvailable)
    KORVELLA_ERROR(ctx, kPrepare, cache->mediumPointerID,
                   "Transport properties are not available for %s.\n",
                   mediumInformation->completeMediumName);
  KorvellaFullState& st = cache->state;
  double W = 0;
  // cache->nc counts for the cache, nc for the model. A cache with nc = 1 may stand for a mixture
  // of fixed composition, which is why all nc default fractions are copied into it. Caches with
  // more components get their critical records from criticalRecords instead.
  if (cache->nc == 1) {
    for (int i = 0; i < nc; ++i) st.xi[i] = defaultMassFractions[i];
    // With the table, the critical records need no library call; only the mole fractions and the
    // molar mass are still asked for.
    if (tableServes(cache)) {
      copyRecord(cache->state_ccb, saturationTable->CricondenbarState);
      copyRecord(cache->state_cct, saturationTable->CriticalState);
      cache->sigmac = 0;
      routines.XMOLEdll(defaultMassFractions, st.x, &W);
      st.M = W / 1000;
      return;
    }
    if (nc == 1) st.xi[0] = st.x[0] = 1;
    // This must come before computeCriticalPoints, which reads x and M. W is in g/mol.
    routines.XMOLEdll(defaultMassFractions, st.x, &W);
    st.M = W / 1000;
    if (!computeCriticalPoints(cache, kPrepare)) return;
    if (cache->computeTransportProperties && transportPropertiesAvailable) {
      criticalTransport(cache, cache->state_ccb, kPrepare);
      // The same point: the supercritical saturation branch copies from it.
      cache->state_cct.eta = cache->state_ccb.eta;
      cache->state_cct.lambda = cache->state_ccb.lambda;
    }
  }
  if (!cache->computeTransportProperties || !transportPropertiesAvailable) markNoTransport(cache);
  // Both phases start with the overall composition.
  for (int i = 0; i < nc; ++i) {
    cache->state_liq.x[i] = cache->state_vap.x[i] = st.x[i];
    cache->state_liq.xi[i] = cache->state_vap.xi[i] = st.xi[i];
  }
}

// Both public functions end here and differ in the record they want. The composition is taken from
// cache->state.xi, so the caller must have stored it there; the argument xi serves only the check
// for a negative first fraction.
void RefpropModel::criticalRecords(bool cricondenbar, const double* xi,
                                   VLEFluidMixtureCache* cache) {
  // For such a cache prepareProperties has already filled the records.
  if (cache->nc <= 1) return;
  const char* fn = cricondenbar ? kCricondenbar : kCricondentherm;
  if (!checkCurrentMedium(cache)) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (xi && xi[0] < 0)
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "\nMass fraction of at least the first component is negative (xi[1st]=%g)!\n",
                   xi[0]);
  KorvellaFullState& st = cache->state;
  double W = 0;
  routines.XMOLEdll(st.xi, st.x, &W);
  st.M = W / 1000;
  if (!computeCriticalPoints(cache, fn)) return;
  KorvellaFullState& record = cricondenbar ? cache->state_ccb : cache->state_cct;
  if (!tableServes(cache)) {
    if (cache->computeTransportProperties && nc > 1 && transportPropertiesAvailable)
      criticalTransport(cache, record, fn);
    return;
  }
  const Helmholtz::StatePointData& ccb = saturationTable->CricondenbarState;
  const Helmholtz::StatePointData& cct = saturationTable->CriticalState;
  // Pressure and temperature of both records are aligned with the table, whichever was asked for;
  // the remaining fields are replaced only in the requested one.
  cache->state_ccb.p = ccb.p;
  cache->state_ccb.T = ccb.T;
  cache->state_cct.p = cct.p;
  cache->state_cct.T = cct.T;
  copyRecord(record, cricondenbar ? ccb : cct);
  cache->sigmac = 0;
}

void RefpropModel::computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) {
  criticalRecords(true, xi, cache);
}

void RefpropModel::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  criticalRecords(false, xi, cache);
}

bool RefpropModel::buildSaturationTable(CallbackFunctions* context) {
  // While the flag is off tableServes says no, so the critical point the table starts from comes
  // from the library itself.
  useSaturationTable = false;
  VLEFluidMixtureCache* main = mixtureCache;
  setCricondentherm_xi(defaultMassFractions, main);
  if (main->computeFailed) return false;
  saturationTable = new RefpropSplineInterpolationForSaturationProperties(this);
  useSaturationTable = true;
  const bool built = saturationTable->TableSaturationProperties(1400, 0.01, 2, 500, 1, main) &&
                     saturationTable->PrepareSaturationSplines();
  if (!built) {
    KORVELLA_ERROR(context, "RefpropModel::RefpropModel", -2,
                   "The saturation table of %s could not be computed.\n",
                   mediumInformation->completeMediumName);
    return false;
  }
  // The caches were prepared before the table existed. Preparing them again lets a cache with nc =
  // 1 take its critical records from the table.
  for (VLEFluidMixtureCache* cache : {mixtureCache, pureCache}) {
    cache->validityLevel = 0;
    prepareProperties(cache);
    if (cache->computeFailed) return false;
  }
  return true;
}

}  // namespace Korvella
