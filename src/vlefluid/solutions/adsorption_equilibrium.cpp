// Sorption equilibrium: Dubinin characteristic curves, the absorbent and
// sorbent vapour-pressure correlations, the searches built on them and the
// saturation steps of the pairs. Every water value comes from the compiled-in
// water table (and the vapour-pressure equation below it), never from the
// equation of state.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "foundation/message.h"
#include "numerics/correlations.h"
#include "numerics/golden_section.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/solutions/adsorption_model.h"

namespace Korvella {

namespace {

// Value and derivative together, so every curve gives dW/dA exactly from the
// one expression that gives W.
struct Dual {
  double v, d;
};
Dual operator+(Dual a, Dual b) { return {a.v + b.v, a.d + b.d}; }
Dual operator-(Dual a, Dual b) { return {a.v - b.v, a.d - b.d}; }
Dual operator*(Dual a, Dual b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
Dual operator/(Dual a, Dual b) { return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)}; }
Dual operator+(double a, Dual b) { return {a + b.v, b.d}; }
Dual operator-(double a, Dual b) { return {a - b.v, -b.d}; }
Dual operator*(double a, Dual b) { return {a * b.v, a * b.d}; }
Dual operator+(Dual a, double b) { return {a.v + b, a.d}; }
Dual operator-(Dual a, double b) { return {a.v - b, a.d}; }
Dual operator/(Dual a, double b) { return {a.v / b, a.d / b}; }
Dual log(Dual a) { return {std::log(a.v), a.d / a.v}; }
Dual exp(Dual a) {
  const double e = std::exp(a.v);
  return {e, e * a.d};
}
Dual atan(Dual a) { return {std::atan(a.v), a.d / (1 + a.v * a.v)}; }
// At 0 (a clamped argument, whose derivative is 0) the slope is taken as 0.
Dual sqrt(Dual a) {
  const double r = std::sqrt(a.v);
  return {r, r > 0 ? a.d / (2 * r) : 0};
}
Dual pow(Dual a, double e) {
  const double r = std::pow(a.v, e);
  return {r, e * std::pow(a.v, e - 1) * a.d};
}

Dual poly(Dual x, std::initializer_list<double> c) {
  Dual r{0, 0};
  for (auto it = std::rbegin(c); it != std::rend(c); ++it) r = r * x + *it;
  return r;
}

struct ArctanCurve {
  double b0, c, k, W0;
};
struct SkewedPeakCurve {
  double b0, b1, w, m, n, phi, a, N, c;
};

Dual arctanCurve(Dual b, const ArctanCurve& q) {
  return 1e-3 * (q.k * (atan((b - q.b0) / q.c) + std::numbers::pi / 2) + q.W0);
}

Dual skewedPeakCurve(Dual b, const SkewedPeakCurve& q) {
  const Dual x = (b - q.b0 + q.b1) / q.w;
  return 1e-3 * (q.a * pow(1 + x * x, -q.m) * exp(-q.n * (atan(x) + q.phi)) / q.N - q.c);
}

Dual clampedBelow(Dual x, double floor) { return x.v > floor ? x : Dual{floor, 0}; }

// W(A) in m3/kg with the potential A in J/kg.
Dual curve(int index, double A) {
  Dual b{A / 1000, 1e-3};
  const Dual y = 1 + b;
  switch (index) {
    case 0:
      return 1e-3 * poly(y, {1.2653, -0.0191162, 8.75765e-5, 1.9100697e-6, -1.4661594e-9}) /
             poly(y, {1, -0.0078104, 1.898931e-4, -1.3082419e-6, 2.81501167e-8});
    case 1:
      return 1e-3 * (0.3545 + 5.66e-8 * b * b) / (1 + 4.13143e-5 * b * b);
    case 2:
      return arctanCurve(b, {122.9005, -88.47167, 0.14412450942123983, 0.0006034706});
    case 3:
      return 1e-3 * poly(y, {0.2974, -5.968e-4, 4.279e-7, -9.39e-11}) /
             poly(y, {1, -0.0014929, 5.361e-7, 2.64e-10});
    case 4:
      return arctanCurve(b, {130.5531, -84.92403, 0.1614567373718562, 0.004128962});
    case 5: {
      b = clampedBelow(b, 1e-20);
      return Dual{1e-3, 0} / (3.570644 + 8.569149e-6 * b * b * log(b) + 9.597209e-8 * b * b * b);
    }
    case 6:
      return arctanCurve(b, {126.2497, -99.19397, 0.12279017127163469, 0});
    case 7:
      return skewedPeakCurve(b, {110.17690987382446, -14.85965, 42.44922, 0.02207797, 0.1146067,
                                 1.2030415967505823, 1.176831, 0.9558342704682828, 0.7689279});
    case 8:
      return arctanCurve(b, {100.214, -72.64229, 0.16063406547101416, 0});
    case 9:
      return skewedPeakCurve(b, {70.03118394597823, 23.45348, 33.27467, 0.1201645, 0.5058059,
                                 1.127233148691975, 0.7154669, 0.8160332995905838, 0.1044288});
    case 10:
      return skewedPeakCurve(b, {72.56673923389643, -10.44776, 36.7846, 0.07419258, 0.2927265,
                                 1.1016382670025597, 0.735409, 0.8888878582601346, 0.2243367});
    case 11:
      return arctanCurve(b, {89.79911, -78.45557, 0.2053959475817691, 0});
    case 12:
      return skewedPeakCurve(b, {65.80134422680948, -13.13229, 35.86237, 0.03214072, 0.1179455,
                                 1.0717925221734417, 0.9685636, 0.9537297478019618, 0.5798998});
    case 13: {
      b = clampedBelow(b, 0);
      const Dual s = sqrt(b);
      return 1e-3 * (0.3083531 - 0.01969937 * s + 4.362905e-4 * b - 3.199002e-6 * b * s) /
             (1 - 0.05415506 * s + 8.174501e-4 * b + 2.339058e-6 * b * s);
    }
    case 14: {
      b = clampedBelow(b, 0);
      const Dual s = sqrt(b);
      return 1e-3 * (0.3393156 - 0.0110463 * s + 9.055743e-5 * b) /
             (1 + 0.008766651 * s - 0.002448014 * b + 6.243287e-5 * b * s);
    }
    case 15: {
      const Dual z = (b - 1061.93) / 1065.595;
      const Dual T2 = 2 * z * z - 1, T3 = 4 * z * z * z - 3 * z;
      return 1e-3 * (0.03472616 + 0.009401171 * z + 0.001350676 * T2 - 1.92673e-4 * T3) /
             (1 + 1.322831 * z + 0.5760414 * T2 + 0.1313913 * T3);
    }
    case 16: {
      const Dual a = clampedBelow(Dual{A, 1}, 1e-20);
      const Dual f = 0.075431513 - 0.0053511469 * log(a);
      return f * f;
    }
    case 17:
      return 1e-6 * poly(b, {221.1607321, -0.79052956, 0.00148481, -5.1285e-7}) /
             poly(b, {1, -0.00200616, -2.2244e-6, 1.64937e-8});
    default:
      return {-1, -1};
  }
}

constexpr double kWaterTc = 647.096;  // reduces the temperature of the lithium bromide formulation
constexpr double kWaterTriple = 273.16;

// Lithium bromide: the temperature correction of the water-equivalent
// temperature, by mole fraction x.
struct LiBrTerm {
  double a;
  int m, n, t;
};
constexpr LiBrTerm kLiBr[8] = {{-241.303, 3, 0, 0},  {1.9175e7, 4, 5, 0},   {-1.75521e8, 4, 6, 0},
                               {3.2543e7, 8, 3, 0},  {392.571, 1, 0, 1},    {-2126.26, 1, 2, 1},
                               {1.85127e8, 4, 6, 1}, {1912.16, 6, 0, 1}};

// Sodium hydroxide: coefficients by power of w (rows) and temperature range
// (columns).
constexpr double kNaOH_A[7][4] = {{-5061.4018, -5608.1224, -5084.9593, -4892.6006},
                                  {-3269.2402, 14906.1512, 6339.3593, 4733.6954},
                                  {27051.6821, -136499.5584, -56454.701, -34852.2845},
                                  {-99733.4795, 606677.0573, 227989.9627, 124922.1959},
                                  {97148.1485, -1482084.6722, -537973.6115, -296693.6959},
                                  {0, 1792332.8208, 638423.975, 368415.221},
                                  {0, -831606.4905, -290543.8187, -176101.2733}};
constexpr double kNaOH_B[7][4] = {{18.2267, 19.6651, 18.2612, 17.7323},
                                  {7.9925, -41.0859, -17.6805, -11.744},
                                  {-72.8412, 366.4877, 149.1979, 81.6499},
                                  {250.4581, -1631.018, -611.5151, -299.4512},
                                  {-246.4682, 3909.9505, 1388.4817, 665.3126},
                                  {0, -4654.5684, -1591.5001, -780.4725},
                                  {0, 2134.7606, 704.6893, 356.856}};

double naohRange(int g, double T, double w) {
  double A = 0, B = 0, wk = 1;
  for (int k = 0; k < 7; ++k, wk *= w) {
    A += kNaOH_A[k][g] * wk;
    B += kNaOH_B[k][g] * wk;
  }
  return 1000 * std::exp(A / T + B);
}

constexpr double kP2O5_M = 0.14194452;
constexpr double kP2O5[3][4] = {
    {6.5315204720935185, 21.697824290070102, -247.73287369487653, 448.3121103873633},
    {8195.455408242957, -140133.7318927908, 694719.8198783656, -981174.149171454},
    {-5126125.807558674, 67484734.85962132, -297718913.33776253, 370594711.3616143}};

CallbackFunctions* contextOf(VLEFluidMixtureCache* cache) { return cache ? cache->callbackFunctions : nullptr; }
int idOf(VLEFluidMixtureCache* cache) { return cache ? cache->mediumPointerID : -2; }

double moleFraction(double w, double Mw, double Msolute) {
  return (w / Msolute) / ((1 - w) / Mw + w / Msolute);
}

}  // namespace

