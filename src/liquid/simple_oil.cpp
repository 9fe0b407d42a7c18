// A parametric lubricating oil: density from a power law towards a limit
// temperature, heat capacity from the petroleum-oil correlation, viscosity
// through two or three points in a transformed scale, conductivity linear.
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "liquid/liquid_kinds.h"

namespace {

// Builds and evaluates a lubricating oil whose parameters sit in one flat row of doubles, the
// first coefficient row of the model. Construction fills that row in layers: a default preset,
// then a named preset, then single options, with later layers overwriting earlier ones. The
// viscosity entries are then replaced in place by their transformed values, so they mean dynamic
// viscosities before that step and something else after it. The evaluation functions read the row
// without checking it again and rely on the refusals made during construction.
constexpr const char* kConstruct = "PLM_SimpleOil_construct";
constexpr double kCelsius = 273.15;
// The oil's range starts here and ends at the density limit temperature.
constexpr double kMinimalTemperature = 220;
// BTU/(lb °F) in J/(kg K).
constexpr double kBtuPerLbF = 1055.056 * 2.2046 * 1.8;
// Equals kBtuPerLbF to within rounding, so entropy and heat capacity use one conversion; change
// both together.
constexpr double kEntropyFactor = 4186.7576236800005;

// Places of the parameters in the record's coefficient area.
enum Parameter : int {
  RHO_MAN, T_C, T_MAN, RHO_EXP, SG, CP_SLOPE,
  ETA_T0, ETA_T1, ETA_T2, ETA0, ETA1, ETA2, ETA_EXP,
  LAMBDA_T0, LAMBDA_0, LAMBDA_T1, LAMBDA_1,
  PARAMETER_COUNT
};
static_assert(PARAMETER_COUNT <= KORVELLA_LIQUID_COEFFICIENT_LENGTH);

double* parameters(PureLiquidModel* model) { return model->coefficients[0]; }

// Falls from 1 at T_MAN to 0 at T_C and is negative above it.
double tau(const double* p, double T) { return (p[T_C] - T) / (p[T_C] - p[T_MAN]); }

// The floor of 1e-20 keeps the base positive above T_C, where a negative base with a fractional
// exponent would give NaN. At T_MAN the base is 1 and the result is RHO_MAN.
double density(const double* p, double T) {
  return p[RHO_MAN] * std::pow(std::fmax(1e-20, tau(p, T)), p[RHO_EXP]);
}

struct Preset {
  const char* name;
  double rhoMan, TC, TMan, exponent, sg, slope;
  double T0, T1, T2;
  double nu0, nu1, nu2;  // kinematic, m2/s, at T0..T2; nu2 0: no third point
  double etaExponent;
  double TLambda0, lambda0, TLambda1, lambda1;
};

constexpr Preset kDefault = {"",     994,     760,     288.15, 0.29, 0.89,   0.00045, 313.15, 373.15,
                             0,      4.332e-5, 9.23e-6, 0,      0,    313.15, 0.161,   373.15, 0.16};
constexpr Preset kPresets[] = {
    {"ETHANOL", 1036, 960, 288.15, 0.55, 1.133, 0.000194, 243.15, 313.15, 373.15, 0.01238, 6.8e-5,
     1.42e-5, -1.509, 293.15, 0.17323, 393.15, 0.16863},
    // The viscosities of this preset are kinematic values in mm2/s; they are
    // used with the exponential form, which gives a real viscosity over the
    // whole range.
    {"CO2", 991, 960, 288.15, 0.341, 0.89, 0.00045, 313.15, 373.15, 0, 65e-6, 13.52e-6, 0, 0, 313.15,
     0.161, 373.15, 0.16},
};

void applyPreset(double* p, const Preset& preset) {
  p[RHO_MAN] = preset.rhoMan;
  p[T_C] = preset.TC;
  p[T_MAN] = preset.TMan;
  p[RHO_EXP] = preset.exponent;
  p[SG] = preset.sg;
  p[CP_SLOPE] = preset.slope;
  p[ETA_T0] = preset.T0;
  p[ETA_T1] = preset.T1;
  p[ETA_T2] = preset.T2;
  p[ETA0] = density(p, preset.T0) * preset.nu0;
  p[ETA1] = density(p, preset.T1) * preset.nu1;
  p[ETA2] = preset.nu2 != 0 ? density(p, preset.T2) * preset.nu2 : 0;
  p[ETA_EXP] = preset.etaExponent;
  p[LAMBDA_T0] = preset.TLambda0;
  p[LAMBDA_0] = preset.lambda0;
  p[LAMBDA_T1] = preset.TLambda1;
  p[LAMBDA_1] = preset.lambda1;
}

// Medium-name options in the order they are read; the parser upper-cases
// unquoted names, so they are looked up upper-cased.
enum class Unit { plain, celsius, kinematic, dynamic };
struct Option {
  const char* name;
  Parameter parameter;
  Unit unit;
  Parameter temperature;  // of a viscosity value
};
// Density parameters and viscosity temperatures stand before the kinematic values, because their
// conversion uses the row as it is at that moment. The dynamic values follow, so they win when
// both forms of a point are given.
constexpr Option kOptions[] = {
    {"PLM_SIMPLEOIL_RHO_T_C", T_C, Unit::celsius, T_C},
    {"RHO_MAN", RHO_MAN, Unit::plain, T_C},
    {"PLM_SIMPLEOIL_RHO_T_MAN", T_MAN, Unit::celsius, T_C},
    {"PLM_SIMPLEOIL_RHO_EXP", RHO_EXP, Unit::plain, T_C},
    {"CP_SG", SG, Unit::plain, T_C},
    {"CP_SLOPE", CP_SLOPE, Unit::plain, T_C},
    {"ETA_T0", ETA_T0, Unit::celsius, T_C},
    {"ETA_T1", ETA_T1, Unit::celsius, T_C},
    {"ETA_T2", ETA_T2, Unit::celsius, T_C},
    {"ETA_NU0", ETA0, Unit::kinematic, ETA_T0},
    {"ETA_NU1", ETA1, Unit::kinematic, ETA_T1},
    {"ETA_NU2", ETA2, Unit::kinematic, ETA_T2},
    {"ETA_ETA0", ETA0, Unit::dynamic, ETA_T0},
    {"ETA_ETA1", ETA1, Unit::dynamic, ETA_T1},
    {"ETA_ETA2", ETA2, Unit::dynamic, ETA_T2},
    {"ETA_EXP", ETA_EXP, Unit::plain, T_C},
};
constexpr Option kConductivityOptions[] = {
    {"LAMBDA_T0", LAMBDA_T0, Unit::celsius, T_C},
    {"LAMBDA_T1", LAMBDA_T1, Unit::celsius, T_C},
    {"LAMBDA_LAMBDA0", LAMBDA_0, Unit::plain, T_C},
    {"LAMBDA_LAMBDA1", LAMBDA_1, Unit::plain, T_C},
};

// An absent option leaves the entry as the presets set it. Celsius values become kelvin, 40 giving
// 313.15; option.temperature matters for kinematic values only.
void readOption(double* p, const Option& option, Korvella_CMediumInformation* component,
                CallbackFunctions* context) {
  const double* value = component->getDoubleParameter(component, option.name, 0, context);
  if (!value) return;
  switch (option.unit) {
    case Unit::plain:
    case Unit::dynamic:
      p[option.parameter] = *value;
      break;
    case Unit::celsius:
      p[option.parameter] = *value + kCelsius;
      break;
    case Unit::kinematic:
      p[option.parameter] = density(p, p[option.temperature]) * *value;
      break;
  }
}

const char* notFinite(const double* p) {
  for (int i = 0; i < PARAMETER_COUNT; ++i)
    if (!std::isfinite(p[i])) return "a parameter is not finite";
  return nullptr;
}

// The checks the density, heat-capacity and viscosity parameters must pass
// before they describe an oil; the message names what is wrong.
const char* refusal(const double* p) {
  if (const char* why = notFinite(p)) return why;
  if (!(p[T_C] > p[T_MAN])) return "the density limit temperature is not above the density reference temperature";
  if (!(p[T_C] > kMinimalTemperature)) return "the density limit temperature is not above 220 K";
  if (!(p[RHO_MAN] > 0)) return "the reference density is not positive";
  if (!(p[SG] > 0)) return "the specific gravity is not positive";
  // Equal temperatures would make a divisor in PLM_SimpleOil_eta zero. The third temperature
  // counts only when there is a third point.
  if (p[ETA_T0] == p[ETA_T1] || (p[ETA2] != 0 && (p[ETA_T2] == p[ETA_T0] || p[ETA_T2] == p[ETA_T1])))
    return "two viscosity points have the same temperature";
  if (!(p[ETA0] > 0) || !(p[ETA1] > 0) || p[ETA2] < 0) return "a viscosity value is not positive";
  return nullptr;
}

// The finite check covers the whole row again, so it also catches viscosities that the transform
// made infinite.
const char* conductivityRefusal(const double* p) {
  if (const char* why = notFinite(p)) return why;
  if (p[LAMBDA_T0] == p[LAMBDA_T1]) return "the two conductivity points have the same temperature";
  return nullptr;
}

// The inverse of the last step of PLM_SimpleOil_eta: exp undoes the logarithm, the power exponent
// undoes the power 1/exponent. Changing one side alone would make the curve miss its given points.
double transformed(double eta, double exponent) {
  return exponent != 0 ? std::pow(eta, 1 / exponent) : std::log(eta);
}

}  // namespace

