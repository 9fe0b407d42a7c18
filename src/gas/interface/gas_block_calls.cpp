// Block calls on gas objects: several values of one state per call. Host
// vectors are read and written only as far as the object's own component
// count reaches (nc-1 fractions, nc-2 dry-gas fractions, nc entries), the
// lengths a host sized them by. On failure every scalar output is -1, and the
// vectors of a live object too; the vectors of an absent or invalid object
// are left alone, their length being unknown.
#include <cmath>

#include "foundation/message.h"
#include "gas/gas_internal.h"
#include "gas/interface/gas_interface.h"
#include "korvella/gas.h"

namespace {

constexpr double kFailed = KORVELLA_GAS_FAILED;

// A null vector or a count of 0 writes nothing, so callers can pass on optional host vectors
// without a test.
void fill(double* vector, int count, double value) {
  for (int i = 0; vector && i < count; ++i) vector[i] = value;
}

void failScalars(std::initializer_list<double*> outputs) {
  for (double* out : outputs)
    if (out) *out = kFailed;
}

// Entries of the host's vectors, by the object's own count.
int fractions(const GasCache* c) { return c->nc >= 2 ? c->nc - 1 : 0; }
// For nc = 3 the lengths are 2 mass fractions, 1 dry-gas fraction and 3 components. For nc = 1
// they are 0, 0 and 1, whatever the number of components in the model behind the object.
int dryFractions(const GasCache* c) { return c->nc >= 3 ? c->nc - 2 : 0; }
int components(const GasCache* c) { return c->nc >= 1 ? c->nc : 1; }

// Whether the object's state at (p, T, xi) was computed by the operation.
bool statePT(GasCache* c, bool simple, double p, double T, const double* xi, const char* name) {
  // The simple step is enough for heat capacities, beta, w and the enthalpy derivatives. The
  // density derivatives and transport properties are read after the complete state.
  const GasRequest request{GAS_PAIR_pT, p, T, xi, 0};
  return Korvella_Gas_run(c, simple ? GAS_OPERATION_SIMPLE : GAS_OPERATION_STATE, request, name);
}

bool statePH(GasCache* c, double p, double h, const double* xi, const char* name) {
  const GasRequest request{GAS_PAIR_ph, p, h, xi, 0};
  return Korvella_Gas_run(c, GAS_OPERATION_SIMPLE, request, name);
}

// Switches the derivative blocks on and checks the rates: the composition
// rates are those of the object's nc-1 fractions (count) or dry-gas fractions.
bool acceptRates(GasCache* c, double p, double da, double db, const double* dxi, int count, const char* name) {
  // The rates are checked first, so a refused call does not switch the derivative blocks on. Call
  // this before the state is computed, since the state calculation is what looks at the switch.
  const GasRates rates{p, da, db, dxi, count};
  if (!Korvella_Gas_ratesAccepted(c, rates, name)) return false;
  GasCache_requestDerivatives(c);
  return true;
}

// With a count of 0 neither pointer is read, so an object with one component needs no vector of
// composition rates.
double sum(const double* by, const double* rates, int count) {
  double s = 0.0;
  for (int i = 0; i < count; ++i) s += by[i] * rates[i];
  return s;
}

// A rate as a host result: a missing derivative is -1, never a marker.
double rate(double value) { return std::isfinite(value) && std::fabs(value) < 1e299 ? value : kFailed; }

bool heatDerivativesOk(GasCache* c, const char* name) {
  // The flag belongs to the computed state, so this test has to come after the run and not before
  // it.
  if (c->heatCapacityDerivativesAvailable) return true;
  KORVELLA_ERROR(GasCache_context(c), name, GasCache_id(c),
                 "A component of this medium gives no temperature derivative of its heat capacity.\n");
  return false;
}

// The mass fractions of a humidity ratio and dry-gas composition, written to
// the host's nc-1 entries; the object's state is replaced by a composition
// alone.
void massFractions(GasCache* c, double humRatio, const double* xidg, double* xi, const char* name) {
  GM_GasMixtureModel* m = c->model;
  const int count = fractions(c);
  // With a single component there is no independent fraction, so the host's vector is left alone
  // and the object keeps its state.
  if (count == 0) return;
  const korvella::input::Reporter where = korvella::gas::inputReporter(c, m, name);
  // The inputs are checked here because the conversion is called directly and not through
  // Korvella_Gas_run.
  if (!korvella::input::checkValue(where, korvella::input::Quantity::humidityRatio, humRatio) ||
      !korvella::input::checkLeadingFractions(where, xidg, dryFractions(c), "dry-gas mass fraction")) {
    Korvella_Gas_refuseCall(c);
    fill(xi, count, kFailed);
    return;
  }
  // The conversion overwrites the composition in the object. The level is reset before the call,
  // so a failed conversion does not leave the earlier state marked as valid either.
  c->validityLevel = 0;
  if (!m->operations.computeMassFraction_humRatioxidg(xidg, c, m, humRatio)) {
    fill(xi, count, kFailed);
    return;
  }
  // Only the independent fractions go to the host; the last component is the remainder to 1.
  for (int i = 0; i < count; ++i) xi[i] = c->xi[i];
}

// The humidity ratio and dry-gas composition of mass fractions.
bool humidityOf(GasCache* c, const double* xi, double* humRatio, double* xidg, const char* name) {
  GM_GasMixtureModel* m = c->model;
  // The pair holds a composition only; the two zeros fill the places of pressure and temperature.
  const GasRequest request{GAS_PAIR_xi, 0, 0, xi, 0};
  if (!Korvella_Gas_run(c, GAS_OPERATION_COMPOSITION, request, name)) {
    if (humRatio) *humRatio = kFailed;
    fill(xidg, dryFractions(c), kFailed);
    return false;
  }
  if (humRatio) *humRatio = Korvella_Gas_answer(c->humRatio);
  // The dry-gas part is taken from the composition the object holds after the run, not from the
  // host's vector. With two components there is no dry-gas fraction to give, and a null xidg is
  // accepted.
  if (dryFractions(c) > 0 && xidg) m->operations.massFractionDryGas_xi(c->xi, c, m, xidg);
  return true;
}

// One partial derivative at (p, T) after the simple step or the complete
// state; for an indexed member n counts the nc-1 independent mass fractions.
double derivativeOf(const char* name, void* object, bool simple, double p, double T, const double* xi, bool indexed,
                    int n, double (*read)(const GasCache* c, int n)) {
  // The handler turns any exception into the failure value, so that none leaves through the C
  // interface to the host.
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    if (!c) return kFailed;
    // The reader uses n directly as an array index, so it is checked before anything is read.
    // Checking it ahead of the state also means that a bad index costs no state calculation.
    if (indexed &&
        !Korvella_Gas_indexInRange(n, Korvella_Gas_indexCount(c->model, GAS_INDEX_REDUCED), GasCache_context(c), name))
      return kFailed;
    if (!statePT(c, simple, p, T, xi, name)) return kFailed;
    // The derivative blocks are not switched on here: the readers used with this function take
    // fields that the step itself fills.
    return rate(read(c, n));
  } catch (...) {
    return kFailed;
  }
}

}  // namespace

