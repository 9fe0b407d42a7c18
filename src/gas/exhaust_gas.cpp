// The exhaust-gas shortcut of the XTR family: the composition of the exhaust
// of a fuel gas burnt with humid intake air at an air ratio, written into the
// parsed medium name as its composition.
//
// This runs while the C model map holds its lock and is filing the model
// being built, so it must neither make gas objects nor look models up (both
// would take lock_gas after lock_modelmap and re-enter the map). The humid
// intake air and the dew point are computed on a private model of the same
// four components, built and released here and never filed.
#include <cmath>
#include <cstdio>
#include <memory>

#include "foundation/message.h"
#include "gas/gas_mixture_model.h"
#include "gas/xtr_data.h"

namespace {

const char* const kFunction = "GM_GasMixtureModel_ExhaustGasModel_thisModelMightBeApplicable";
const char* const kComponents =
    "korvellaxtr.water|korvellaxtr.nitrogen|korvellaxtr.oxygen|korvellaxtr.carbon_dioxide";

enum Species : int { WATER, NITROGEN, OXYGEN, CARBON_DIOXIDE, SPECIES };
const char* const kDataSetNames[SPECIES] = {"WATER", "NITROGEN", "OXYGEN", "CARBON_DIOXIDE"};
const char* const kDisplayNames[SPECIES] = {"Water", "Nitrogen", "Oxygen", "Carbon Dioxide"};
// Dry intake air, mole fractions.
constexpr double kDryAir[SPECIES] = {0.0, 0.786, 0.21, 0.004};

struct Parameters {
  double lambda, T, p, phi, n, m, xCO, xH2, xCH4, xO2, xCnHm;
  bool showInfo;
};

struct ModelDeleter {
  void operator()(GM_GasMixtureModel* m) const { GM_GasMixtureModel_destroy(m); }
};
struct InformationDeleter {
  void operator()(Korvella_CMediumMixtureInformation* info) const { info->destroy(info); }
};
using PrivateModel = std::unique_ptr<GM_GasMixtureModel, ModelDeleter>;

// A numeric parameter or its default; false with a message when it is
// written with another type or is not finite.
bool numberParameter(Korvella_CMediumInformation* c, const char* name, double fallback, double* value,
                     CallbackFunctions* context) {
  *value = fallback;
  void* found = nullptr;
  Korvella_CMap* map = c->parsedParameters;
  const Korvella_CListAndMapError error = map ? map->get(map, name, TCDT_double, &found) : TCLAME_ItemNotFound;
  if (error == TCLAME_ItemNotFound) return true;
  if (error != TCLAME_NoError || !found || !std::isfinite(*static_cast<double*>(found))) {
    KORVELLA_ERROR(context, kFunction, -2, "%s must be a finite number!\n", name);
    return false;
  }
  *value = *static_cast<double*>(found);
  return true;
}

bool readParameters(Korvella_CMediumInformation* c, Parameters* q, CallbackFunctions* context) {
  struct Entry {
    const char* name;
    double fallback;
    double* value;
  };
  const Entry entries[] = {{"LAMBDA", 1.0, &q->lambda}, {"T_INTAKE", 298.15, &q->T}, {"P_INTAKE", 101300.0, &q->p},
                           {"PHI_INTAKE", 0.0, &q->phi}, {"N", 8.0, &q->n},          {"M", 14.5, &q->m},
                           {"X_CO", 0.0, &q->xCO},       {"X_H2", 0.0, &q->xH2},     {"X_CH4", 0.0, &q->xCH4},
                           {"X_O2", 0.0, &q->xO2},       {"X_CNHM", 1.0, &q->xCnHm}};
  for (const Entry& e : entries)
    if (!numberParameter(c, e.name, e.fallback, e.value, context)) return false;
  q->showInfo = c->getBooleanParameterValue(c, "SHOWINFO", 0) != 0;
  return true;
}

bool refuse(CallbackFunctions* context, const char* text) {
  KORVELLA_ERROR(context, kFunction, -2, "%s", text);
  return false;
}

bool parametersAccepted(const Parameters& q, CallbackFunctions* context) {
  if (q.lambda < 1.0) return refuse(context, "KorvellaXTR.ExhaustGas does not support lambda < 1!\n");
  if (q.T < 0.0) return refuse(context, "T_intake is below 0 K!\n");
  if (q.p < 0.0) return refuse(context, "p_intake is below 0 Pa!\n");
  if (q.phi < 0.0) return refuse(context, "phi_intake is below 0%!\n");
  if (q.phi > 100.0) return refuse(context, "phi_intake is above 100%!\n");
  // Negative atoms or fuel amounts would give negative exhaust amounts, and a
  // zero sum nothing to normalise.
  const struct {
    const char* name;
    double value;
  } counts[] = {{"N", q.n}, {"M", q.m}, {"X_CO", q.xCO}, {"X_H2", q.xH2}, {"X_CH4", q.xCH4}, {"X_O2", q.xO2},
                {"X_CNHM", q.xCnHm}};
  for (const auto& count : counts) {
    if (count.value < 0.0) {
      KORVELLA_ERROR(context, kFunction, -2, "%s is below 0!\n", count.name);
      return false;
    }
  }
  if (!(q.xCO + q.xH2 + q.xCH4 + q.xO2 + q.xCnHm > 0.0)) return refuse(context, "The fuel amounts add up to 0!\n");
  if (q.phi > 0.0 && !(q.p > 0.0)) return refuse(context, "p_intake must be above 0 Pa for humid intake air!\n");
  return true;
}

// The four-component XTR medium without the shortcut, water condensing,
// built for this test alone.
PrivateModel privateModel(CallbackFunctions* context) {
  std::unique_ptr<Korvella_CMediumMixtureInformation, InformationDeleter> info(
      Korvella_CMediumMixtureInformation_construct(kComponents, context));
  if (!info || !info->processParameters(info.get(), context)) return nullptr;
  info->condensingIndex = 0;
  return PrivateModel(GasModelFactory_construct(info.get(), nullptr, 0, context));
}

// The first nc-2 dry-gas mass fractions (nitrogen, oxygen) of mole fractions y.
void dryGasFractions(const double* y, const double* M, double* xidg) {
  double dry = 0.0;
  for (int i = NITROGEN; i < SPECIES; ++i) dry += y[i] * M[i];
  xidg[0] = y[NITROGEN] * M[NITROGEN] / dry;
  xidg[1] = y[OXYGEN] * M[OXYGEN] / dry;
}

// Mole fractions of the intake air: dry, or humid at (p, T, phi).
bool intakeAir(const Parameters& q, const double* M, double* y, CallbackFunctions* context) {
  for (int i = 0; i < SPECIES; ++i) y[i] = kDryAir[i];
  if (q.phi == 0.0) return true;
  PrivateModel model = privateModel(context);
  if (!model) return refuse(context, "The humid intake air could not be computed.\n");
  GM_GasMixtureModel* m = model.get();
  GasCache* c = m->byNameCache;
  double xidg[2];
  dryGasFractions(kDryAir, M, xidg);
  if (!m->operations.setState_pTphixidg(xidg, c, m, q.p, q.T, q.phi))
    return refuse(context, "The humid intake air could not be computed.\n");
  // Vapour at or above the intake pressure leaves no room for air: the
  // humidity ratio would be held at its bound and the "air" would be water.
  const double vapourPressure = q.phi / 100.0 * c->pSat;
  if (!(vapourPressure < q.p)) {
    KORVELLA_ERROR(context, kFunction, -2,
                   "phi_intake=%g%% at T_intake=%g K is a vapour pressure of %g Pa, not below p_intake=%g Pa: "
                   "no humid air has it!\n",
                   q.phi, c->T, vapourPressure, q.p);
    return false;
  }
  for (int i = 0; i < SPECIES; ++i) y[i] = c->y[i];
  return true;
}

void showInfo(const Parameters& q, const double* M, const double* y, const double* xi, CallbackFunctions* context) {
  char lines[512];
  int at = std::snprintf(lines, sizeof lines, "\nThe exhaust gas is composed of:\n");
  for (int i = 0; i < SPECIES; ++i)
    at += std::snprintf(lines + at, sizeof lines - static_cast<size_t>(at),
                        "%6.3f%% by mole, or %6.3f%% by mass of %s\n", 100.0 * y[i], 100.0 * xi[i], kDisplayNames[i]);
  if (!(xi[WATER] > 0.0)) {
    KORVELLA_LOG(context, kFunction, -2, "%s\nThere is no water in the exhaust gas\n", lines);
    return;
  }
  PrivateModel model = privateModel(context);
  GM_GasMixtureModel* m = model.get();
  double xidg[2];
  dryGasFractions(y, M, xidg);
  const double humRatio = xi[WATER] / (1.0 - xi[WATER]);
  if (!m || !m->operations.setState_phumRatiophixidg(xidg, m->byNameCache, m, q.p, humRatio, 100.0)) {
    KORVELLA_LOG(context, kFunction, -2, "%s\nThe dew point at %g bar could not be found.\n", lines, q.p / 1e5);
    return;
  }
  const double Tdew = m->byNameCache->T;
  KORVELLA_LOG(context, kFunction, -2,
               "%s\nThe dew point at %g bar is at %g degC or %g K\nSince condensation is not possible using this "
               "interface, you should not calculate properties below the dew point.\n",
               lines, q.p / 1e5, Tdew - 273.15, Tdew);
}

}  // namespace

