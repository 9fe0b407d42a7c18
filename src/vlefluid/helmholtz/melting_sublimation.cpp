/*
 * Computes the pressure on a fluid's melting or sublimation line at a given temperature from a
 * record of coefficients. The record's model code picks the law: water's ice phases have equations
 * with constants of their own, parahydrogen a two-branch power law, and the other codes sum up to
 * three groups of power terms, then scale or exponentiate the sum. A pressure of 0 is the answer
 * where no law applies, and hasPhaseLine tells beforehand whether the record holds a line.
 */
#include "vlefluid/helmholtz/melting_sublimation.h"

#include <cmath>
#include <cstring>

namespace Korvella::Helmholtz {

namespace {

bool codeIs(const AncillaryCoefficients* r, const char* code) {
  return r->BaseModel != nullptr && std::strcmp(r->BaseModel, code) == 0;
}

// Sum of the three term groups: N1 terms a theta1^p, N2 terms a theta2^p and
// N3 terms a (ln v)^p.
double groupSum(const AncillaryCoefficients* r, double theta1, double theta2, double logTheta) {
  double S = 0;
  int k = 0;
  // Index k runs on through the three loops: with N1 = 2 and N2 = 1, a[2] belongs to theta2.
  for (int i = 0; i < positivePart(r->N1); ++i, ++k) S += r->a[k] * std::pow(theta1, r->p[k]);
  for (int i = 0; i < positivePart(r->N2); ++i, ++k) S += r->a[k] * std::pow(theta2, r->p[k]);
  for (int i = 0; i < positivePart(r->N3); ++i, ++k) S += r->a[k] * std::pow(logTheta, r->p[k]);
  return S;
}

bool hasArrays(const AncillaryCoefficients* r) {
  const int n = positivePart(r->N1) + positivePart(r->N2) + positivePart(r->N3);
  // A record without terms may have null arrays, because no loop of groupSum then reads them.
  return n == 0 || (r->a != nullptr && r->p != nullptr);
}

constexpr double kIceIIITriple = 251.165;  // ice Ih - ice III - liquid
constexpr double kIceVTriple = 256.164;
constexpr double kIceVITriple = 273.31;
constexpr double kIceVIITriple = 355.0;
// Slightly above the triple point so that the triple-point temperature itself,
// after rounding in a caller, stays on the ice Ih branch.
constexpr double kIceIhUpper = 273.1600000001;
constexpr double kIceVIIUpper = 637.8;

// Two constant-plus-power laws p = p_r (a0 (T/T_r)^p0 + a1 (T/T_r)^p1),
// entries 0-1 up to the switch temperature, entries 2-3 above it.
constexpr double kParahydrogenSwitch = 22.0;

double parahydrogenMelting(const AncillaryCoefficients* r, double T) {
  if (positivePart(r->N1) + positivePart(r->N2) + positivePart(r->N3) < 4) return 0;
  // At exactly 22 K the lower branch, entries 0 and 1, still applies.
  const int first = T > kParahydrogenSwitch ? 2 : 0;
  const double v = T / r->ReducingParameterForTemperature;
  return r->ReducingParameterForPressure_SI *
         (r->a[first] * std::pow(v, r->p[first]) + r->a[first + 1] * std::pow(v, r->p[first + 1]));
}

}  // namespace

double waterMeltingPressureIceIh(double T) {
  // At 273.16 K v is 1, the three brackets vanish and the triple-point pressure of 611.657 Pa is
  // left.
  const double v = T / 273.16;
  return 611.657 * (1 + 1195393.37 * (1 - std::pow(v, 3)) + 80818.3159 * (1 - std::pow(v, 25.75)) +
                    3338.2686 * (1 - std::pow(v, 103.75)));
}
double waterMeltingPressureIceIII(double T) {
  return 208.566e6 * (1 - 0.299948 * (1 - std::pow(T / kIceIIITriple, 60)));
}
double waterMeltingPressureIceV(double T) {
  return 350.100e6 * (1 - 1.18721 * (1 - std::pow(T / kIceVTriple, 8)));
}
double waterMeltingPressureIceVI(double T) {
  return 632.400e6 * (1 - 1.07476 * (1 - std::pow(T / kIceVITriple, 4.6)));
}
double waterMeltingPressureIceVII(double T) {
  const double v = T / kIceVIITriple;
  return 2216e6 * std::exp(1.73683 * (1 - 1 / v) - 0.0544606 * (1 - std::pow(v, 5)) +
                           0.806106e-7 * (1 - std::pow(v, 22)));
}

double meltingPressure(const AncillaryCoefficients* melting, double T) {
  if (melting == nullptr) return 0;
  if (codeIs(melting, "MLW")) {
    // The first match wins: 260 K gives ice Ih although it lies in the ice V range too, and
    // 251.165 K itself gives ice III because of the strict comparison.
    if (T > kIceIIITriple && T <= kIceIhUpper) return waterMeltingPressureIceIh(T);
    if (T >= kIceIIITriple && T < kIceVTriple) return waterMeltingPressureIceIII(T);
    if (T >= kIceVTriple && T < kIceVITriple) return waterMeltingPressureIceV(T);
    if (T >= kIceVITriple && T < kIceVIITriple) return waterMeltingPressureIceVI(T);
    if (T >= kIceVIITriple && T < kIceVIIUpper) return waterMeltingPressureIceVII(T);
    // The exponential is in MPa; at 637.8 K it gives about 12.2 GPa, as the ice VII equation does,
    // so the two join without a jump.
    if (T >= kIceVIIUpper) return std::exp(0.00805246 * T + 4.27074) * 1e6;
    return 0;
  }
  if (!hasArrays(melting)) return 0;
  if (codeIs(melting, "MLP")) return parahydrogenMelting(melting, T);
  const double v = T / melting->ReducingParameterForTemperature;
  const double S = groupSum(melting, v, v - 1, std::log(v));
  if (codeIs(melting, "ML1")) return melting->ReducingParameterForPressure_SI * S;
  if (codeIs(melting, "ML2")) return melting->ReducingParameterForPressure_SI * std::exp(S);
  return S;
}

bool hasPhaseLine(const AncillaryCoefficients* line) {
  if (line == nullptr) return false;
  return codeIs(line, "MLW") || line->N1 > 0 || line->N2 > 0 || line->N3 > 0;
}

double sublimationPressure(const AncillaryCoefficients* sublimation, double T) {
  if (sublimation == nullptr || !hasArrays(sublimation)) return 0;
  const double v = T / sublimation->ReducingParameterForTemperature;
  // The second argument is 1 - v here and v - 1 for melting: positive below the reducing
  // temperature here, above it there. A negative base with a fractional exponent would give NaN.
  const double S = groupSum(sublimation, v, 1 - v, std::log(v));
  // The negated test also turns a NaN sum into 0.
  if (!(S < 200)) return 0;
  const double pr = sublimation->ReducingParameterForPressure_SI;
  if (codeIs(sublimation, "SB1")) return pr * S;
  if (codeIs(sublimation, "SB2")) return pr * std::exp(S);
  if (codeIs(sublimation, "SB3") && T > 0) return pr * std::exp(S / v);
  return S;
}

}  // namespace Korvella::Helmholtz