extern "C" {

// The limit comes from the model, so no state has to be computed first.
KORVELLA_API double Korvella_Gas_minimalTemperature(void* object) {
  GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_Gas_minimalTemperature");
  return c ? c->model->T_min : kFailed;
}

KORVELLA_API double Korvella_Gas_maximalTemperature(void* object) {
  GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_Gas_maximalTemperature");
  return c ? c->model->T_max : kFailed;
}

KORVELLA_API void Korvella_Gas_molarMass(void* object, double* M) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_Gas_molarMass");
    if (!M) return;
    // Without an object the length of M is unknown, and only the first entry can be written.
    if (!c) {
      M[0] = kFailed;
      return;
    }
    const GM_GasMixtureModel* m = c->model;
    if (c->nc >= 2) {
      for (int j = 0; j < c->nc; ++j) M[j] = m->molarMass[j];
      return;
    }
    // The mean of the default composition, which an object made for one
    // component works with.
    double moles = 0.0;
    // Mass fractions average as the reciprocal of the sum of xi / M. Equal parts of 28 and 32 give
    // 1 / (0.5/28 + 0.5/32), about 29.87, and not 30.
    for (int j = 0; j < m->nc; ++j) moles += m->xiDefault[j] / m->molarMass[j];
    M[0] = moles > 0.0 ? 1.0 / moles : kFailed;
  } catch (...) {
    if (M) M[0] = kFailed;
  }
}

