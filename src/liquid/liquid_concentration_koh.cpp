// Aqueous potassium hydroxide (row 6 of LCD), the electrolyte of alkaline
// electrolysers: liquid-water fits over the reduced temperature T/647.096 K
// combined with published solution correlations, mass fractions 0 to 0.5,
// 273.15 K to 393.15 K.
#include <cmath>
#include <cstring>

#include "liquid/liquid_concentration_database.h"
#include "liquid/liquid_kinds.h"
#include "numerics/correlations.h"

namespace {

constexpr double kTcWater = 647.096;
// Also the zero point of theta in the solution correlations, so it is more than a limit. Moving it
// would shift heat capacity, enthalpy, conductivity and viscosity, and the entropy would no longer
// match, since 273.15 is already multiplied into its constants.
constexpr double kTmin = 273.15;
constexpr double kTmax = 393.15;
constexpr double kMaxFraction = 0.5;

const double LM_WaterXTR_Coefficients_cp[6] = {5212.12571211168,  -7153.41070817495, 9638.56499493806,
                                               -5244.22900333581, -417.424103834005, -1.02689536352109};
const double LM_WaterXTR_Coefficients_rho[6] = {13950.6724918188, 10270.0519534772, -4283.14764346799,
                                                6680.01808971307, 28276.7460116534, -2.0830536476177};
// Fitted to the logarithm of a viscosity, whereas the eta_v set below is added as it stands. The
// two go through different polynomial functions and cannot be swapped.
const double LM_WaterXTR_Coefficients_eta_l[6] = {54.4748528496237,  -406.124305337608, 1093.03736933696,
                                                  -1513.03408533651, 1060.24477147494,  -299.161801044251};
const double LM_WaterXTR_Coefficients_eta_v[6] = {-1.16332080902476e-05, 3.58329228619644e-05,
                                                  -3.58424327358476e-06, 2.04784752586588e-07,
                                                  2.56770706644201e-06,  0};

// Water's h and s at 298.15 K, which fix the integration constants.
constexpr double kWaterEnthalpy298 = -2441676.175;
constexpr double kWaterEntropy298 = -8189.422019117894 + 1598.8895952485952;

// Evaluates the integral at 298.15 K with constant 0 and takes the difference to the reference, so
// that waterEnthalpy(298.15) returns kWaterEnthalpy298. The entropy constant works the same way.
double waterEnthalpyConstant() {
  return kWaterEnthalpy298 -
         Korvella_Math_Equation_relativePolynomialXTR_int_6(LM_WaterXTR_Coefficients_cp, 298.15, kTcWater, 0);
}
double waterEntropyConstant() {
  return kWaterEntropy298 - Korvella_Math_Equation_relativePolynomialXTR_intDivX_6(LM_WaterXTR_Coefficients_cp,
                                                                                   298.15, kTcWater, 0);
}

double waterHeatCapacity(double T) {
  return Korvella_Math_Equation_relativePolynomialXTR_6(LM_WaterXTR_Coefficients_cp, T, kTcWater);
}
double waterEnthalpy(double T) {
  // Computed on the first call and then kept; the language makes this initialisation safe when
  // several threads arrive at once.
  static const double C = waterEnthalpyConstant();
  return Korvella_Math_Equation_relativePolynomialXTR_int_6(LM_WaterXTR_Coefficients_cp, T, kTcWater, C);
}
double waterEntropy(double T) {
  static const double C = waterEntropyConstant();
  return Korvella_Math_Equation_relativePolynomialXTR_intDivX_6(LM_WaterXTR_Coefficients_cp, T, kTcWater, C);
}
double waterViscosity(double T) {
  return std::exp(Korvella_Math_Equation_relativePolynomial_6(LM_WaterXTR_Coefficients_eta_l, T, kTcWater)) +
         Korvella_Math_Equation_relativePolynomialXTR_6(LM_WaterXTR_Coefficients_eta_v, T, kTcWater);
}

// a(w) of the solute's heat capacity.
double solute(double w) { return std::sqrt(w) * (0.622798746862816 * std::sqrt(w) + 5.80072237071167); }

double fractionOf(LiquidConcentrationCache* cache) { return cache->base.xi[0]; }

}  // namespace

