// Names, construction, caches, cricondenbar and the information record of the
// refrigerant-oil solution model. The refrigerant is a pure-fluid Helmholtz
// model of its own, so that its name rules, saturation-table sources, option
// jobs and reference state are the pure-fluid model's, not a second copy.
#include "vlefluid/solutions/oil_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "liquid/liquid_factory.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella {

using Helmholtz::StatePointData;

namespace {

constexpr const char* kOilMedium = "OIL_THOME";
constexpr const char* kConstructor = "HelmholtzOilModel::HelmholtzOilModel()";

void clearOilCache(VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* c = oilCacheOf(cache);
  delete c->work;
  c->work = nullptr;
  if (c->baseClear) c->baseClear(cache);
}

void destroyOilCache(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  clearOilCache(cache);
  std::free(cache);
}

}  // namespace

bool HelmholtzOilModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* context) {
  Korvella_CMediumInformation* ref = solutionRefrigerant(information, kOilMedium);
  if (!ref) return false;
  // The pure-fluid test decides on the refrigerant: catalogue, user files
  // (matched without regard to case, ambiguity refused) and PATH.
  // A PATH refrigerant without its file is no medium of this model.
  if (std::strcmp(ref->medium, "PATH") == 0 && !ref->getStringParameter(ref, "FILENAME", 0, context)) return false;
  Korvella_CMediumMixtureInformation* single = solutionRefrigerantInformation(ref, context);
  if (!single) return false;
  const bool accepted = HelmholtzModel::ThisModelMightBeApplicable(single, context);
  const bool failed = single->state == TCMMIS_X_error;
  Korvella_CMediumMixtureInformation_destroy(single);
  if (failed) {
    information->state = TCMMIS_X_error;
    return false;
  }
  if (!accepted) return false;
  information->ncAutodetect = 2;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

HelmholtzOilModel::HelmholtzOilModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : HelmholtzSolutionModel(information, context) {
  if (!constructionSucceeded()) return;
  Korvella_CMediumInformation* ref = mediumInformation->get(mediumInformation, 1);
  deactivateIteration = ref->getBooleanParameterValue(ref, "DEACTIVATEITERATION", 0) == 1;
  if (const double* r = ref->getDoubleParameter(ref, "RESETMODEL", 0, context))
    resetModel = static_cast<int>(std::trunc(*r));

  if (!initializeRefrigerant(context) || !readOilOptions(context)) {
    markConstructionFailed();
    return;
  }
  brentPressure.reset(new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::ResidualPressure_pT, 50, 1e-12, 1e-9});
  // The (p, T) split to rounding: at low oil fractions the bubble line is so
  // flat in the vapour share that a share 1e-5 off moves the density by 1e-4,
  // and the (p, d) and (d, T) states solve through these splits.
  brentTemperatureOffset.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::temperatureOffset, 100, 1e-14, 1e-14});
  // The two-phase (p,h) and (p,s) splits alike: a vapour share 1e-5 off put
  // the (p,s) state's temperature 2.5 mK off the (p,T) state it came from.
  brentEnthalpyOffset.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::specificEnthalpyOffset, 50, 1e-12, 1e-10});
  brentEntropyOffset.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::specificEntropyOffset, 50, 1e-12, 1e-10});
  // The finite differences of the two-phase (p,h) state step by 0.05 Pa and
  // 0.05 J/kg: their splits are solved far below that effect.
  brentTightEnthalpy.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::specificEnthalpyOffset, 100, 1e-14, 1e-14});
  brentTemperature.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::temperatureResiduum, 50, 1e-12, 1e-8});
  // A two-phase (p,d) or (d,T) state is answered only where its (p, T) state
  // reproduces d to 1e-9: near the bubble line d changes by up to a thousand
  // times its own size per kelvin, so the solves run to rounding.
  brentTwoPhaseDensity_T.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::twoPhaseDensityOffset_T, 100, 1e-15, 1e-12});
  brentTwoPhaseDensity_p.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::twoPhaseDensityOffset_p, 100, 1e-15, 1e-9});
  brentOnePhaseTemperature.reset(
      new CBrent<HelmholtzOilModel>{this, &HelmholtzOilModel::onePhaseOffset_T, 100, 1e-13, 1e-10});

  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  if (!mixtureCache || !pureCache) {
    KORVELLA_FATAL(context, kConstructor, -2, "No memory for the model caches.\n");
    markConstructionFailed();
    return;
  }
  mixtureCache->computeTransportProperties = pureCache->computeTransportProperties = transportPropertiesAvailable;

  setOilZeroPoints(mixtureCache);
  prepareProperties(mixtureCache);
  prepareProperties(pureCache);
  const double pc = mixtureCache->state_ccb.p;
  broydenPS.reset(new CBroyden<HelmholtzOilModel, 2>(2, &HelmholtzOilModel::OAE_ps, &HelmholtzOilModel::JacobiMatrix_ps,
                                                     resetModel != 0 ? 1e-8 : 1e-10, 1e-11 * pc, this));
  broydenPH.reset(new CBroyden<HelmholtzOilModel, 2>(2, &HelmholtzOilModel::OAE_ph, &HelmholtzOilModel::JacobiMatrix_ph,
                                                     1e-7, 1e-11 * pc, this));
}