KORVELLA_API void Korvella_Gas_pureComponentProperties_T(double T, void* object, double* pSat, double* deltaHv,
                                                         double* deltaHd, double* h) {
  constexpr const char* name = "Korvella_Gas_pureComponentProperties_T";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // Temperature is the only input of this request; the first value is a placeholder and no
    // composition is passed.
    const GasRequest request{GAS_PAIR_T, 0, T, nullptr, 0};
    if (!c || !Korvella_Gas_run(c, GAS_OPERATION_TEMPERATURE, request, name)) {
      failScalars({pSat, deltaHv, deltaHd});
      // The length of h is known only through the object, so it is filled only when there is one.
      if (c) fill(h, components(c), kFailed);
      return;
    }
    GM_GasMixtureModel* m = c->model;
    if (pSat) *pSat = Korvella_Gas_answer(c->pSat);
    if (deltaHv) *deltaHv = Korvella_Gas_answer(c->deltaHv);
    if (deltaHd) *deltaHd = Korvella_Gas_answer(c->deltaHd);
    if (!h) return;
    // The first case also covers a model that really has one component. What is left is an object
    // with nc = 1 on a model with several, where the host expects a single value.
    if (c->nc >= 2 || m->nc == 1) {
      for (int j = 0; j < components(c); ++j) h[j] = Korvella_Gas_answer(c->hPure[j]);
      return;
    }
    // An object made for one component of a mixture: the enthalpy of the
    // default composition at T, every component as gas.
    double mixture = 0.0;
    // The default composition is in mass fractions, so the specific enthalpies add up with these
    // weights directly.
    for (int j = 0; j < m->nc; ++j) mixture += m->xiDefault[j] * c->hPure[j];
    h[0] = Korvella_Gas_answer(mixture);
  } catch (...) {
    failScalars({pSat, deltaHv, deltaHd});
  }
}

KORVELLA_API double Korvella_Gas_liquidDensity_T(double T, void* object) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_Gas_liquidDensity_T");
    // This call answers a failure with -1e30 and not with the -1 of the other calls, so a host has
    // to test for a different value here.
    if (!c) return -1e30;
    if (!korvella::input::checkValue(korvella::gas::inputReporter(c, c->model, "Korvella_Gas_liquidDensity_T"),
                                     korvella::input::Quantity::temperature, T))
      return -1e30;
    GM_GasMixtureModel* m = c->model;
    const double rho = m->operations.liquidDensity_T(m, T);
    // A fit of the liquid density carried far past the critical point turns
    // negative; that is no density to answer with.
    if (m->condensingIndex >= 0 && !(rho > 0.0 && std::isfinite(rho))) {
      // Only a medium with a condensing component reaches this message, which is why
      // condensingIndex can be used to find the name. For other media the answer of the operation
      // is returned as it is.
      KORVELLA_ERROR(GasCache_context(c), "Korvella_Gas_liquidDensity_T", GasCache_id(c),
                     "The liquid density of %s is not valid (%g kg/m3) at T=%g K.\n",
                     m->pureGasModels[m->condensingIndex]->name, rho, T);
      return -1e30;
    }
    return rho;
  } catch (...) {
    return -1e30;
  }
}

KORVELLA_API void Korvella_Gas_simpleCondensingProperties_phxi(double p, double h, const double* xi, void* object,
                                                               double* cp, double* cv, double* beta, double* w) {
  constexpr const char* name = "Korvella_Gas_simpleCondensingProperties_phxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // The order matters: statePH uses the object, so the null test must come first. All four
    // outputs are set to the failure value together, so the host does not get a mix of new and
    // failed results.
    if (!c || !statePH(c, p, h, xi, name)) return failScalars({cp, cv, beta, w});
    *cp = Korvella_Gas_answer(c->cp);
    *cv = Korvella_Gas_answer(c->cv);
    *beta = Korvella_Gas_answer(c->beta);
    *w = Korvella_Gas_answer(c->w);
  } catch (...) {
    failScalars({cp, cv, beta, w});
  }
}

KORVELLA_API void Korvella_Gas_simpleCondensingProperties_pTxi(double p, double T, const double* xi, void* object,
                                                               double* cp, double* cv, double* beta, double* w) {
  constexpr const char* name = "Korvella_Gas_simpleCondensingProperties_pTxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // The same four values as from (p, h), but at a given temperature; the simple step is
    // requested here too.
    if (!c || !statePT(c, true, p, T, xi, name)) return failScalars({cp, cv, beta, w});
    *cp = Korvella_Gas_answer(c->cp);
    *cv = Korvella_Gas_answer(c->cv);
    *beta = Korvella_Gas_answer(c->beta);
    *w = Korvella_Gas_answer(c->w);
  } catch (...) {
    failScalars({cp, cv, beta, w});
  }
}

