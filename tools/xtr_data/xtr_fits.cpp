/*
 * Fits linear models to dense rows of basis values and searches intervals for minima. leastSquares
 * triangularises the weighted matrix and back-substitutes; minimax calls it repeatedly with
 * shifting weights to push down the largest deviation instead of the squared sum. goldenSection
 * and grid are independent of both. No state survives a call.
 */
#include "xtr_fits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace xtr {

std::vector<double> leastSquares(const std::vector<Row>& rows, const std::vector<double>& y,
                                 const std::vector<double>& weights) {
  const size_t m = rows.size();
  const size_t n = rows.empty() ? 0 : rows[0].size();
  if (m < n || n == 0) throw std::runtime_error("fewer points than coefficients");
  std::vector<Row> a(m, Row(n + 1));
  for (size_t i = 0; i < m; ++i) {
    const double w = weights.empty() ? 1.0 : weights[i];
    for (size_t k = 0; k < n; ++k) a[i][k] = w * rows[i][k];
    a[i][n] = w * y[i];
  }
  std::vector<double> scale(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    for (size_t i = 0; i < m; ++i) scale[k] = std::max(scale[k], std::fabs(a[i][k]));
    // An all-zero column keeps scale 1, which avoids 0/0; the coefficients are divided by the same
    // scales at the end.
    if (scale[k] == 0.0) scale[k] = 1.0;
    for (size_t i = 0; i < m; ++i) a[i][k] /= scale[k];
  }
  std::vector<double> v(m);
  for (size_t k = 0; k < n; ++k) {
    double norm = 0.0;
    for (size_t i = k; i < m; ++i) norm += a[i][k] * a[i][k];
    norm = std::sqrt(norm);
    if (norm == 0.0) continue;
    // Taking alpha opposite in sign to the pivot avoids cancellation in v[k]: the column (3, 4)
    // gives alpha -5, v = (8, 4), and reflects to (-5, 0).
    const double alpha = a[k][k] >= 0 ? -norm : norm;
    std::fill(v.begin(), v.end(), 0.0);
    v[k] = a[k][k] - alpha;
    for (size_t i = k + 1; i < m; ++i) v[i] = a[i][k];
    double vv = 0.0;
    for (size_t i = k; i < m; ++i) vv += v[i] * v[i];
    if (vv == 0.0) continue;
    // Running to c == n reflects the right-hand side too, so Q is never formed.
    for (size_t c = k; c <= n; ++c) {
      double s = 0.0;
      for (size_t i = k; i < m; ++i) s += v[i] * a[i][c];
      s *= 2.0 / vv;
      for (size_t i = k; i < m; ++i) a[i][c] -= s * v[i];
    }
  }
  std::vector<double> x(n, 0.0);
  for (size_t kk = n; kk-- > 0;) {
    double s = a[kk][n];
    for (size_t c = kk + 1; c < n; ++c) s -= a[kk][c] * x[c];
    x[kk] = a[kk][kk] != 0.0 ? s / a[kk][kk] : 0.0;
  }
  for (size_t k = 0; k < n; ++k) x[k] /= scale[k];
  return x;
}

MinimaxFit minimax(const std::vector<Row>& rows, const std::vector<double>& y, const std::vector<double>& weights,
                   int iterations) {
  const size_t m = rows.size();
  std::vector<double> lawson(m, 1.0 / m);
  std::vector<double> w(m);
  MinimaxFit best{{}, std::numeric_limits<double>::infinity()};
  for (int it = 0; it < iterations; ++it) {
    // leastSquares squares its weights, so the square root makes lawson act linearly on the
    // squared deviation.
    for (size_t i = 0; i < m; ++i) w[i] = (weights.empty() ? 1.0 : weights[i]) * std::sqrt(lawson[i]);
    const std::vector<double> c = leastSquares(rows, y, w);
    std::vector<double> r(m);
    double error = 0.0;
    double total = 0.0;
    for (size_t i = 0; i < m; ++i) {
      double f = 0.0;
      for (size_t k = 0; k < c.size(); ++k) f += c[k] * rows[i][k];
      r[i] = std::fabs((weights.empty() ? 1.0 : weights[i]) * (f - y[i]));
      error = std::max(error, r[i]);
      total += lawson[i] * r[i];
    }
    if (!(error >= best.error)) best = {c, error};
    if (total == 0.0 || !std::isfinite(total)) break;
    // Weight moves to the worst points: lawson (0.5, 0.5) with r (1, 3) becomes (0.25, 0.75). The
    // floor matters because a zero weight could never grow again under this product.
    for (size_t i = 0; i < m; ++i) lawson[i] = std::max(lawson[i] * r[i] / total, 1e-12 / m);
  }
  return best;
}

std::pair<double, double> goldenSection(const std::function<double(double)>& f, double lo, double hi,
                                        double tolerance) {
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = lo, b = hi;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = f(c), fd = f(d);
  for (int it = 0; it < 200 && std::fabs(b - a) > tolerance * (std::fabs(a) + std::fabs(b) + 1e-30); ++it) {
    // Since g * g = 1 - g, one inner point is reused and each step costs one call of f: on [0, 1],
    // d = 0.618 becomes b and c = 0.382 becomes d.
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - g * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + g * (b - a);
      fd = f(d);
    }
  }
  return fc < fd ? std::make_pair(c, fc) : std::make_pair(d, fd);
}

std::vector<double> grid(double lo, double hi, int n) {
  std::vector<double> x(n);
  // Setting the last point directly makes it exactly hi and avoids 0/0 when n is 1.
  for (int k = 0; k < n; ++k) x[k] = k == n - 1 ? hi : lo + (hi - lo) * k / (n - 1);
  return x;
}

}  // namespace xtr
