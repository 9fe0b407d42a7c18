/*
 * Computes the rows of a saturation table by solving the bubble and the dew point at a given
 * temperature and evaluating the equation of state at the resulting densities. The base class gets
 * its limits from the model's main cache, and the overrides supply it with states and transport
 * properties. Composition and molar mass are read from that same cache at each call, so it must
 * hold the table's composition while rows are computed. Incipient compositions and densities are
 * carried from one row to the next as starting values, which makes the order of the rows matter.
 */
#include "vlefluid/external/refprop_saturation_table.h"

#include "vlefluid/external/refprop_model.h"

namespace Korvella {

using namespace Refprop;

namespace {
// Called while the base class is being initialised, before model_ is set, so it takes the model as
// an argument. The main cache must already hold its cricondentherm state by then.
const KorvellaFullState& cricondenthermOf(RefpropModel* model) {
  return model->mixtureCache->state_cct;
}
}  // namespace

RefpropSplineInterpolationForSaturationProperties::RefpropSplineInterpolationForSaturationProperties(
    RefpropModel* model)
    : SplineInterpolationForSaturationProperties(cricondenthermOf(model).T,
                                                 model->guessForTripleTemperature(),
                                                 cricondenthermOf(model).d,
                                                 cricondenthermOf(model).p),
      model_(model) {
  // Filling the four compositions with the default one gives the first row valid molar masses for
  // the incipient phases; zeros would make the density conversions there divide by zero. W is a
  // by-product and is dropped.
  double W = 0;
  for (double* x : {bubbleLiquidComposition, dewLiquidComposition, bubbleVapourComposition,
                    dewVapourComposition})
    model_->routines.XMOLEdll(model_->defaultMassFractions, x, &W);
}

// Returns a pointer into the main cache, not a copy, so a change of the cache's composition shows
// in the next library call.
double* RefpropSplineInterpolationForSaturationProperties::composition() const {
  return model_->mixtureCache->state.x;
}

double RefpropSplineInterpolationForSaturationProperties::molarMass() const {
  return model_->mixtureCache->state.M;
}

void RefpropSplineInterpolationForSaturationProperties::getOnePhaseState_dT(
    double d, double T, double* p, double* h, double* s, double* cp, double* beta, double* kappa) {
  const double M = molarMass();
  // From kg/m3 to mol/L with M in kg/mol: 900 kg/m3 at 0.018 kg/mol gives 50.
  double D = 0.001 * d / M, P, e, H, S, cv, Cp, w, Z, hjt, A, G, K, B, d1, d2, d3, d4, d5, d6, d7,
         s3, s4;
  model_->routines.THERM2dll(&T, &D, composition(), &P, &e, &H, &S, &cv, &Cp, &w, &Z, &hjt, &A, &G,
                             &K, &B, &d1, &d2, &d3, &d4, &d5, &d6, &d7, &s3, &s4);
  *p = 1000 * P;
  *h = H / M;
  *s = S / M;
  *cp = Cp / M;
  *beta = B;
  *kappa = K / 1000;
}

void RefpropSplineInterpolationForSaturationProperties::getOnePhaseTransportProperties_dT(
    double d, double T, Helmholtz::StatePointData* point) {
  point->T = T;
  point->d = d;
  double x[kMaxComponents] = {0}, W = 0;
  model_->routines.XMOLEdll(model_->defaultMassFractions, x, &W);
  // W is in g/mol, so kg/m3 divided by W is mol/L without a further factor. The mole fractions in
  // x are not used; the call is made for W.
  double D = d / W, eta = 0, lambda = 0;
  model_->routines.TRNPRPdll(&T, &D, composition(), &eta, &lambda, &error_.ierr, error_.herr,
                             kErrorLength);
  const bool failed = error_.failed();
  error_.clear();
  // -1 marks a value that could not be computed; transportValue in the saturation step turns it
  // into KORVELLA_INVALID.
  point->lambda = failed ? -1 : lambda;
  point->eta = failed ? -1 : eta / 1e6;
}

int RefpropSplineInterpolationForSaturationProperties::CalculateSaturationProperties(
    double T, Helmholtz::StatePointData* bubble, Helmholtz::StatePointData* dew,
    CallbackFunctions*) {
  Routines& r = model_->routines;
  double* z = composition();
  double Wz = 0, Wx = 0, Wy = 0;
  r.XMOLEdll(model_->defaultMassFractions, bubbleLiquidComposition, &Wz);
  r.XMOLEdll(model_->defaultMassFractions, dewVapourComposition, &Wz);
  // The incipient phases still have the compositions of the previous row, and their molar masses
  // are needed to convert that row's densities into starting values.
  r.WMOLdll(dewLiquidComposition, &Wx);
  r.WMOLdll(bubbleVapourComposition, &Wy);
  const double Mz = Wz / 1000, Mx = Wx / 1000, My = Wy / 1000;
  auto transport = [&](Helmholtz::StatePointData* point, double D) {
    double eta = 0, lambda = 0;
    r.TRNPRPdll(&T, &D, z, &eta, &lambda, &error_.ierr, error_.herr, kErrorLength);
    const bool failed = error_.failed();
    error_.clear();
    point->lambda = failed ? -1 : lambda;
    point->eta = failed ? -1 : eta / 1e6;
  };

  int kph = 1;
  double P = bubble->p / 1000, Dl = bubbleLiquidDensity / (1000 * Mz),
         Dv = bubbleVapourDensity / (1000 * My);
  r.SATTdll(&T, z, &kph, &P, &Dl, &Dv, bubbleLiquidComposition, bubbleVapourComposition,
            &error_.ierr, error_.herr, kErrorLength);
  // A failure is noted and the buffer cleared, but the row is still completed; the return value
  // tells the caller about it.
  const bool bubbleOk = !error_.failed();
  error_.clear();
  // The solver has just changed the vapour composition, so its molar mass must be taken again
  // before the density is converted.
  r.WMOLdll(bubbleVapourComposition, &Wy);
  bubbleLiquidDensity = 1000 * Mz * Dl;
  bubbleVapourDensity = Wy * Dv;
  // The pressure in the record comes from the equation of state at the solved density, not
  // directly from P.
  getOnePhaseState_dT(bubbleLiquidDensity, T, &bubble->p, &bubble->h, &bubble->s, &bubble->cp,
                      &bubble->beta, &bubble->kappa);
  bubble->T = T;
  bubble->d = bubbleLiquidDensity;
  transport(bubble, Dl);

  kph = 2;
  P = dew->p / 1000;
  Dl = dewLiquidDensity / (1000 * Mx);
  Dv = dewVapourDensity / (1000 * Mz);
  r.SATTdll(&T, z, &kph, &P, &Dl, &Dv, dewLiquidComposition, dewVapourComposition, &error_.ierr,
            error_.herr, kErrorLength);
  const bool dewOk = !error_.failed();
  error_.clear();
  r.WMOLdll(dewLiquidComposition, &Wx);
  dewLiquidDensity = Wx * Dl;
  dewVapourDensity = 1000 * Mz * Dv;
  getOnePhaseState_dT(dewVapourDensity, T, &dew->p, &dew->h, &dew->s, &dew->cp, &dew->beta,
                      &dew->kappa);
  dew->T = T;
  dew->d = dewVapourDensity;
  transport(dew, Dv);

  // Clapeyron's relation, entropy difference over volume difference, needs both finished states
  // and gives one slope for the two. With 6000 J/(kg K) and 1.5 m3/kg it is 4000 Pa/K.
  bubble->dpdT = dew->dpdT = (dew->s - bubble->s) / (1 / dew->d - 1 / bubble->d);
  return bubbleOk && dewOk ? 1 : 0;
}

}  // namespace Korvella
