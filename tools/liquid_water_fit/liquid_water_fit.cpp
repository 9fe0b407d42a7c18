// Fits the liquid database's water record to this library's own water: the
// saturated liquid of the IAPWS-95 equation with the IAPWS 2008 viscosity and
// IAPWS 2011 conductivity, sampled through the VLE fluid functions. The forms
// are those of the record: density (6 coefficients), cp (5) and conductivity
// (6) as polynomials in T, the kinematic viscosity as exp of a polynomial in
// 1/T (6 coefficients). Writes the coefficients and the largest deviations as
// JSON for tools/generate_liquid_database.py.
//
//   liquid_water_fit OUTPUT.json
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korvella/korvella.h"

namespace {

constexpr double kTmin = 273.15;
constexpr double kTmax = 458.15;

// Least squares by Householder reflections (rows x n, n small).
std::vector<double> leastSquares(std::vector<std::vector<double>> A, std::vector<double> b) {
  const size_t m = A.size(), n = A[0].size();
  for (size_t k = 0; k < n; ++k) {
    double norm = 0;
    for (size_t i = k; i < m; ++i) norm += A[i][k] * A[i][k];
    norm = std::sqrt(norm);
    const double alpha = A[k][k] > 0 ? -norm : norm;
    std::vector<double> v(m, 0.0);
    for (size_t i = k; i < m; ++i) v[i] = A[i][k];
    v[k] -= alpha;
    double vv = 0;
    for (size_t i = k; i < m; ++i) vv += v[i] * v[i];
    if (vv == 0) continue;
    for (size_t j = k; j < n; ++j) {
      double s = 0;
      for (size_t i = k; i < m; ++i) s += v[i] * A[i][j];
      for (size_t i = k; i < m; ++i) A[i][j] -= 2 * s / vv * v[i];
    }
    double s = 0;
    for (size_t i = k; i < m; ++i) s += v[i] * b[i];
    for (size_t i = k; i < m; ++i) b[i] -= 2 * s / vv * v[i];
  }
  std::vector<double> x(n);
  for (size_t k = n; k-- > 0;) {
    double s = b[k];
    for (size_t j = k + 1; j < n; ++j) s -= A[k][j] * x[j];
    x[k] = s / A[k][k];
  }
  return x;
}

// Coefficients in powers of y of sum c_i ((y - mid)/half)^i, in long double.
std::vector<double> toPowers(const std::vector<double>& c, long double mid, long double half) {
  const size_t n = c.size();
  std::vector<long double> out(n, 0.0L);
  for (size_t i = 0; i < n; ++i) {
    // ((y - mid)/half)^i = sum_k binom(i,k) y^k (-mid)^(i-k) / half^i
    long double binom = 1;
    for (size_t k = 0; k <= i; ++k) {
      if (k > 0) binom = binom * static_cast<long double>(i - k + 1) / static_cast<long double>(k);
      out[k] += c[i] * binom * std::pow(-mid, static_cast<long double>(i - k)) /
                std::pow(half, static_cast<long double>(i));
    }
  }
  return std::vector<double>(out.begin(), out.end());
}

double horner(const std::vector<double>& c, double y) {
  double r = 0;
  for (size_t i = c.size(); i-- > 0;) r = r * y + c[i];
  return r;
}

// Fits values(y) with n coefficients in powers of y to the smallest largest
// deviation, relative when relative is set (Lawson's reweighted least
// squares, which tends to the minimax fit); returns the coefficients and
// that deviation.
std::vector<double> fit(const std::vector<double>& y, const std::vector<double>& values, size_t n,
                        bool relative, double* deviation) {
  const double lo = *std::min_element(y.begin(), y.end());
  const double hi = *std::max_element(y.begin(), y.end());
  const double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
  const size_t m = y.size();
  std::vector<double> weight(m, 1.0 / static_cast<double>(m));
  std::vector<double> best;
  *deviation = HUGE_VAL;
  for (int iteration = 0; iteration < 400; ++iteration) {
    std::vector<std::vector<double>> A;
    std::vector<double> b;
    for (size_t k = 0; k < m; ++k) {
      const double u = (y[k] - mid) / half;
      const double w = std::sqrt(weight[k]) / (relative ? values[k] : 1.0);
      std::vector<double> row(n);
      for (size_t i = 0; i < n; ++i) row[i] = w * std::pow(u, static_cast<double>(i));
      A.push_back(row);
      b.push_back(w * values[k]);
    }
    const std::vector<double> c = toPowers(leastSquares(A, b), mid, half);
    double largest = 0, sum = 0;
    std::vector<double> error(m);
    for (size_t k = 0; k < m; ++k) {
      const double e = horner(c, y[k]) - values[k];
      error[k] = std::fabs(relative ? e / values[k] : e);
      largest = std::max(largest, error[k]);
    }
    if (largest < *deviation) {
      *deviation = largest;
      best = c;
    }
    for (size_t k = 0; k < m; ++k) sum += weight[k] * error[k];
    if (!(sum > 0)) break;
    for (size_t k = 0; k < m; ++k) weight[k] = weight[k] * error[k] / sum;
  }
  return best;
}

std::string list(const std::vector<double>& c) {
  std::string text = "[";
  char number[40];
  for (size_t i = 0; i < c.size(); ++i) {
    std::snprintf(number, sizeof number, "%s%.17g", i ? ", " : "", c[i]);
    text += number;
  }
  return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.json\n", argv[0]);
    return 2;
  }
  std::vector<double> T, rho, cp, lambda, lnNu, inverseT;
  for (double t = kTmin; t <= kTmax + 1e-9; t += 0.5) {
    const double d = Korvella_VLEFluidFunctions_bubbleDensity_Txi(t, nullptr, "WATER", 1);
    // Just inside the liquid, so the state is one-phase.
    const double dl = d * (1 + 1e-10);
    const double c = Korvella_VLEFluidFunctions_specificIsobaricHeatCapacity_dTxi(dl, t, nullptr, "WATER", 1);
    const double eta = Korvella_VLEFluidFunctions_dynamicViscosity_dTxi(dl, t, nullptr, "WATER", 1);
    const double l = Korvella_VLEFluidFunctions_thermalConductivity_dTxi(dl, t, nullptr, "WATER", 1);
    if (!(d > 0 && c > 0 && eta > 0 && l > 0)) {
      std::fprintf(stderr, "water at %g K could not be computed (%g %g %g %g)\n", t, d, c, eta, l);
      return 1;
    }
    T.push_back(t);
    inverseT.push_back(1 / t);
    rho.push_back(d);
    cp.push_back(c);
    lambda.push_back(l);
    lnNu.push_back(std::log(eta / d));
  }
  double devRho, devCp, devLambda, devLnNu;
  const auto cRho = fit(T, rho, 6, true, &devRho);
  const auto cCp = fit(T, cp, 5, true, &devCp);
  const auto cLambda = fit(T, lambda, 6, true, &devLambda);
  const auto cNu = fit(inverseT, lnNu, 6, false, &devLnNu);
  const double devNu = std::expm1(devLnNu);
  FILE* out = std::fopen((std::string(argv[1]) + ".tmp").c_str(), "w");
  if (!out) return 1;
  std::fprintf(out,
               "{\n  \"generated_by\": \"tools/liquid_water_fit\",\n  \"T_min_data\": %.17g,\n"
               "  \"T_max_data\": %.17g,\n  \"points\": %zu,\n  \"rho\": %s,\n  \"cp\": %s,\n"
               "  \"lambda\": %s,\n  \"ln_nu_inverse\": %s,\n"
               "  \"report\": \"largest relative deviations over %g-%g K: density %.1e, cp %.1e, "
               "conductivity %.1e, kinematic viscosity %.1e\"\n}\n",
               kTmin, kTmax, T.size(), list(cRho).c_str(), list(cCp).c_str(), list(cLambda).c_str(),
               list(cNu).c_str(), kTmin, kTmax, devRho, devCp, devLambda, devNu);
  if (std::fclose(out) != 0) return 1;
  if (std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]) != 0) return 1;
  std::printf("density %.2e, cp %.2e, conductivity %.2e, kinematic viscosity %.2e\n", devRho, devCp,
              devLambda, devNu);
  Korvella_freeAllMemory();
  return 0;
}