int PLM_SimpleOil_thisModelMightBeApplicable(Korvella_CMediumInformation* component) {
  if (!component || !component->library || !component->medium) return 0;
  if (std::strcmp(component->library, "KORVELLA") != 0 || std::strcmp(component->medium, "SIMPLEOIL") != 0)
    return 0;
  component->customModelInfo->setDouble(component->customModelInfo, kKeyPureLiquidModelIdentifier,
                                        PLM_ID_SIMPLEOIL);
  return 1;
}

PureLiquidModel* PLM_SimpleOil_construct(Korvella_CMediumInformation* component,
                                         CallbackFunctions* context) {
  if (!component) return nullptr;
  PureLiquidModel* model = PureLiquidModel_baseConstructor();
  if (!model) return nullptr;
  model->identifier = PLM_ID_SIMPLEOIL;
  model->name = "SimpleOil";
  model->rho = PLM_SimpleOil_rho;
  model->cp = PLM_SimpleOil_cp;
  model->h = PLM_SimpleOil_h;
  model->s = PLM_SimpleOil_s;
  model->eta = PLM_SimpleOil_eta;
  model->lambda = PLM_SimpleOil_lambda;
  model->beta = PLM_SimpleOil_beta;
  model->drhodT = PLM_SimpleOil_drhodT;
  model->d2rhodT2 = PLM_SimpleOil_d2rhodT2;

  double* p = parameters(model);
  applyPreset(p, kDefault);
  // A CONFIG text that matches no preset leaves kDefault in place.
  if (const char* config = component->getStringParameter(component, "CONFIG", 0, context)) {
    for (const Preset& preset : kPresets)
      if (std::strcmp(config, preset.name) == 0) applyPreset(p, preset);
  }
  for (const Option& option : kOptions) readOption(p, option, component, context);
  if (const char* why = refusal(p)) {
    KORVELLA_FATAL(context, kConstruct, -2, "The simple oil cannot be built: %s.\n", why);
    PureLiquidModel_release(model);
    return nullptr;
  }
  p[ETA0] = transformed(p[ETA0], p[ETA_EXP]);
  p[ETA1] = transformed(p[ETA1], p[ETA_EXP]);
  // A missing third point must skip the transform: log(0) is minus infinity, and the later finite
  // check would refuse the oil.
  if (p[ETA2] != 0) p[ETA2] = transformed(p[ETA2], p[ETA_EXP]);
  for (const Option& option : kConductivityOptions) readOption(p, option, component, context);
  if (const char* why = conductivityRefusal(p)) {
    KORVELLA_FATAL(context, kConstruct, -2, "The simple oil cannot be built: %s.\n", why);
    PureLiquidModel_release(model);
    return nullptr;
  }
  model->T_min = kMinimalTemperature;
  model->T_max = p[T_C];
  return model;
}