bool sorbentCharacteristicCurve(int index, double A, double* W, double* dWdA) {
  const bool known = index >= 0 && index < kFirstCorrelationSorbent;
  const Dual r = known ? curve(index, A) : Dual{-1, -1};
  *W = r.v;
  *dWdA = r.d;
  return known;
}

SaturatedWater AdsorptionModel::water(double T, VLEFluidMixtureCache* cache) const {
  Helmholtz::StatePointData l, v;
  waterSaturationTable->SetSaturationProperties_T(T, &l, &v, cache);
  return {l.p, v.p, l.d, l.h, l.s, l.beta, v.d, v.h, v.s};
}

double AdsorptionModel::p_Sat(double T, VLEFluidMixtureCache* cache) const { return water(T, cache).pL; }

void AdsorptionModel::state(double T, double* dL, double* hL, double* sL, double* dV, double* hV, double* sV,
                            double* p, VLEFluidMixtureCache* cache) const {
  const SaturatedWater w = water(T, cache);
  *dL = w.dL;
  *hL = w.hL;
  *sL = w.sL;
  // A vapour density kept at least 2 % of the liquid's away from it, so the
  // two phases stay apart at the critical end of the water table.
  *dV = w.dV + w.dL * std::max(0.02 - (w.dL - w.dV) / w.dL, 0.0);
  *hV = w.hV;
  *sV = w.sV;
  *p = w.pL;
}

