// The hydrogen model's comparison with the outside property library
// (DEBUGWITHREFPROP): the same records evaluated with the library's
// Helmholtz derivatives, and their deviations from the model's.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/hydrogen_mix_model.h"
#include "vlefluid/helmholtz/mixture_refprop_session.h"

namespace Korvella {

namespace {

using HelmholtzMixture::RefpropSession;

// The library's derivative orders in the records' order of the six entries.
constexpr int kOrders[6][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {1, 1}};

// Composition, molar mass and reduced variables of record r from the
// library; x of reducing gives the reducing point.
bool setUp(RefpropSession& session, PropertiesStruct_Main& r, const double* reducingX, double* x, double* D) {
  // A session that is not ready leaves the record, x and D as they were; both callers then return
  // before they read x or D.
  if (!session.ready()) return false;
  Refprop::Routines& lib = session.routines();
  r.xi[1] = 1 - r.xi[0];
  // M is in kg/mol, so d / M is in mol/m3 and the further division by 1000 gives the mol/L the
  // library works in: 70 kg/m3 at 0.002 kg/mol becomes 35 mol/L.
  r.M = session.moleFractions(r.xi, x);
  *D = r.d / r.M / 1000;
  double R = 0;
  lib.RMIX2dll(x, &R);
  r.Rs = R / r.M;
  double xr[Refprop::kMaxComponents] = {0};
  // With reducingX given, tau and delta refer to the mixture's reducing point although the
  // record's own composition is x; the entries past the second stay 0.
  for (int i = 0; i < 2; ++i) xr[i] = reducingX ? reducingX[i] : x[i];
  double Tr = 0, Dr = 0;
  lib.REDXdll(xr, &Tr, &Dr);
  r.delta = *D / Dr;
  r.tau = Tr / r.T;
  for (int i = 0; i < 2; ++i) {
    r.x[i] = x[i];
    r.x2[i] = x[i] * x[i];
    // The floor keeps the logarithm finite at a pure end: x = 0 gives ln(1e-6) = -13.8 instead of
    // minus infinity.
    r.lnx[i] = std::log(std::max(x[i], 1e-6));
  }
  r.rho_r = Dr * 1000 * r.M;
  r.T_r = Tr;
  return true;
}

RefpropModel* bridgeOf(VLEFluidMixtureCache* object) {
  return object ? dynamic_cast<RefpropModel*>(object->vleFluidModel) : nullptr;
}

}  // namespace

void HelmholtzHydrogenMixModel::calculateFreeEnergy_PureComps_Refprop(int i, bool useMixtureReducing,
                                                                     PropertiesTriple& triple,
                                                                     VLEFluidMixtureCache* comparison,
                                                                     CallbackFunctions* context) const {
  // T, d and xi[0] of the component must be set beforehand, and mixture.x as well when the
  // mixture's reducing point is asked for.
  PropertiesStruct_Main& r = triple.component[i];
  RefpropSession session(bridgeOf(comparison), comparison, context);
  double x[Refprop::kMaxComponents], D;
  if (!setUp(session, r, useMixtureReducing ? triple.mixture.x : nullptr, x, &D)) return;
  int component = i + 1;
  // The pointer walks over the six neighbouring members ar to ar_dt, so their order in the struct
  // must stay that of kOrders.
  double* ar = &r.ar;
  for (int k = 0; k < 6; ++k) {
    int itau = kOrders[k][0], idelta = kOrders[k][1];
    // The library counts components from 1 and returns each derivative times tau^itau
    // delta^idelta, the form the records store, so nothing is divided out.
    session.routines().PHIKdll(&component, &itau, &idelta, &r.tau, &r.delta, &ar[k]);
  }
}

void HelmholtzHydrogenMixModel::calculateFreeEnergy_Mixture_Refprop(PropertiesStruct_Main& r,
                                                                   VLEFluidMixtureCache* comparison,
                                                                   CallbackFunctions* context) const {
  RefpropSession session(bridgeOf(comparison), comparison, context);
  double x[Refprop::kMaxComponents], D;
  if (!setUp(session, r, nullptr, x, &D)) return;
  double* a0 = &r.a0;
  double* ar = &r.ar;
  for (int k = 0; k < 6; ++k) {
    int itau = kOrders[k][0], idelta = kOrders[k][1];
    // The ideal part takes T and the molar density themselves, the residual part the reduced
    // variables from setUp.
    session.routines().PHI0dll(&itau, &idelta, &r.T, &D, x, &a0[k]);
    session.routines().PHIXdll(&itau, &idelta, &r.tau, &r.delta, x, &ar[k]);
  }
}

void HelmholtzHydrogenMixModel::calcDevsOfProps(PropertiesStruct_Main& deviation, const PropertiesStruct_Main& model,
                                                const PropertiesStruct_Main& reference) {
  static_assert(sizeof(PropertiesStruct_Main) % sizeof(double) == 0);
  constexpr size_t n = sizeof(PropertiesStruct_Main) / sizeof(double);
  constexpr size_t firstDerivative = offsetof(PropertiesStruct_Main, beta) / sizeof(double);
  constexpr size_t lastDerivative = offsetof(PropertiesStruct_Main, dpdd_T) / sizeof(double);
  // The structs are walked as flat arrays of doubles, which holds as long as no member has another
  // type; the assertion above tests just the total size.
  const auto* m = reinterpret_cast<const double*>(&model);
  const auto* r = reinterpret_cast<const double*>(&reference);
  auto* d = reinterpret_cast<double*>(&deviation);
  for (size_t k = 0; k < n; ++k) {
    if (k >= firstDerivative && k <= lastDerivative) continue;
    // The sign is lost: 101 and 99 against 100 both give 1. The equality test keeps 0/0 out; a
    // reference of 0 with a nonzero model value gives infinity.
    d[k] = m[k] == r[k] ? 0 : 100 * std::fabs((m[k] - r[k]) / r[k]);
  }
}

bool HelmholtzHydrogenMixModel::compareSaturation(double p, VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  // The negated comparison refuses a NaN pressure too; compareCritical must have been filled
  // before.
  if (!comparisonObject || !(p < c->compareCritical.mixture.p)) return false;
  const double xi[2] = {c->composition.mixture.xi[0], c->composition.mixture.xi[1]};
  void* object = comparisonObject;
  const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, object);
  const double rhob = Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, xi, object);
  const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, object);
  const double rhod = Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, xi, object);
  if (!(Tb > 0 && rhob > 0 && Td > 0 && rhod > 0)) return false;
  for (int side = 0; side < 2; ++side) {
    PropertiesTriple& t = side == 0 ? c->compareBubble : c->compareDew;
    for (int i = 0; i < 3; ++i) {
      // Index 2 stands for the mixture. Its x is copied in this loop, before the component calls
      // below take it as their reducing composition.
      PropertiesStruct_Main& r = i < 2 ? t.component[i] : t.mixture;
      const PropertiesStruct_Main& own = i < 2 ? c->composition.component[i] : c->composition.mixture;
      r.T = side == 0 ? Tb : Td;
      r.d = side == 0 ? rhob : rhod;
      for (int k = 0; k < 2; ++k) {
        r.x[k] = own.x[k];
        r.xi[k] = own.xi[k];
      }
    }
    for (int i = 0; i < 2; ++i) {
      calculateFreeEnergy_PureComps_Refprop(i, true, t, comparisonObject, cache->callbackFunctions);
      calculateAllProps_dTAlpha(t.component[i]);
    }
    calculateFreeEnergy_Mixture_Refprop(t.mixture, comparisonObject, cache->callbackFunctions);
    calculateAllProps_dTAlpha(t.mixture);
  }
  return true;
}

}  // namespace Korvella