KORVELLA_API void Korvella_Gas_der_simpleCondensingProperties_phxi(double p, double h, const double* xi, double der_p,
                                                                   double der_h, const double* der_xi, void* object,
                                                                   double* der_cp, double* der_cv, double* der_beta,
                                                                   double* der_w) {
  constexpr const char* name = "Korvella_Gas_der_simpleCondensingProperties_phxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // The count is taken before the null test below, so it falls back to 0 for an absent object.
    const int n = c ? fractions(c) : 0;
    // The order of this chain is needed: the rates switch the derivatives on, the state then
    // computes them, and only after that can their availability be judged. The results follow the
    // chain rule at constant p, h and composition in turn, for example dcp/dp * der_p + dcp/dh *
    // der_h plus the sum over the nc-1 fractions.
    if (!c || !acceptRates(c, p, der_p, der_h, der_xi, n, name) || !statePH(c, p, h, xi, name) ||
        !heatDerivativesOk(c, name))
      return failScalars({der_cp, der_cv, der_beta, der_w});
    *der_cp = rate(c->dcp_dp_hxi * der_p + c->dcp_dh_pxi * der_h + sum(c->dcp_dxi_ph, der_xi, n));
    *der_cv = rate(c->dcv_dp_hxi * der_p + c->dcv_dh_pxi * der_h + sum(c->dcv_dxi_ph, der_xi, n));
    *der_beta = rate(c->dbeta_dp_hxi * der_p + c->dbeta_dh_pxi * der_h + sum(c->dbeta_dxi_ph, der_xi, n));
    *der_w = rate(c->dw_dp_hxi * der_p + c->dw_dh_pxi * der_h + sum(c->dw_dxi_ph, der_xi, n));
  } catch (...) {
    failScalars({der_cp, der_cv, der_beta, der_w});
  }
}

KORVELLA_API void Korvella_Gas_der_simpleCondensingProperties_pTxi(double p, double T, const double* xi, double der_p,
                                                                   double der_T, const double* der_xi, void* object,
                                                                   double* der_cp, double* der_cv, double* der_beta,
                                                                   double* der_w) {
  constexpr const char* name = "Korvella_Gas_der_simpleCondensingProperties_pTxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    const int n = c ? fractions(c) : 0;
    // The order is the same as for the (p, h) rates. At fixed temperature cp has no pressure term
    // and beta depends on temperature alone, so der_p does not enter the first and neither der_p
    // nor der_xi the second.
    if (!c || !acceptRates(c, p, der_p, der_T, der_xi, n, name) || !statePT(c, true, p, T, xi, name) ||
        !heatDerivativesOk(c, name))
      return failScalars({der_cp, der_cv, der_beta, der_w});
    *der_cp = rate(c->dcp_dT_pxi * der_T + sum(c->dcp_dxi_pT, der_xi, n));
    *der_cv = rate(c->dcv_dp_Txi * der_p + c->dcv_dT_pxi * der_T + sum(c->dcv_dxi_pT, der_xi, n));
    *der_beta = rate(c->dbeta_dT_pxi * der_T);
    *der_w = rate(c->dw_dp_Txi * der_p + c->dw_dT_pxi * der_T + sum(c->dw_dxi_pT, der_xi, n));
  } catch (...) {
    failScalars({der_cp, der_cv, der_beta, der_w});
  }
}