double AdsorptionModel::p_Aminline_T(double T, VLEFluidMixtureCache* cache) const {
  return p_Sat(T, cache) * std::exp(-sorbentTable[sorbentIndex].Amin / (R * T));
}

double AdsorptionModel::p_Amaxline_T(double T, VLEFluidMixtureCache* cache) const {
  return p_Sat(T, cache) * std::exp(-sorbentTable[sorbentIndex].Amax / (R * T));
}

void AdsorptionModel::DubininModel__W_A(double A, double* W, double* dWdA, VLEFluidMixtureCache* cache) const {
  if (!sorbentCharacteristicCurve(sorbentIndex, A, W, dWdA))
    KORVELLA_ERROR(contextOf(cache), "AdsorptionModel::computeProperties_phxi", idOf(cache), "Unknown Model!\n");
}

namespace {
double compositionOf(double X) { return X / (1 + X); }

// The curve holds between its two potentials only. The slack keeps a state on
// either line, whose A comes back rounded from its pressure.
bool onCurve(const SorbentEntry& s, double A) { return s.Amin * (1 - 1e-9) <= A && A <= s.Amax * (1 + 1e-9); }
}  // namespace

double AdsorptionModel::DubininModel__xi_Aminline_T(double T, VLEFluidMixtureCache* cache) const {
  double W, dW;
  DubininModel__W_A(sorbentTable[sorbentIndex].Amin, &W, &dW, cache);
  return compositionOf(W * water(T, cache).dL);
}