double PLM_SimpleOil_rho(PureLiquidModel* model, double T) { return density(parameters(model), T); }

// The closed derivative of density(). At 288.15 K the default oil gives -994 * 0.29 / 471.85,
// about -0.611 kg/(m3 K).
double PLM_SimpleOil_drhodT(PureLiquidModel* model, double T) {
  const double* p = parameters(model);
  // From the limit temperature upwards the power below, whose exponent is negative for RHO_EXP
  // under 1, would be infinite or NaN.
  if (p[T_C] - T <= 1e-20) return 0;
  return -p[RHO_MAN] * p[RHO_EXP] * std::pow(tau(p, T), p[RHO_EXP] - 1) / (p[T_C] - p[T_MAN]);
}

double PLM_SimpleOil_d2rhodT2(PureLiquidModel* model, double T) {
  const double* p = parameters(model);
  if (p[T_C] - T <= 1e-20) return 0;
  const double span = p[T_C] - p[T_MAN];
  return p[RHO_MAN] * p[RHO_EXP] * (p[RHO_EXP] - 1) * std::pow(tau(p, T), p[RHO_EXP] - 2) / (span * span);
}

double PLM_SimpleOil_beta(PureLiquidModel* model, double T, double rho) {
  return -PLM_SimpleOil_drhodT(model, T) / rho;
}

