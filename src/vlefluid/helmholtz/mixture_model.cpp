/*
 * Decides whether a two-component medium belongs to this model, builds the model for it, and
 * supplies the ranges, start values and density roots that the base class's solvers ask for. The
 * static test runs on the medium information alone; the constructor reads the options again, then
 * creates caches, equation, table and solver tolerances in that order, each step resting on the
 * one before. Afterwards the base class reaches this code through overridden hooks: the pressure
 * test before table-based steps, flashStart before a Newton flash, and the density functions
 * inside the one-phase solves. These share the equation object, the table's pressure levels and
 * the saturation records of the cache passed in.
 */
#include "vlefluid/helmholtz/mixture_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace Korvella::HelmholtzMixture {

namespace {

const char* const kFunction = "HelmholtzMixtureModel";

// 1 water + ammonia, 2 para- + ortho-hydrogen, 0 any other medium.
int mixtureOf(Korvella_CMediumMixtureInformation* info) {
  // The order of the components counts: ammonia followed by water gives 0, as does a known medium
  // name under another library.
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 2) return 0;
  const Korvella_CMediumInformation* a = info->get(info, 0);
  const Korvella_CMediumInformation* b = info->get(info, 1);
  auto is = [](const Korvella_CMediumInformation* c, const char* library, const char* medium) {
    return std::strcmp(c->library, library) == 0 && std::strcmp(c->medium, medium) == 0;
  };
  if (is(a, "KORVELLA", "WATER") && is(b, "KORVELLA", "AMMONIA")) return 1;
  if (is(a, "RORUDIRIZURAZIVA", "PARAHYDROGEN") && is(b, "RORUDIRIZURAZIVA", "ORTHOHYDROGEN")) return 2;
  return 0;
}

bool flag(Korvella_CMediumMixtureInformation* info, const char* name, bool fallback, CallbackFunctions* context) {
  return info->getBooleanParameterValue(info, KORVELLA_PARAMETER_AT_ONE_COMPONENT, name, fallback ? 1 : 0,
                                        context) == 1;
}

// PH2OH2REFPROP decides alone when given; otherwise BELL2018 does.
bool refpropModeOf(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  return flag(info, "PH2OH2REFPROP", flag(info, "BELL2018", false, context), context);
}