double AdsorptionModel::DubininModel__xi_Amaxline_T(double T, VLEFluidMixtureCache* cache) const {
  double W, dW;
  DubininModel__W_A(sorbentTable[sorbentIndex].Amax, &W, &dW, cache);
  return compositionOf(W * water(T, cache).dL);
}

double AdsorptionModel::DubininModel__p_Txi(double T, double xi, VLEFluidMixtureCache* cache) {
  if (!isCharacteristicCurve()) return KORVELLA_INVALID;
  const SaturatedWater w = water(T, cache);
  const SorbentEntry& s = sorbentTable[sorbentIndex];
  double W1, W2, dW;
  DubininModel__W_A(s.Amin, &W1, &dW, cache);
  DubininModel__W_A(s.Amax, &W2, &dW, cache);
  const double xi1 = compositionOf(W1 * w.dL), xi2 = compositionOf(W2 * w.dL);
  if (!(std::min(xi1, xi2) <= xi && xi <= std::max(xi1, xi2))) return KORVELLA_INVALID;
  AdsorptionModelUserData ud;
  ud.xi[0] = xi;
  ud.xi[1] = 1 - xi;
  ud.T = T;
  ud.psat = w.pL;
  ud.dL = w.dL;
  ud.cache = cache;
  double A = -1;
  if (brentXi_A->zbrent(&ud, s.Amin, s.Amax, &A, contextOf(cache)) != 0) return KORVELLA_INVALID;
  return w.pL / std::exp(A / (R * T));
}

double AdsorptionModel::LiBr_p_Txi(double T, double w, VLEFluidMixtureCache* cache) const {
  const double x = moleFraction(w, M_i[0], 0.08685);
  double theta = T;
  for (const LiBrTerm& t : kLiBr)
    theta -= t.a * Korvella_Math_powd(x, t.m) * Korvella_Math_powd(0.4 - x, t.n) *
             Korvella_Math_powd(T / kWaterTc, t.t);
  if (theta >= kWaterTriple) return water(theta, cache).pV;
  // A rich solution's water-equivalent temperature falls to about 213 K,
  // where the table has gone flat (22.7 Pa below 235 K). The formulation
  // takes water's vapour-pressure equation there, which extrapolates
  // smoothly; joined to the table at the triple point so the searches meet
  // no step.
  return water(kWaterTriple, cache).pV * waterEOS->VaporPressure(theta) / waterEOS->VaporPressure(kWaterTriple);
}

double AdsorptionModel::NaOH_p_Txi(double T, double w, VLEFluidMixtureCache* cache) const {
  const char* function = "AdsorptionModel::NaOH_p_Txi";
  if (w < 0 || w > 0.75)
    KORVELLA_ERROR(contextOf(cache), function, idOf(cache),
                   "Mass fraction w=%g outside of polynimial definition range [%g, %g]\n", w, 0.0, 0.75);
  if (T < 278.15)
    KORVELLA_ERROR(contextOf(cache), function, idOf(cache),
                   "Temperature T=%g < 278.15 K, below polynimial definition range\n", T);
  int g;
  double G;
  if (T <= kNaOHDiluteFitTmax && w <= 0.5) {
    g = 0;
    G = 328.15;
  } else if (T <= 388.15) {
    g = 1;
    G = 378.15;
  } else if (T <= 458.15) {
    g = 2;
    G = 448.15;
  } else {
    g = 3;
    G = 0;
  }
  double p = naohRange(g, T, w);
  if (g < 3) {
    const double c = (T - G) / 10;
    if (c >= 0 && c <= 1 && (g > 0 || T > 333.15)) p += c * (naohRange(g + 1, T, w) - p);
  }
  if (w < 0.2) {
    const double psat = water(T, cache).pV;
    const double r = 1 - w / 0.2;
    p = psat + (p - psat) * (1 - r * r);
  }
  return p;
}

double AdsorptionModel::ZeolithA4_p_Txi(double T, double xi, VLEFluidMixtureCache*) const {
  const double theta = (xi / (1 - xi)) / 0.1896;
  return theta / (5.62e-11 * std::exp(51240 / (8.314459848 * T))) / (1 - theta);
}

double AdsorptionModel::Paper_p_Txi(double T, double xi, VLEFluidMixtureCache* cache) const {
  const double X = xi / (1 - xi);
  const double f = 0.0006376923 - 0.0006276923 * X;
  const double phi = 1 - f - std::exp(-47.58 * std::pow(X, 1.877) - 0.10085 * (T - 273.15) * std::pow(X, 1.0585));
  return std::max(phi, 1e-4) * water(T, cache).pV;
}

