/*
 * Sets up and solves a two-component water-ammonia mixture on an older equation of state whose
 * phase boundaries come from a table. A static check first decides whether a medium description
 * fits; the constructor then builds the caches, the equation that works on them and the table, in
 * that order. After that, the flash hooks supply start values and density roots. The density
 * methods all end in the equation's bubble or dew root search and differ mainly in how they treat
 * the caller's start value.
 */
#include "vlefluid/helmholtz/old_mixture_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"

namespace Korvella::HelmholtzMixture {

namespace {

const char* const kTableFile = kWaterAmmoniaTableFile;

// The older equation indexes compositions from 1.
struct OneBased {
  // Element 0 is padding, so w must point to two readable fractions.
  double v[3];
  explicit OneBased(const double* w) : v{0, w[0], w[1]} {}
};

}  // namespace

bool Old_HelmholtzMixtureModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                           CallbackFunctions* context) {
  if (Korvella_CMediumMixtureInformation_componentCount(information) != 2) return false;
  const Korvella_CMediumInformation* water = information->get(information, 0);
  const Korvella_CMediumInformation* ammonia = information->get(information, 1);
  // Order and case both count: ammonia given first is refused.
  if (std::strcmp(water->library, "KORVELLAOLD") != 0 || std::strcmp(ammonia->library, "KORVELLAOLD") != 0 ||
      std::strcmp(water->medium, "WATER") != 0 || std::strcmp(ammonia->medium, "AMMONIA") != 0)
    return false;
  const char* dataPath = Gb_getDataPath();
  if (!dataPath) {
    KORVELLA_FATAL(context, "Old_HelmholtzMixtureModel", -2, "Data path could not be found\n");
    information->state = TCMMIS_X_error;
    return false;
  }
  const std::string path = std::string(dataPath) + "/" + kTableFile;
  // Opening only proves that the table is readable; it is closed unread, and the constructor loads
  // it later.
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    information->ncAutodetect = 2;
    information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
    return true;
  }
  KORVELLA_FATAL(context, "Old_HelmholtzMixtureModel", -2, "Failed to open \"%s\".\n\n", path.c_str());
  return false;
}

Old_HelmholtzMixtureModel::Old_HelmholtzMixtureModel(Korvella_CMediumMixtureInformation* information,
                                                     CallbackFunctions* context)
    : WaterAmmoniaModel(information, context) {
  // The equation is built on mixtureCache, so the caches must exist first. Each early return here
  // also skips the solver set-up at the end.
  if (!constructionSucceeded() || !createModelCaches(context)) return;
  eos.reset(new Old_HelmholtzMixtureEquationOfState(key.c_str(), mixtureCache));
  mix = &eos->equation();
  if (!finishConstruction(context)) return;
  bool tabulated = false;
  if (mediumInformation->getBooleanParameterValue(mediumInformation, KORVELLA_PARAMETER_AT_ONE_COMPONENT,
                                                  "TABULATE", 0, context) == 1)
    tabulated = tabulate(mediumInformation, kTableFile, context);
  // A table tabulated here is used from memory even when it could not be saved.
  if (!tabulated && !loadTable(kTableFile, context)) return;
  // The pressure tolerance scales with the state's pressure: 2e7 Pa gives 2e-3 Pa.
  const double pressureScale = 1e-10 * mixtureCache->state_ccb.p;
  InitializeBroyden(1e-7, pressureScale, 1e-9, pressureScale);
}

bool Old_HelmholtzMixtureModel::flashStart(double p, double y, const double* xi, double Tb, double Td, double db,
                                           double dd, double yb, double yd, double Tcct, double pcct, double T0,
                                           double d0, double* T, double* d) {
  double Tm[2];
  eos->GetTmax(Tm);
  const double m = std::min(Tm[0], Tm[1]);
  // Well above pcct the old T0 and d0 are kept only as a pair; if either is unusable, both are
  // replaced.
  if (p >= 1.5 * pcct) {
    const bool keep = T0 > m && d0 > 1e-5;
    const double w[2] = {xi[0], 1 - xi[0]};
    *T = keep ? T0 : 1.03 * Tcct;
    *d = keep ? d0 : mix->rhoc(w);
    return true;
  }
  // Liquid side: the start must be denser than the bubble point, so db = 800 without a usable d0
  // gives 880.
  if (y <= yb) {
    *T = T0 > m ? T0 : Tb + 3;
    *d = d0 > db ? d0 : 1.1 * db;
    return true;
  }
  // Between yb and yd there is no one-phase start, and T and d stay untouched. Beyond yd the
  // density starts below the dew value: dd = 10 gives 9.
  if (y < yd) return false;
  *T = T0 > Td ? T0 : Td + 10;
  *d = d0 > 1e-5 && d0 < dd ? d0 : 0.9 * dd;
  return true;
}

bool Old_HelmholtzMixtureModel::onePhaseDensity(MixtureEvaluation& e, bool liquid, double T, double p,
                                                const double* xi, double* d, VLEFluidMixtureCache* cache) {
  const OneBased w(xi);
  if (liquid) {
    *d = std::max(*d, cache->state_l_bubble.d);
    // The negated test also catches NaN, which std::max passes through from its first argument.
    if (!(*d > 0)) *d = 1000;
    return eos->rhoBubble(e, T, p, w.v, d, cache);
  }
  if (!(*d >= 0.5)) *d = 0.5;
  return eos->rhoDew(e, T, p, w.v, d, cache);
}

bool Old_HelmholtzMixtureModel::iterationDensity(MixtureEvaluation& e, bool liquid, double T, double p,
                                                 const double* xi, double* d, VLEFluidMixtureCache* cache) {
  // The start density goes in unchecked, unlike in onePhaseDensity, so the caller must supply a
  // usable one.
  const OneBased w(xi);
  return liquid ? eos->rhoBubble(e, T, p, w.v, d, cache, 1e-10) : eos->rhoDew(e, T, p, w.v, d, cache, 1e-10);
}

bool Old_HelmholtzMixtureModel::rhol(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache) {
  // Only the "not computed" marker is replaced; any other start is used as given.
  if (*d == KORVELLA_NOT_COMPUTED) *d = 1000;
  const OneBased w(xi);
  return eos->rhoBubble(*mixtureCacheOf(cache)->eos, T, p, w.v, d, cache);
}

bool Old_HelmholtzMixtureModel::rhov(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache) {
  if (*d == KORVELLA_NOT_COMPUTED || *d < 0.5) *d = 0.5;
  const OneBased w(xi);
  return eos->rhoDew(*mixtureCacheOf(cache)->eos, T, p, w.v, d, cache);
}

}  // namespace Korvella::HelmholtzMixture