KORVELLA_API void Korvella_Gas_additionalProperties_pTxi(double p, double T, const double* xi, void* object,
                                                         double* d, double* kappa, double* dd_dp, double* dd_dh,
                                                         double* dd_dxi, double* pPartial, double* xiVapour) {
  constexpr const char* name = "Korvella_Gas_additionalProperties_pTxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // The complete state is requested because the density derivatives are read below.
    if (!c || !statePT(c, false, p, T, xi, name)) {
      // xiVapour is a single value despite its name and is failed with the scalars; the two
      // vectors need the object for their length.
      failScalars({d, kappa, dd_dp, dd_dh, xiVapour});
      if (c) {
        fill(dd_dxi, fractions(c), kFailed);
        fill(pPartial, components(c), kFailed);
      }
      return;
    }
    // The model tells which component can condense. Its share in the gas phase is given as
    // xiVapour, or 0 when the medium has no such component.
    const GM_GasMixtureModel* m = c->model;
    *d = Korvella_Gas_answer(c->d);
    *kappa = Korvella_Gas_answer(c->kappa);
    *dd_dp = Korvella_Gas_answer(c->dd_dp_hxi);
    *dd_dh = Korvella_Gas_answer(c->dd_dh_pxi);
    // These are derivatives at constant p and h, like dd_dp and dd_dh, and there are nc-1 of them.
    for (int i = 0; dd_dxi && i < fractions(c); ++i) dd_dxi[i] = c->dd_dxi_ph[i];
    if (pPartial) {
      // An object with one component has a single entry, and its partial pressure is the whole
      // pressure p.
      if (c->nc >= 2)
        for (int j = 0; j < c->nc; ++j) pPartial[j] = c->partialPressure[j];
      else
        pPartial[0] = p;
    }
    *xiVapour = m->condensingIndex >= 0 ? c->xiGas[m->condensingIndex] : 0.0;
  } catch (...) {
    failScalars({d, kappa, dd_dp, dd_dh, xiVapour});
  }
}

KORVELLA_API void Korvella_Gas_transportProperties_pTxi(double p, double T, const double* xi, void* object,
                                                        double* Pr, double* lambda, double* eta, double* sigma) {
  constexpr const char* name = "Korvella_Gas_transportProperties_pTxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // The request has to precede the state, because the transport rules return at once while
    // computeTransportProperties is not set.
    if (c) Korvella_Gas_requestTransport(c);
    if (!c || !statePT(c, false, p, T, xi, name)) return failScalars({Pr, lambda, eta, sigma});
    *Pr = Korvella_Gas_answer(c->Pr);
    *lambda = Korvella_Gas_answer(c->lambda);
    *eta = Korvella_Gas_answer(c->eta);
    *sigma = 0.0;  // a gas has no surface
  } catch (...) {
    failScalars({Pr, lambda, eta, sigma});
  }
}

KORVELLA_API void Korvella_Gas_der_transportProperties_pTxi(double p, double T, const double* xi, double der_p,
                                                            double der_T, const double* der_xi, void* object,
                                                            double* der_Pr, double* der_lambda, double* der_eta,
                                                            double* der_sigma) {
  constexpr const char* name = "Korvella_Gas_der_transportProperties_pTxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    const int n = c ? fractions(c) : 0;
    // Transport and derivatives must both be switched on before the state: the generic rule
    // computes its derivatives in the same pass as the values, and only when computeDerivatives is
    // set.
    if (c) Korvella_Gas_requestTransport(c);
    if (!c || !acceptRates(c, p, der_p, der_T, der_xi, n, name) || !statePT(c, false, p, T, xi, name))
      return failScalars({der_Pr, der_lambda, der_eta, der_sigma});
    // This is asked only after the state, since the transport rule decides during it whether
    // derivatives exist. The NASA rule, for instance, gives values but clears the availability
    // flag.
    if (!Korvella_Gas_transportRatesAvailable(c, name)) return failScalars({der_Pr, der_lambda, der_eta, der_sigma});
    *der_Pr = rate(c->dPr_dp_Txi * der_p + c->dPr_dT_pxi * der_T + sum(c->dPr_dxi_pT, der_xi, n));
    *der_lambda = rate(c->dlambda_dp_Txi * der_p + c->dlambda_dT_pxi * der_T + sum(c->dlambda_dxi_pT, der_xi, n));
    *der_eta = rate(c->deta_dp_Txi * der_p + c->deta_dT_pxi * der_T + sum(c->deta_dxi_pT, der_xi, n));
    *der_sigma = 0.0;
  } catch (...) {
    failScalars({der_Pr, der_lambda, der_eta, der_sigma});
  }
}

KORVELLA_API double Korvella_Gas_saturationMassFraction_pTxidg(double p, double T, const double* xidg, void* object) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_Gas_saturationMassFraction_pTxidg");
    // The operation is called directly and leaves its result in the object, from where it is read
    // below. Since xidg holds the dry-gas composition only, no mass fraction of the condensing
    // component is needed.
    if (!c || !c->model->operations.setSaturationWaterMassFraction_pTxidg(xidg, c, c->model, p, T)) return kFailed;
    return Korvella_Gas_answer(c->xiSat);
  } catch (...) {
    return kFailed;
  }
}