double AdsorptionModel::P2O5_p_Txi(double T, double w, VLEFluidMixtureCache*) const {
  const double x = moleFraction(w, M_i[0], kP2O5_M);
  double P[3];
  for (int i = 0; i < 3; ++i)
    P[i] = kP2O5[i][0] + x * (kP2O5[i][1] + x * (kP2O5[i][2] + x * kP2O5[i][3]));
  return 1000 * std::pow(10.0, P[0] + P[1] / T + P[2] / (T * T));
}

double AdsorptionModel::correlation_p_Txi(int index, double T, double xi, VLEFluidMixtureCache* cache) const {
  switch (index) {
    case SORBENT_LITHIUMBROMIDE:
      return LiBr_p_Txi(T, xi, cache);
    case SORBENT_NAOH:
      return NaOH_p_Txi(T, xi, cache);
    case SORBENT_ZEOLITH4A:
      return ZeolithA4_p_Txi(T, xi, cache);
    case SORBENT_PAPER:
      return Paper_p_Txi(T, xi, cache);
    case SORBENT_P2O5:
      return P2O5_p_Txi(T, xi, cache);
    default:
      return KORVELLA_NOT_COMPUTED;
  }
}

double AdsorptionModel::p_Txi(double T, double xi, VLEFluidMixtureCache* cache) {
  return isCharacteristicCurve() ? DubininModel__p_Txi(T, xi, cache) : correlation_p_Txi(sorbentIndex, T, xi, cache);
}

double AdsorptionModel::T_pxi(double p, double xi, VLEFluidMixtureCache* cache) {
  if (sorbentIndex < 0 || !insidePressureRange(p)) return KORVELLA_INVALID;
  double pLo, pHi, TLo, THi;
  pT_minmax_xi(xi, &pLo, &pHi, &TLo, &THi, cache);
  if (p < pLo || p > pHi) return KORVELLA_INVALID;
  AdsorptionModelUserData ud;
  ud.xi[0] = xi;
  ud.xi[1] = 1 - xi;
  ud.p = p;
  ud.cache = cache;
  // Sodium hydroxide's pressure steps at 333.15 K, where its dilute fit starts
  // to blend into the next one: up above about 0.07, so a pressure within the
  // step has no temperature, and down below it, so a pressure next to the step
  // has one on either side; the lower is answered.
  const double step = kNaOHRichSolutionTmin;
  auto temperatureBetween = [&](double a, double b) {
    return branchRoot(brentP.get(), &AdsorptionModel::residualp, &ud, a, b, false);
  };
  if (sorbentIndex == SORBENT_NAOH && TLo < step && step < THi) {
    const double T = temperatureBetween(TLo, step);
    return T >= 0 ? T : temperatureBetween(std::nextafter(step, THi), THi);
  }
  return temperatureBetween(TLo, THi);
}

double AdsorptionModel::lineTemperature(CBrent<AdsorptionModel>* solver, double p, VLEFluidMixtureCache* cache,
                                        int* code) {
  AdsorptionModelUserData ud;
  ud.p = p;
  ud.cache = cache;
  double T = -1;
  const int result = solver ? solver->zbrent(&ud, T_min, T_max, &T, contextOf(cache)) : 1;
  if (code) *code = result;
  return T;
}

double AdsorptionModel::DubininModel__T_Aminline_p(double p, VLEFluidMixtureCache* cache, int* code) {
  if (p < p_Aminline_Tmin || p > p_Aminline_Tmax) {
    if (code) *code = 0;
    return p < p_Aminline_Tmin ? T_min : T_max;
  }
  return lineTemperature(brentPAminline.get(), p, cache, code);
}

double AdsorptionModel::DubininModel__T_Amaxline_p(double p, VLEFluidMixtureCache* cache, int* code) {
  return lineTemperature(brentPAmaxline.get(), p, cache, code);
}

void AdsorptionModel::Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) {
  Tsat_pn_code(p, n, T, cache);
}

int AdsorptionModel::Tsat_pn_code(double p, int n, double* T, VLEFluidMixtureCache* cache) {
  int code = 1;
  *T = n != 0 ? DubininModel__T_Amaxline_p(p, cache, &code) : DubininModel__T_Aminline_p(p, cache, &code);
  return code;
}