int LM_LCMM_KOH_test(Korvella_CMediumMixtureInformation* info, size_t* suffixStart) {
  Korvella_CMediumInformation* component = info->get(info, 0);
  // The library must match exactly, the medium only in its first 18 characters, so text may follow
  // the name. A mismatch returns before info or suffixStart is changed.
  if (std::strcmp(component->library, "KORVELLA") != 0 ||
      std::strncmp(component->medium, "POTASSIUMHYDROXIDE", 18) != 0)
    return 0;
  // Records the row, 6, under which this family's operations are registered.
  info->customModelInfo->setDouble(info->customModelInfo, kKeyLiquidConcentrationMixtureModel, 6);
  info->ncAutodetect = 2;
  *suffixStart = 18;
  return 1;
}

int LM_LCMM_KOH_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* /*context*/,
                          LiquidConcentrationModel* model) {
  // The family has no record; the key it would read is never written.
  model->recordIndex = static_cast<int>(
      info->customModelInfo->getDouble(info->customModelInfo, kKeyIIRSWFMixtureIndex, -1));
  // Nothing is allocated for this family, so a model of it leaves no extension to release.
  return 1;
}

void LM_LCMM_KOH_enthalpy(LiquidConcentrationCache* cache, LiquidConcentrationModel* /*model*/, double T,
                          double* h, double* cp) {
  // The solute polynomials are written in theta, the water fits in T, so both forms of the
  // temperature are needed here.
  const double w = fractionOf(cache);
  const double theta = T - kTmin;
  // The square root in solute requires w >= 0; a negative fraction would give NaN. For w = 0.25, a
  // = 0.1557 + 2.9004 = 3.0561. At 273.15 K the solute bracket of cp is then 3.0561 - 3.6045 =
  // -0.5484, and times 1000 * 0.25 it adds about -137 to three quarters of water's heat capacity.
  // The enthalpy bracket is the integral of the cp bracket over theta at constant w, so a
  // coefficient changed in one must change in the other, and in the entropy.
  const double a = solute(w);
  *cp = (1 - w) * waterHeatCapacity(T) +
        1000 * w *
            (a - 3.60446938447884 + 0.0321145808660874 * theta - 0.000131219250337848 * theta * theta -
             0.047591716648864 * w * theta);
  *h = (1 - w) * waterEnthalpy(T) +
       1000 * w *
           (a * theta - 3.60446938447884 * theta + 0.0321145808660874 * theta * theta / 2 -
            0.000131219250337848 * theta * theta * theta / 3 - 0.047591716648864 * w * theta * theta / 2);
}

int LM_LCMM_KOH_evaluate(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                         LiquidConcentrationPoint* p) {
  const double w = fractionOf(cache);
  // Enthalpy and heat capacity come from the function above, so the two ways of asking for them
  // cannot disagree.
  LM_LCMM_KOH_enthalpy(cache, model, Tc, &p->h, &p->cp);
  // The entropy bracket integrates the solute's cp/T, with theta replaced by T - 273.15 and sorted
  // by powers of T. Hence 18.5625 = 0.0321146 * 273.15 + 0.000131219 * 273.15 * 273.15, 12.9997 =
  // 0.0475917 * 273.15 and 0.0716851 = 2 * 0.000131219 * 273.15. The logarithm requires Tc in
  // kelvin.
  const double a = solute(w);
  p->s = (1 - w) * waterEntropy(Tc) +
         1000 * w *
             ((a - 3.60446938447884 - 18.562487081037045 + 12.999677402637202 * w) * std::log(Tc) +
              (0.0321145808660874 + 0.07168507645956636 - 0.047591716648864 * w) * Tc -
              0.000131219250337848 * Tc * Tc / 2);
  // The solution's density is water's times a factor that depends on w only: 1 for pure water,
  // about 1.54 at w = 0.5. Being independent of temperature, it multiplies both density
  // derivatives unchanged.
  const double factor = std::exp(0.86 * w);
  p->d = Korvella_Math_Equation_relativePolynomialXTR_6(LM_WaterXTR_Coefficients_rho, Tc, kTcWater) * factor;
  p->drhodT = Korvella_Math_Equation_relativePolynomialXTR_der1_6(LM_WaterXTR_Coefficients_rho, Tc, kTcWater) *
              factor;
  p->d2rhodT2 =
      Korvella_Math_Equation_relativePolynomialXTR_der2_6(LM_WaterXTR_Coefficients_rho, Tc, kTcWater) * factor;
  return 1;
}