KORVELLA_API double Korvella_Gas_der_saturationMassFraction_pTxidg(double p, double T, const double* xidg,
                                                                   double der_p, double der_T,
                                                                   const double* der_xidg, void* object) {
  constexpr const char* name = "Korvella_Gas_der_saturationMassFraction_pTxidg";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // Only a medium with a condensing component has dry-gas rates, nc-2 of them. Otherwise the
    // count is 0 and der_xidg is not read by the sum.
    const int n = c && c->model->condensingIndex >= 0 ? dryFractions(c) : 0;
    // The rates come first because they switch on the derivatives that the saturation operation
    // has to fill. The availability test stands before the operation, so a refusal there leaves
    // the calculation undone.
    if (!c || !acceptRates(c, p, der_p, der_T, der_xidg, n, name) ||
        !Korvella_Gas_condensingRatesAvailable(c, name) ||
        !c->model->operations.setSaturationWaterMassFraction_pTxidg(xidg, c, c->model, p, T))
      return kFailed;
    // Chain rule over pressure, temperature and the dry-gas fractions; a derivative that is not
    // finite or reaches 1e299 in size ends as the failure value.
    return rate(c->dxiSat_dp_Txi * der_p + c->dxiSat_dT_pxi * der_T + sum(c->dxiSat_dxidg, der_xidg, n));
  } catch (...) {
    return kFailed;
  }
}

KORVELLA_API double Korvella_Gas_saturationHumidityRatio_pTxidg(double p, double T, const double* xidg, void* object) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_Gas_saturationHumidityRatio_pTxidg");
    // Works like the saturation mass fraction, but the operation leaves its answer in humRatioSat.
    if (!c || !c->model->operations.setSaturationHumRatio_pTxidg(xidg, c, c->model, p, T)) return kFailed;
    return Korvella_Gas_answer(c->humRatioSat);
  } catch (...) {
    return kFailed;
  }
}

KORVELLA_API double Korvella_Gas_der_saturationHumidityRatio_pTxidg(double p, double T, const double* xidg,
                                                                    double der_p, double der_T,
                                                                    const double* der_xidg, void* object) {
  constexpr const char* name = "Korvella_Gas_der_saturationHumidityRatio_pTxidg";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // The count must match the length of dhumRatioSat_dxidg that the sum below reads, which is why
    // it is the dry-gas count and not nc-1.
    const int n = c && c->model->condensingIndex >= 0 ? dryFractions(c) : 0;
    if (!c || !acceptRates(c, p, der_p, der_T, der_xidg, n, name) ||
        !Korvella_Gas_condensingRatesAvailable(c, name) ||
        !c->model->operations.setSaturationHumRatio_pTxidg(xidg, c, c->model, p, T))
      return kFailed;
    // With der_T = 2 and the other rates 0 the answer is twice dhumRatioSat_dT_pxi.
    return rate(c->dhumRatioSat_dp_Txi * der_p + c->dhumRatioSat_dT_pxi * der_T +
                sum(c->dhumRatioSat_dxidg, der_xidg, n));
  } catch (...) {
    return kFailed;
  }
}

KORVELLA_API void Korvella_Gas_humRatioxidg_xi(const double* xi, void* object, double* v) {
  constexpr const char* name = "Korvella_Gas_humRatioxidg_xi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // With one component the vector has length 0, so not even v[0] may be written.
    if (!c || !v || fractions(c) == 0) return;
    // The vector holds the humidity ratio first and the dry-gas fractions after it, nc-1 entries
    // in all. For nc = 2 the pointer v + 1 is passed on but not written through, since the dry-gas
    // count is 0.
    humidityOf(c, xi, v, v + 1, name);
  } catch (...) {
  }
}

KORVELLA_API void Korvella_Gas_humRatioxidg_xi_(const double* xi, void* object, double* humRatio, double* xidg) {
  constexpr const char* name = "Korvella_Gas_humRatioxidg_xi_";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    if (!c) return failScalars({humRatio});
    // Unlike the vector form, this one has a separate scalar for the humidity ratio, so it is
    // answered for an object with one component too. Either output may be null.
    humidityOf(c, xi, humRatio, xidg, name);
  } catch (...) {
    failScalars({humRatio});
  }
}