// Rejects NaN and infinity as well as zero and negative markers, so a record that was never filled
// cannot widen a density bracket.
bool usable(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// Both the applicability test and the constructor take the path from here, so the file checked is
// the file loaded. A null name from the lookup falls back to the mode's default.
std::string mixtureTableFile(Korvella_CMediumMixtureInformation* information, int mixtureId, bool refpropMode,
                             CallbackFunctions* context) {
  const char* fallback = !refpropMode ? "AmWa.dat" : mixtureId == 2 ? "pH2oH2_Refprop.dat" : "AmWa_Bell2018.dat";
  const char* name = information->getStringParameterValue(information, KORVELLA_PARAMETER_AT_ONE_COMPONENT,
                                                          "FILENAME", fallback, context);
  return SplineMixtureModel::resolveTableFile(name ? name : fallback);
}

// A pair the model does not know returns false with the information untouched, while a known pair
// that cannot be served also sets the error state.
bool HelmholtzMixtureModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                       CallbackFunctions* context) {
  const int id = mixtureOf(information);
  if (id == 0) return false;
  const bool refprop = refpropModeOf(information, context);
  if (id == 2 && !refprop) {
    // This model's own equation is water + ammonia's: the hydrogen pair has
    // only the outside library's.
    KORVELLA_FATAL(context, kFunction, -2,
                   "The pair RORUDIRIZURAZIVA.PARAHYDROGEN|RORUDIRIZURAZIVA.ORTHOHYDROGEN needs the option "
                   "PH2OH2REFPROP.\n");
    information->state = TCMMIS_X_error;
    return false;
  }
  // With TABULATE the table file need not exist yet, since the constructor can write it before
  // loading; otherwise a missing file is reported here, before a model is built.
  bool accept = flag(information, "TABULATE", false, context);
  if (!accept) {
    const std::string path = mixtureTableFile(information, id, refprop, context);
    accept = Gb_FileExists(path.c_str()) != 0;
    if (!accept) {
      if (id == 1)
        KORVELLA_FATAL(context, kFunction, -2, "Failed to open \"%s\".\n\n", path.c_str());
      else
        KORVELLA_FATAL(context, kFunction, -2, "\nThe needed data file (%s) not found!\n\n", path.c_str());
      information->state = TCMMIS_X_error;
      return false;
    }
  }
  information->ncAutodetect = 2;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

HelmholtzMixtureModel::HelmholtzMixtureModel(Korvella_CMediumMixtureInformation* information,
                                             CallbackFunctions* context)
    : WaterAmmoniaModel(information, context) {
  if (!constructionSucceeded()) return;
  // The key is the two medium names joined without their libraries, in component order.
  mixtureId = key == "WATERAMMONIA" ? 1 : key == "PARAHYDROGENORTHOHYDROGEN" ? 2 : -1;
  if (mixtureId < 0)
    KORVELLA_ERROR(context, kFunction, -2, "\nThe mixture with given components is unknown/undefined!\n\n");
  readOptions(context);
  // The caches come before the equation, which is constructed on mixtureCache. A failure here has
  // already been reported and marked.
  if (!createModelCaches(context)) return;
  mixtureCache->state.xi[0] = defaultComposition();
  mixtureCache->state.xi[1] = 1 - defaultComposition();
  if (!refpropMode && mixtureId != 1) {
    // This model's own equation is water + ammonia's.
    KORVELLA_FATAL(context, kFunction, -2, "The hydrogen pair has no equation here without PH2OH2REFPROP.\n");
    markConstructionFailed();
    return;
  }
  // eos owns the equation; mix is the plain pointer through which the base class uses it, so the
  // two must change together.
  eos.reset(new HelmholtzMixtureEquationOfState(key.c_str(), mixtureCache, refpropMode));
  mix = eos.get();
  if (refpropMode && !InitializeRefprop(mixtureId, context)) {
    failRefpropConstruction(context);
    return;
  }
  // This step needs an equation that is ready, and in the library's mode it leaves the component
  // arrays as InitializeRefprop filled them, so it has to follow that call.
  if (!finishConstruction(context)) {
    failRefpropConstruction(context);
    return;
  }
  tableFile = mixtureTableFile(mediumInformation, mixtureId, refpropMode, context);
  // Tabulation precedes loading because the load below has to find the finished file.
  if (tabulateTable && !tabulateWithRefprop(context)) {
    failRefpropConstruction(context);
    return;
  }
  if (!loadTable(tableFile, context)) {
    failRefpropConstruction(context);
    return;
  }
  // Pressure residuals are judged against the pseudo-critical pressure of the
  // default composition.
  const double w[2] = {defaultComposition(), 1 - defaultComposition()};
  // For a pseudo-critical pressure of 2e7 Pa the scale is 2e-3 Pa.
  const double pressureScale = 1e-10 * pc(w, mixtureCache);
  // Despite their endings, the _T options scale the enthalpy or entropy residual and the _D
  // options the pressure residual. newtonFlash divides by these scales and accepts a result when
  // both quotients are at most 1.
  InitializeBroyden(toleranceOption("PH_TOL_T", 1e-7, context), toleranceOption("PH_TOL_D", pressureScale, context),
                    toleranceOption("PS_TOL_T", 1e-9, context), toleranceOption("PS_TOL_D", pressureScale, context));
}

void HelmholtzMixtureModel::readOptions(CallbackFunctions* context) {
  refpropMode = refpropModeOf(mediumInformation, context);
  tabulateTable = flag(mediumInformation, "TABULATE", false, context);
  if (tabulateTable && !refpropMode) {
    KORVELLA_ERROR(context, kFunction, -2, "Mixture-Splines could currently be calculated only with Refprop!.\n\n");
    // Construction goes on without tabulating, and the table must then already exist as a file.
    tabulateTable = false;
  }
  checkTableLimits = flag(mediumInformation, "CHECKVLETABLELIMITS", true, context);
}

double HelmholtzMixtureModel::toleranceOption(const char* name, double fallback, CallbackFunctions* context) {
  const double* value =
      mediumInformation->getDoubleParameter(mediumInformation, KORVELLA_PARAMETER_AT_ONE_COMPONENT, name, 0, context);
  if (!value) return fallback;
  // Only the magnitude counts, so -1e-6 acts as 1e-6. Zero is refused because the residuals are
  // divided by this value.
  if (std::isfinite(*value) && *value != 0) return std::fabs(*value);
  KORVELLA_ERROR(context, kFunction, -2, "%s=%g is no residual scale; %g is used.\n", name, *value, fallback);
  return fallback;
}

bool HelmholtzMixtureModel::inValidRegion_p(double p, VLEFluidMixtureCache* cache) {
  // Without a loaded table there are no levels to compare with, so every pressure passes.
  if (!hasTables() || !checkTableLimits) return true;
  const double pMax = pressureLevels[nPressureLevels - 1], pMin = pressureLevels[0];
  if (p > pMax) {
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzMixtureModel::computeSaturationProperties_pxi",
                   cache->mediumPointerID, "Pressure p=%g Pa is above maximum pressure pmax=%g Pa.\n", p, pMax);
    return false;
  }
  if (p < pMin) {
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzMixtureModel::computeSaturationProperties_pxi",
                   cache->mediumPointerID, "Pressure p=%g Pa is below minimum pressure pmin=%g Pa.\n", p, pMin);
    return false;
  }
  return true;
}

void HelmholtzMixtureModel::inversionPressureRange(VLEFluidMixtureCache*, double* low, double* high) {
  // The condition matches inValidRegion_p, so an inversion does not try pressures that the test
  // would refuse. The caller's range can only shrink; if it lies wholly outside the levels, low
  // ends above high.
  if (!hasTables() || !checkTableLimits) return;
  *low = std::max(*low, pressureLevels[0]);
  *high = std::min(*high, pressureLevels[nPressureLevels - 1]);
}