int LM_LCMM_KOH_transport(LiquidConcentrationCache* cache, LiquidConcentrationModel* /*model*/, double Tc,
                          bool /*inside*/) {
  const double w = fractionOf(cache);
  // At w = 0 both correlations reduce to their water part. At theta = 0 and w = 0.5 the
  // conductivity is 0.5545 * 0.936, and the viscosity is water's times 10 to the power 0.792,
  // about 6.2 times as high.
  const double theta = Tc - kTmin;
  cache->base.lambda = (0.5545 + 0.00246 * theta - 1.184e-5 * theta * theta) * (1 - 0.128 * w);
  cache->base.eta = waterViscosity(Tc) *
                    std::pow(10.0, w * (1.58422062582506 - 0.00232635280193533 * theta +
                                        2.30282775752708e-6 * theta * theta));
  return 1;
}

// The limits are the same for every fraction, so neither cache nor model is read.
int LM_LCMM_KOH_limits(LiquidConcentrationCache* /*cache*/, LiquidConcentrationModel* /*model*/, double* Tmin,
                       double* Tmax) {
  *Tmin = kTmin;
  *Tmax = kTmax;
  return 1;
}

// Tests the caller's xi[0] unless xi is null or the cache holds a single fraction, in which case
// the cached one is used. The lower bound 0 also keeps the square root in solute defined.
int LM_LCMM_KOH_bounds(LiquidConcentrationCache* cache, LiquidConcentrationModel* /*model*/, const double* xi,
                       double* tested, double* cmin, double* cmax, bool* /*store*/) {
  *tested = cache->base.nXi == 1 || !xi ? cache->base.xi[0] : xi[0];
  *cmin = 0;
  *cmax = kMaxFraction;
  return 1;
}

LiquidInfoStruct* LM_LCMM_KOH_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* /*model*/) {
  // A null destination is returned as it is.
  if (!destination) return destination;
  LiquidInfoStruct_clear(destination);
  LiquidInfoStruct_setText(destination->name, sizeof destination->name, "PotassiumHydroxide");
  LiquidInfoStruct_setText(destination->displayName, sizeof destination->displayName, "KOH");
  LiquidInfoStruct_setText(destination->library, sizeof destination->library, "Korvella");
  const char* literature =
      "Density and viscosity: correlations of a 2023 critical analysis of published data on aqueous "
      "potassium hydroxide. Heat capacity: refit of the data of a 2009 heat-capacity model of the "
      "solution. Thermal conductivity: correlation of a 2019 review of electrolyte properties.";
  // The same text serves as literature and as source.
  LiquidInfoStruct_setText(destination->literature, sizeof destination->literature, literature);
  LiquidInfoStruct_setText(destination->source, sizeof destination->source, literature);
  LiquidInfoStruct_setText(destination->description, sizeof destination->description,
                           "Aqueous potassium hydroxide, the electrolyte of alkaline electrolysers, for mass "
                           "fractions 0 to 0.5 between 273.15 K and 393.15 K. Liquid water from fits over "
                           "the reduced temperature; density and viscosity of the solution from a 2023 "
                           "critical data analysis, heat capacity refitted from a 2009 model, thermal "
                           "conductivity from a 2019 review.");
  destination->T_min = kTmin;
  destination->T_max = kTmax;
  destination->xi_min = 0;
  destination->xi_max = kMaxFraction;
  return destination;
}

int LM_LCMM_KOH_getConcentrationLimits(int /*index*/, double* minMass, double* maxMass, double* minVolume,
                                       double* maxVolume) {
  *minMass = 0;
  *maxMass = kMaxFraction;
  *minVolume = *maxVolume = -1;
  // Only mass fractions have limits here; both volume limits are set to -1, which is no possible
  // fraction.
  return 1;
}