// The correlation takes degrees Fahrenheit: 288.15 K is 59 °F, so the default oil gives (0.388 +
// 0.00045 * 59) / sqrt(0.89) * 4186.76, about 1840 J/(kg K).
double PLM_SimpleOil_cp(PureLiquidModel* model, double T) {
  const double* p = parameters(model);
  return (0.388 + p[CP_SLOPE] * (1.8 * (T - kCelsius) + 32)) / std::sqrt(p[SG]) * kBtuPerLbF;
}

// The integral of cp from 0 K to T, hence T / 2 where cp has T. A change to cp must be carried
// into h and s.
double PLM_SimpleOil_h(PureLiquidModel* model, double T) {
  const double* p = parameters(model);
  return T * (0.388 + p[CP_SLOPE] * (1.8 * (T / 2 - kCelsius) + 32)) * kBtuPerLbF / std::sqrt(p[SG]) +
         model->h_offset;
}

// The integral of cp / T; the constant terms 32 - 1.8 * 273.15 make the -459.67 before ln T. T
// must be above 0.
double PLM_SimpleOil_s(PureLiquidModel* model, double T) {
  const double* p = parameters(model);
  return ((0.388 - 459.67 * p[CP_SLOPE]) * std::log(T) + 1.8 * p[CP_SLOPE] * T) * kEntropyFactor /
             std::sqrt(p[SG]) +
         model->s_offset;
}

// The line also extends beyond its two points; conductivityRefusal keeps the divisor from being 0.
double PLM_SimpleOil_lambda(PureLiquidModel* model, double T) {
  const double* p = parameters(model);
  return p[LAMBDA_0] + (p[LAMBDA_1] - p[LAMBDA_0]) * (T - p[LAMBDA_T0]) / (p[LAMBDA_T1] - p[LAMBDA_T0]);
}

// Interpolates on the transformed scale and goes back at the end. The default oil uses ln, so at
// 343.15 K, halfway between its points, the result is the geometric mean of about 0.0424 and
// 0.00866 Pa s, about 0.0192.
double PLM_SimpleOil_eta(PureLiquidModel* model, double T, double /*rho*/) {
  const double* p = parameters(model);
  const double x = T - p[ETA_T0];
  const double span1 = p[ETA_T1] - p[ETA_T0];
  double q;
  if (p[ETA2] == 0) {
    q = p[ETA0] + (p[ETA1] - p[ETA0]) * x / span1;
  } else {
    const double span2 = p[ETA_T2] - p[ETA_T0];
    // The curvature of the parabola through three points: the difference of the two slopes seen
    // from ETA_T0, divided by the distance of the outer temperatures. The linear term below then
    // makes the curve meet the second point.
    const double c = (p[ETA1] / span1 - p[ETA2] / span2 - (1 / span1 - 1 / span2) * p[ETA0]) /
                     (p[ETA_T1] - p[ETA_T2]);
    q = c * x * x + ((p[ETA1] - p[ETA0]) / span1 - span1 * c) * x + p[ETA0];
  }
  if (p[ETA_EXP] == 0) return std::exp(q);
  // A power of a non-positive base has no real viscosity.
  if (!(q > 0)) return -1;
  return std::pow(q, p[ETA_EXP]);
}