double AdsorptionModel::residualXi_A(void* userData, double A) {
  const auto* ud = static_cast<AdsorptionModelUserData*>(userData);
  double W, dW;
  DubininModel__W_A(A, &W, &dW, ud->cache);
  return ud->xi[0] - compositionOf(W * ud->dL);
}

double AdsorptionModel::residual_xi_Aminline(void* userData, double T) {
  const auto* ud = static_cast<AdsorptionModelUserData*>(userData);
  return ud->xi[0] - DubininModel__xi_Aminline_T(T, ud->cache);
}

double AdsorptionModel::residual_xi_Amaxline(void* userData, double T) {
  const auto* ud = static_cast<AdsorptionModelUserData*>(userData);
  return ud->xi[0] - DubininModel__xi_Amaxline_T(T, ud->cache);
}

double AdsorptionModel::residual_p_Aminline(void* userData, double T) {
  const auto* ud = static_cast<AdsorptionModelUserData*>(userData);
  return ud->p - p_Aminline_T(T, ud->cache);
}

double AdsorptionModel::residual_p_Amaxline(void* userData, double T) {
  const auto* ud = static_cast<AdsorptionModelUserData*>(userData);
  return ud->p - p_Amaxline_T(T, ud->cache);
}

double AdsorptionModel::residualxi(void* userData, double xi) {
  const auto* ud = static_cast<AdsorptionModelUserData*>(userData);
  if (isCharacteristicCurve()) return KORVELLA_NOT_COMPUTED;
  return ud->p - correlation_p_Txi(sorbentIndex, ud->T, xi, ud->cache);
}

double AdsorptionModel::residualp(void* userData, double T) {
  const auto* ud = static_cast<AdsorptionModelUserData*>(userData);
  return ud->p - p_Txi(T, ud->xi[0], ud->cache);
}

// Every saturation step leaves the enthalpies of its own state, so that a
// request by pressure after one by temperature at the same point never reads
// another state's values.
void AdsorptionModel::setSaturationEnthalpies(double p, double T, VLEFluidMixtureCache* cache) const {
  KorvellaFullState &bubble = cache->state_l_bubble, &dew = cache->state_v_dew;
  bubble.h = dew.h = KORVELLA_INVALID;
  if (!isCharacteristicCurve()) return;
  const SaturatedWater w = water(T, cache);
  const double A = R * T * std::log(w.pL / p);
  const SorbentEntry& s = sorbentTable[sorbentIndex];
  if (!onCurve(s, A)) return;
  dew.h = w.hV;
  double W, dWdA;
  DubininModel__W_A(A, &W, &dWdA, cache);
  // T (dA/dT) at constant loading from the isostere; where the curve does
  // not fall with A the loading does not fix A, and there is no value. Nor
  // is there from water's critical temperature on (the range ends at
  // 647.3 K): no liquid is there whose expansion the adsorbate takes, and
  // the table's critical record gave -1.3e19 J/kg.
  if (dWdA < 0 && T < waterSaturationTable->CriticalState.T) bubble.h = w.hL - A + T * w.betaL * W / dWdA;
}

// The bubble and the dew point of a pair are one state: the sorbent at the
// equilibrium composition beside water vapour. Every saturation step leaves
// that composition as the incipient one of both, so that a request by (p, T)
// answered from a step by pressure or temperature finds it; a failed step
// leaves -1 there, not the composition of an earlier state.
void AdsorptionModel::setEquilibriumComposition(double xi, VLEFluidMixtureCache* cache) const {
  const bool found = xi >= 0;
  for (double* incipient : {cache->xi_vbubble, cache->xi_ldew}) {
    if (!incipient) continue;
    incipient[0] = found ? xi : KORVELLA_INVALID;
    if (cache->ncArrays > 1) incipient[1] = found ? 1 - xi : KORVELLA_INVALID;
  }
}

void AdsorptionModel::computeSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) {
  KorvellaFullState &bubble = cache->state_l_bubble, &dew = cache->state_v_dew;
  bubble.p = dew.p = p;
  bubble.h = dew.h = KORVELLA_INVALID;
  const double T = xi ? T_pxi(p, xi[0], cache) : KORVELLA_INVALID;
  bubble.T = dew.T = T;
  if (T < 0) {
    KORVELLA_ERROR(contextOf(cache), "AdsorptionModel::computeSaturationProperties_pxi", idOf(cache),
                   "The pair has no equilibrium temperature at p = %g Pa and xi = %g.\n", p, xi ? xi[0] : -1.0);
    setEquilibriumComposition(KORVELLA_INVALID, cache);
    return VLEFluidMixtureCache_markFailed(cache);
  }
  setSaturationEnthalpies(p, T, cache);
  setEquilibriumComposition(xi[0], cache);
}