// The mixture's range runs down to its lower component's limit, where the
// first component's triple point (water's) cut liquids rich in ammonia off.
void HelmholtzMixtureModel::inversionTemperatureRange(const double* xi, VLEFluidMixtureCache* cache,
                                                      double* low, double* high) {
  // A cache of one component ignores xi and uses the composition stored in it.
  const double* w = xi && cache->nc > 1 ? xi : cache->state.xi;
  const double lo = Tmin(w), hi = Tmax(w);
  // Tmin and Tmax are NaN when the library gives no limits; both comparisons then fail and the
  // caller's range stays.
  if (lo > 0 && hi > lo) *low = lo, *high = hi;
}

// Picks the Newton start for Trho from the target's side of the band: y is the enthalpy or
// entropy, yb and yd its values on the bubble and dew lines. T0 and d0 come from the previous
// state, and zeros ask for a fresh start. False means that y lies strictly between the lines,
// which Trho reports as a two-phase state.
bool HelmholtzMixtureModel::flashStart(double p, double y, const double* xi, double Tb, double Td, double db,
                                       double dd, double yb, double yd, double Tcct, double pcct, double T0, double d0,
                                       double* T, double* d) {
  const double lo = Tmin(xi), hi = Tmax(xi);
  // Well above the critical pressure the lines say nothing about the phase. The old temperature
  // and density are kept only as a pair, as one of them beside a default would describe no real
  // state.
  if (p >= 1.5 * pcct) {
    const bool keep = T0 > lo && d0 > 1e-5;
    const double w[2] = {xi[0], 1 - xi[0]};
    *T = keep ? T0 : 1.03 * Tcct;
    *d = keep ? d0 : mix->rhoc(w);
    return true;
  }
  // From the critical pressure up, the saturation step copies the critical state into both line
  // records, so yb equals yd and one of the two branches below takes the target. A fresh liquid
  // start with a maximum density of 1000 and a bubble density of 800 kg/m3 is 900 kg/m3, 3 K below
  // the bubble line.
  if (y <= yb) {
    *T = T0 > lo && T0 < hi ? T0 : Tb - 3;
    *d = d0 > db ? d0 : 0.5 * (dmax(xi) + db);
    return true;
  }
  // A fresh vapour start is 10 K above the dew line at nine tenths of its density, for instance
  // 4.5 for 5 kg/m3. An old density is used only if it is thinner than the dew vapour.
  if (y >= yd) {
    *T = T0 > Td && T0 < hi ? T0 : Td + 10;
    *d = d0 > 1e-5 && d0 < dd ? d0 : 0.9 * dd;
    return true;
  }
  return false;
}

bool HelmholtzMixtureModel::onePhaseDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi,
                                            double* d, VLEFluidMixtureCache* cache) {
  return liquid ? mix->rhoBubble(e, T, p, xi, liquidDensityBound(xi), d, cache)
                : mix->rhoDew(e, T, p, xi, 0.01, d, cache);
}

// The iterates' temperatures and compositions move away from the cache's
// saturation state, so its records are widened by the pure fluids' saturated
// densities at p to bracket every phase the iteration meets.
bool HelmholtzMixtureModel::iterationDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi,
                                             double* d, VLEFluidMixtureCache* cache) {
  double liquids[2], vapours[2];
  mix->pureSaturatedDensities(p, liquids, vapours, cache);
  double lower, upper;
  if (liquid) {
    // Pure liquids of 990 and 600 kg/m3 give a lower bound of 420. The cached bubble density can
    // only lower it, just as the dew density below can only raise the vapour's upper bound.
    lower = 0.7 * std::min(liquids[0], liquids[1]);
    if (cache && usable(cache->state_l_bubble.d)) lower = std::min(lower, cache->state_l_bubble.d);
    upper = liquidDensityBound(xi);
  } else {
    lower = 0.01;
    upper = 1.2 * std::max(vapours[0], vapours[1]);
    if (cache && usable(cache->state_v_dew.d)) upper = std::max(upper, cache->state_v_dew.d);
  }
  // The incoming d is the last iterate's root. One outside the bracket, or NaN, is replaced by the
  // middle: 420 to 1000 kg/m3 starts at 710.
  const double start = *d >= lower && *d <= upper ? *d : 0.5 * (lower + upper);
  return mix->solveBranch(liquid, e, T, p, xi, lower, upper, start, liquid ? 1e-9 : 1e-12, d, 1e-10);
}

// Unlike iterationDensity, this and rhov need a non-null cache, because they work on its
// evaluation record.
bool HelmholtzMixtureModel::rhol(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache) {
  return mix->rhoBubble(*mixtureCacheOf(cache)->eos, T, p, xi, liquidDensityBound(xi), d, cache);
}

bool HelmholtzMixtureModel::rhov(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache) {
  return mix->rhoDew(*mixtureCacheOf(cache)->eos, T, p, xi, 0.01, d, cache);
}

}  // namespace Korvella::HelmholtzMixture