KORVELLA_API void Korvella_Gas_xi_humRatioxidg(const double* v, void* object, double* xi) {
  constexpr const char* name = "Korvella_Gas_xi_humRatioxidg";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    if (!c || !xi || fractions(c) == 0) return;
    // The vector is tested here because v[0] is read to make the call below. The input checks in
    // massFractions would come too late for that.
    if (!v) {
      KORVELLA_ERROR(GasCache_context(c), name, GasCache_id(c), "The humidity ratio was not given.\n");
      fill(xi, fractions(c), kFailed);
      return;
    }
    // The same layout as the result of Korvella_Gas_humRatioxidg_xi: humidity ratio first, dry-gas
    // fractions from the second entry on.
    massFractions(c, v[0], v + 1, xi, name);
  } catch (...) {
  }
}

KORVELLA_API void Korvella_Gas_xi_humRatioxidg_(double humRatio, const double* xidg, void* object, double* xi) {
  constexpr const char* name = "Korvella_Gas_xi_humRatioxidg_";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    if (!c || !xi) return;
    // For an object with one component massFractions returns without writing, so no separate test
    // is needed here.
    massFractions(c, humRatio, xidg, xi, name);
  } catch (...) {
  }
}

KORVELLA_API double Korvella_Gas_dhdT_pxi_pTxi(double p, double T, const double* xi, void* object) {
  constexpr const char* name = "Korvella_Gas_dhdT_pxi_pTxi";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    if (!c || !statePT(c, true, p, T, xi, name)) return kFailed;
    // The object holds dT/dh, and the value wanted is its reciprocal. The zero has to be caught
    // before the division; the host then gets a fixed bound instead of an infinite number.
    if (c->dT_dh_pxi == 0.0) {
      // On the freezing isotherm with condensate the enthalpy jumps; a
      // simulation can pass such a state, so this is not fatal.
      KORVELLA_ERROR(GasCache_context(c), name, -2,
                     "The derivative of specific enthalpy with respect to temperature is undefined for p = %f, T = "
                     "%f.\n",
                     p, T);
      return KORVELLA_GAS_DIVISION_BOUND;
    }
    // A dT/dh of 0.001 gives 1000. A quotient that is not finite or is too large still becomes the
    // failure value.
    return rate(1.0 / c->dT_dh_pxi);
  } catch (...) {
    return kFailed;
  }
}

KORVELLA_API double Korvella_Gas_dhdp_Txi_pTxi(double p, double T, const double* xi, void* object) {
  // The simple step already provides the enthalpy derivatives. The reader captures nothing, which
  // is what lets it be passed as a plain function pointer.
  return derivativeOf("Korvella_Gas_dhdp_Txi_pTxi", object, true, p, T, xi, false, 0,
                      [](const GasCache* c, int) { return c->dh_dp_Txi; });
}

KORVELLA_API double Korvella_Gas_dhdxi_pT_pTxi(double p, double T, const double* xi, int n, void* object) {
  // The index is passed with the flag true, so n is checked against the reduced count before the
  // reader uses it.
  return derivativeOf("Korvella_Gas_dhdxi_pT_pTxi", object, true, p, T, xi, true, n,
                      [](const GasCache* c, int i) { return c->dh_dxi_pT[i]; });
}

KORVELLA_API double Korvella_Gas_dd_dT_pxi_pTxi(double p, double T, const double* xi, void* object) {
  // The density derivatives need the complete state, hence false where the enthalpy calls pass
  // true.
  return derivativeOf("Korvella_Gas_dd_dT_pxi_pTxi", object, false, p, T, xi, false, 0,
                      [](const GasCache* c, int) { return c->dd_dT_pxi; });
}

KORVELLA_API double Korvella_Gas_dd_dp_Txi_pTxi(double p, double T, const double* xi, void* object) {
  return derivativeOf("Korvella_Gas_dd_dp_Txi_pTxi", object, false, p, T, xi, false, 0,
                      [](const GasCache* c, int) { return c->dd_dp_Txi; });
}

KORVELLA_API double Korvella_Gas_dd_dxi_pT_pTxi(double p, double T, const double* xi, int n, void* object) {
  // This combines the complete state with a checked index; the array holds derivatives at constant
  // p and T, whereas the block call for additional properties gives those at constant p and h.
  return derivativeOf("Korvella_Gas_dd_dxi_pT_pTxi", object, false, p, T, xi, true, n,
                      [](const GasCache* c, int i) { return c->dd_dxi_pT[i]; });
}

}  // extern "C"