// The formulas hold over the pair's own region only: beyond it they go on to
// numbers such as water's critical pressure for a lithium bromide solution of
// 0.99. The band of a characteristic curve is the pressure search's to check.
bool AdsorptionModel::insideRegion_Txi(double T, double xi, VLEFluidMixtureCache* cache) {
  if (!(T_min <= T && T <= T_max)) return false;
  if (isCharacteristicCurve()) return true;
  double pLo, pHi, TLo, THi;
  pT_minmax_xi(xi, &pLo, &pHi, &TLo, &THi, cache);
  return TLo > 0 && TLo <= T && T <= THi;
}

// Beyond the pair's pressures (fixed for phosphoric acid; above water's own
// for dilute sodium hydroxide at the highest temperatures) the temperature at
// that pressure is refused, so a pressure there is too, and the composition at
// it; the slack keeps a corner of the region, whose pressure comes back
// rounded.
bool AdsorptionModel::insidePressureRange(double p) const {
  return p >= p_min * (1 - 1e-9) && p <= p_max * (1 + 1e-9);
}

void AdsorptionModel::computeSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  KorvellaFullState &bubble = cache->state_l_bubble, &dew = cache->state_v_dew;
  bubble.T = dew.T = T;
  const double p = xi && insideRegion_Txi(T, xi[0], cache) ? p_Txi(T, xi[0], cache) : KORVELLA_INVALID;
  bubble.p = dew.p = p;
  if (!(p > 0 && std::isfinite(p) && insidePressureRange(p))) {
    bubble.p = dew.p = KORVELLA_INVALID;
    KORVELLA_ERROR(contextOf(cache), "AdsorptionModel::computeSaturationProperties_Txi", idOf(cache),
                   "The pair has no equilibrium pressure at T = %g K and xi = %g.\n", T, xi ? xi[0] : -1.0);
    setEquilibriumComposition(KORVELLA_INVALID, cache);
    return VLEFluidMixtureCache_markFailed(cache);
  }
  setSaturationEnthalpies(p, T, cache);
  setEquilibriumComposition(xi[0], cache);
}

// Where the correlation gives one pressure to two compositions at T (near
// pure water sodium hydroxide's pressure first rises above water's, phosphoric
// acid's rises up to about 0.61 below 450 K, and sodium hydroxide's two fits
// meet with a step at 0.5 up to 338.15 K), the pair's composition is the
// highest one: the richest solution. Where the pressure rises as the solution
// gets richer, taking water out would raise the water's activity, which no
// stable solution does. Each piece of the range (the step splits it) rises and
// then falls, or does only one of them, so its peak splits it into two
// monotonic branches, searched from the richest down.
void AdsorptionModel::correlationPieces(double T, CompositionPiece pieces[2]) const {
  const double lo = xi_Amaxline_Tmin;
  const bool rich = sorbentIndex == SORBENT_NAOH && T >= kNaOHRichSolutionTmin;
  const double hi = rich ? xi_Aminline_Tmax : xi_Aminline_Tmin;
  pieces[0] = {lo, hi};
  pieces[1] = {0, -1};
  if (rich && T <= kNaOHDiluteFitTmax)
    pieces[0] = {std::nextafter(xi_Aminline_Tmin, 1.0), hi}, pieces[1] = {lo, xi_Aminline_Tmin};
}

double AdsorptionModel::peakPressure_T(double T, VLEFluidMixtureCache* cache) {
  AdsorptionModelUserData ud;
  ud.T = T;
  ud.cache = cache;
  CompositionPiece pieces[2];
  correlationPieces(T, pieces);
  double highest = KORVELLA_INVALID;
  for (const CompositionPiece& piece : pieces)
    if (piece.a <= piece.b)
      highest = std::max(highest, correlation_p_Txi(sorbentIndex, T, pressurePeak(&ud, piece.a, piece.b), cache));
  return highest;
}