bool HelmholtzOilModel::readOilOptions(CallbackFunctions* context) {
  Korvella_CMediumInformation* liquid = oilInformation(context, kConstructor);
  if (!liquid) return false;
  if (!buildOil(liquid, context, kConstructor)) {
    liquid->destroy(liquid);
    return false;
  }
  xiLiqMax = liquid->getDoubleParameterValue(liquid, "XI_LIQ_MAX", 0.99);
  static const char* const factorNames[2][4] = {{"A1_FACTOR", "A2_FACTOR", "A3_FACTOR", "A4_FACTOR"},
                                                {"B1_FACTOR", "B2_FACTOR", "B3_FACTOR", "B4_FACTOR"}};
  for (int i = 0; i < 4; ++i) {
    aFactors[i + 1] = liquid->getDoubleParameterValue(liquid, factorNames[0][i], 1.0);
    bFactors[i + 1] = liquid->getDoubleParameterValue(liquid, factorNames[1][i], 1.0);
  }
  oilSatCurve = static_cast<int>(std::trunc(liquid->getDoubleParameterValue(liquid, "SATCURVE", 3)));
  reductionCurve = static_cast<int>(std::trunc(liquid->getDoubleParameterValue(liquid, "REDUCTIONCURVE", 3)));
  exposeConcentration = liquid->getBooleanParameterValue(liquid, "EXPOSECONCENTRATION", 0) == 1;
  if (oilSatCurve < 0 || oilSatCurve > 3)
    KORVELLA_FATAL(context, kConstructor, -2, "invalid oil calculation oilSatCurve\n");
  if (reductionCurve < 0 || reductionCurve > 4)
    KORVELLA_FATAL(context, kConstructor, -2, "invalid oil reduction type\n");
  M_i[0] = liquid->getDoubleParameterValue(liquid, "MOLARMASS", M_i[1]);
  liquid->destroy(liquid);
  return true;
}

// ---- caches ----------------------------------------------------------------------

VLEFluidMixtureCache* HelmholtzOilModel::ConstructProperties(int instanceId, int ncCache, CallbackFunctions* context,
                                                             bool copy) {
  auto* c = static_cast<HelmholtzOilModelCache*>(std::calloc(1, sizeof(HelmholtzOilModelCache)));
  if (!c) return nullptr;
  if (!VLEFluidMixtureCache_initialize_CPP(&c->base, this, ncCache, 2, instanceId)) {
    std::free(c);
    return nullptr;
  }
  double* fields[] = {&c->satCurveA,       &c->satCurveB,        &c->s_v_dew_ref,      &c->s_l_bubble_ref,
                      &c->s_l_dew_ref,     &c->s_v_bubble_ref,   &c->h_v_dew_ref,      &c->h_l_bubble_ref,
                      &c->h_l_dew_ref,     &c->h_v_bubble_ref,   &c->h_l_dew,          &c->h_v_bubble,
                      &c->s_l_dew,         &c->s_v_bubble,       &c->eta_l_dew_ref,    &c->eta_l_dew,
                      &c->eta_v_dew_ref,   &c->eta_l_bubble_ref, &c->lambda_l_dew_ref, &c->lambda_l_dew,
                      &c->lambda_v_dew_ref, &c->lambda_l_bubble_ref, &c->dhdT_v,       &c->dhdT_l,
                      &c->dsdT_v,          &c->dsdT_l,           &c->d_l_bubble_ref,   &c->d_v_sat_ref,
                      &c->d_l_sat_ref,     &c->d_v_dew_ref,      &c->ratio_h,          &c->ratio_s,
                      &c->ratio_v,         &c->ratio_eta,        &c->ratio_lambda,     &c->reductionFactor};
  for (double* f : fields) *f = KORVELLA_NOT_COMPUTED;
  c->muJT = c->cp0_R = c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T = KORVELLA_NOT_COMPUTED;
  c->baseClear = c->base.clear;
  c->base.clear = clearOilCache;
  c->base.destroy = destroyOilCache;
  c->work = new (std::nothrow) BroydenUserData(2, 3);
  c->base.performanceCounters = static_cast<int*>(std::calloc(2, sizeof(int)));
  if (!c->base.performanceCounters || !c->work) {
    destroyOilCache(&c->base);
    return nullptr;
  }
  c->base.nPerformanceCounters = 2;
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  return &c->base;
}

void HelmholtzOilModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  HelmholtzSolutionModel::prepareProperties(cache);
}

// The set steps run one of the two bound steps per composition, the one of
// the first request's pair: each computes both records, so that neither
// bound depends on which pair came first.
void HelmholtzOilModel::computeCricondenbar_xi(const double*, VLEFluidMixtureCache* cache) {
  const double w = cache->state.xi ? cache->state.xi[0] : 0;
  const StatePointData& critical = saturationTable()->CricondenbarState;
  cache->state_ccb.h = (1 - w) * critical.h + w * h_oil(critical.T);
  cache->state.M = M_i[1];
  const StatePointData& top = saturationTable()->CriticalState;
  cache->state_cct.h = (1 - w) * top.h + w * h_oil(top.T);
}

void HelmholtzOilModel::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  computeCricondenbar_xi(xi, cache);
}

}  // namespace Korvella