int GM_GasMixtureModel_ExhaustGasModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                                                  CallbackFunctions* context) {
  if (!info || Korvella_CMediumMixtureInformation_componentCount(info) != 1) return 0;
  Korvella_CMediumInformation* component = info->get(info, 0);
  Parameters q{};
  if (!readParameters(component, &q, context) || !parametersAccepted(q, context)) return 0;

  double M[SPECIES];
  for (int i = 0; i < SPECIES; ++i) {
    const int index = XTR_getMediumIndex(kDataSetNames[i]);
    if (index < 0) return 0;
    M[i] = XTR_mediumData[index].molarMass;
  }
  double air[SPECIES];
  if (!intakeAir(q, M, air, context)) return 0;

  const double sum = q.xCO + q.xH2 + q.xCH4 + q.xO2 + q.xCnHm;
  const double cCO = q.xCO / sum, cH2 = q.xH2 / sum, cCH4 = q.xCH4 / sum, cO2 = q.xO2 / sum;
  const double cCnHm = q.xCnHm / sum;
  // Per mole of fuel gas.
  const double oxygenDemand = (q.m / 4.0 + q.n) * cCnHm + cCO / 2.0 + cH2 / 2.0 + 2.0 * cCH4 - cO2;
  if (!(oxygenDemand > 0.0)) {
    KORVELLA_ERROR(context, kFunction, -2, "The fuel needs no oxygen (oxygen demand %g mol per mol of fuel)!\n",
                   oxygenDemand);
    return 0;
  }
  const double airAmount = q.lambda * oxygenDemand / air[OXYGEN];
  double amount[SPECIES];
  amount[WATER] = q.m / 2.0 * cCnHm + 2.0 * cCH4 + cH2 + airAmount * air[WATER];
  amount[NITROGEN] = airAmount * air[NITROGEN];
  // At lambda 1 the oxygen is used up; keep rounding from leaving -1e-16.
  amount[OXYGEN] = std::fmax(airAmount * air[OXYGEN] - oxygenDemand, 0.0);
  amount[CARBON_DIOXIDE] = cCO + cCH4 + q.n * cCnHm + airAmount * air[CARBON_DIOXIDE];

  double moles = 0.0;
  double mass = 0.0;
  for (int i = 0; i < SPECIES; ++i) {
    moles += amount[i];
    mass += amount[i] * M[i];
  }
  double y[SPECIES];
  double xi[SPECIES];
  for (int i = 0; i < SPECIES; ++i) {
    y[i] = amount[i] / moles;
    xi[i] = amount[i] * M[i] / mass;
  }
  info->setNameComposition(info, xi, SPECIES, TCVT_MassFraction, 0);
  if (q.showInfo) showInfo(q, M, y, xi, context);
  return 1;
}