double AdsorptionModel::correlationComposition(double p, double T, VLEFluidMixtureCache* cache) {
  AdsorptionModelUserData ud;
  ud.p = p;
  ud.T = T;
  ud.cache = cache;
  CompositionPiece pieces[2];
  correlationPieces(T, pieces);
  for (const CompositionPiece& piece : pieces) {
    if (!(piece.a <= piece.b)) continue;
    const double peak = pressurePeak(&ud, piece.a, piece.b);
    for (const auto& [a, b] : {std::pair{peak, piece.b}, std::pair{piece.a, peak}})
      if (const double xi = branchRoot(brentXi.get(), &AdsorptionModel::residualxi, &ud, a, b, true); xi >= 0)
        return xi;
  }
  return KORVELLA_INVALID;
}

double AdsorptionModel::pressurePeak(AdsorptionModelUserData* ud, double a, double b) {
  auto pressure = [&](double xi) { return correlation_p_Txi(sorbentIndex, ud->T, xi, ud->cache); };
  const double h = 1e-9 * (b - a);
  if (pressure(a + h) < pressure(a)) return a;
  if (pressure(b - h) < pressure(b)) return b;
  return korvella::numerics::goldenSectionMaximum(pressure, a, b, 1e-12);
}

double AdsorptionModel::branchRoot(CBrent<AdsorptionModel>* solver, Residual residual, AdsorptionModelUserData* ud,
                                   double a, double b, bool upperFirst) {
  const double p = ud->p;
  // A state on an end of a range (a composition at an end of the temperature
  // range at p, or the reverse) has its residual there rounded to either side
  // of 0: that end is the root, not a bracket without a sign change.
  const double fa = (this->*residual)(ud, a), fb = (this->*residual)(ud, b);
  const bool aRoot = std::fabs(fa) <= 1e-9 * p, bRoot = std::fabs(fb) <= 1e-9 * p;
  if (bRoot && (upperFirst || !aRoot)) return b;
  if (aRoot) return a;
  // Without a sign change the branch has no root; the solver is not asked,
  // so that it says nothing of a branch the search only tried.
  if (!(fa * fb < 0)) return KORVELLA_INVALID;
  double x = KORVELLA_INVALID;
  if (solver->zbrentStart(ud, a, fa, a, fa, b, fb, &x, contextOf(ud->cache)) != 0) return KORVELLA_INVALID;
  // A correlation with a step (sodium hydroxide's fits, in composition at 0.5
  // and in temperature at 333.15 K) can close the bracket on the step instead
  // of on a root.
  if (!(std::fabs((this->*residual)(ud, x)) <= 1e-7 * p)) return KORVELLA_INVALID;
  return x;
}

void AdsorptionModel::computeSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache) {
  KorvellaFullState &bubble = cache->state_l_bubble, &dew = cache->state_v_dew;
  bubble.p = dew.p = p;
  bubble.T = dew.T = T;
  double xi = KORVELLA_INVALID;
  if (!(T_min <= T && T <= T_max) || !insidePressureRange(p)) {
    // Beyond the pair's temperatures or pressures, as at (T, xi).
  } else if (isCharacteristicCurve()) {
    const SaturatedWater w = water(T, cache);
    const double A = R * T * std::log(w.pL / p);
    // Beyond the curve's potentials the pair has no equilibrium at (p, T), as
    // it has no pressure at (T, xi).
    if (onCurve(sorbentTable[sorbentIndex], A)) {
      double W, dW;
      DubininModel__W_A(A, &W, &dW, cache);
      xi = compositionOf(W * w.dL);
    }
  } else if (sorbentIndex >= 0) {
    xi = correlationComposition(p, T, cache);
  }
  if (!(xi >= 0 && xi <= 1)) {
    KORVELLA_ERROR(contextOf(cache), "AdsorptionModel::computeSaturationProperties_pT", idOf(cache),
                   "The pair has no equilibrium composition at p = %g Pa and T = %g K.\n", p, T);
    setEquilibriumComposition(KORVELLA_INVALID, cache);
    return VLEFluidMixtureCache_markFailed(cache);
  }
  setSaturationEnthalpies(p, T, cache);
  setEquilibriumComposition(xi, cache);
}

void AdsorptionModel::bubblePoint_pxi(double p, double* xi, double*, double* dL, double* hL, double* sL,
                                      double* dV, double* hV, double* sV, double* T, VLEFluidMixtureCache* cache) {
  *T = T_pxi(p, xi[0], cache);
  state(*T, dL, hL, sL, dV, hV, sV, &p, cache);
}

}  // namespace Korvella
