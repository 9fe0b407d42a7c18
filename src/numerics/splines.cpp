#include "numerics/splines.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isNatural(double slope) { return slope > SPLINE_NATURAL_END_LIMIT; }

// Rows 1 .. n-2 and the last row of the tridiagonal system for the second
// derivatives, then the back substitution. The caller has set the first row:
// y2[0] holds its elimination factor and u[0] its right-hand side. u may alias
// the caller's dy array, which is written only afterwards.
void solveSecondDerivatives(const double* x, const double* y, int n, double ypn, double* y2,
                            double* u) {
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (6.0 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                (x[i + 1] - x[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  double qn = 0.0;
  double un = 0.0;
  if (!isNatural(ypn)) {
    const double h = x[n - 1] - x[n - 2];
    qn = 0.5;
    un = (3.0 / h) * (ypn - (y[n - 1] - y[n - 2]) / h);
  }
  y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
  for (int i = n - 2; i >= 0; --i) y2[i] = y2[i] * y2[i + 1] + u[i];
}

void startWithSlope(const double* x, const double* y, double yp1, double* y2, double* u) {
  if (isNatural(yp1)) {
    y2[0] = 0.0;
    u[0] = 0.0;
  } else {
    const double h = x[1] - x[0];
    y2[0] = -0.5;
    u[0] = (3.0 / h) * ((y[1] - y[0]) / h - yp1);
  }
}

double slopeAtLeftEnd(const double* x, const double* y, const double* y2, int k) {
  const double h = x[k + 1] - x[k];
  return (y[k + 1] - y[k]) / h - h * (2.0 * y2[k] + y2[k + 1]) / 6.0;
}

double slopeAtRightEnd(const double* x, const double* y, const double* y2, int k) {
  const double h = x[k + 1] - x[k];
  return (y[k + 1] - y[k]) / h + h * (y2[k] + 2.0 * y2[k + 1]) / 6.0;
}

// A single knot carries no curvature and no slope.
bool handleDegenerate(int n, double* dy, double* y2) {
  if (n >= 2) return false;
  if (n == 1) {
    if (dy != nullptr) dy[0] = 0.0;
    y2[0] = 0.0;
  }
  return true;
}

// Interval [lo, lo+1] holding x0, by bisection. With increasing abscissae an
// x0 on an inner knot falls into the interval that begins there.
int findInterval(const double* x, int n, double x0, bool allowDecreasing) {
  const bool increasing = !allowDecreasing || x[1] - x[0] > 0.0;
  int lo = 0;
  int hi = n - 1;
  while (hi - lo > 1) {
    const int mid = (hi + lo) / 2;
    if ((x0 < x[mid]) == increasing) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

struct Evaluation {
  double value;
  double derivative;
  double second;
};

Evaluation evaluateInterval(const double* x, const double* y, const double* y2, int k, double x0) {
  const double h = x[k + 1] - x[k];
  const double a = (x[k + 1] - x0) / h;
  const double b = (x0 - x[k]) / h;
  Evaluation e;
  e.value = a * y[k] + b * y[k + 1] +
            ((a * a * a - a) * y2[k] + (b * b * b - b) * y2[k + 1]) * h * h / 6.0;
  e.derivative = (y[k + 1] - y[k]) / h - (3.0 * a * a - 1.0) * h * y2[k] / 6.0 +
                 (3.0 * b * b - 1.0) * h * y2[k + 1] / 6.0;
  e.second = a * y2[k] + b * y2[k + 1];
  return e;
}

Evaluation evaluate(const double* x, const double* y, const double* y2, int n, double x0,
                    bool allowDecreasing) {
  if (n < 1) return {kNaN, kNaN, kNaN};
  if (n == 1) return {y[0], 0.0, 0.0};
  return evaluateInterval(x, y, y2, findInterval(x, n, x0, allowDecreasing), x0);
}

// Work space for NR_spline: on the stack for the short tables that make up
// nearly every call, on the heap beyond.
class WorkArray {
 public:
  explicit WorkArray(int n)
      : data_(n <= kInline ? inline_ : static_cast<double*>(std::malloc(sizeof(double) * n))) {}
  ~WorkArray() {
    if (data_ != inline_) std::free(data_);
  }
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  double* get() { return data_; }

 private:
  static constexpr int kInline = 128;
  double inline_[kInline];
  double* data_;
};

}  // namespace

void NR_spline(const double* x, const double* y, int n, double yp1, double ypn, double* y2) {
  if (handleDegenerate(n, nullptr, y2)) return;
  WorkArray work(n);
  double* u = work.get();
  if (u == nullptr) {
    // Out of memory: a spline of NaN is refused by every caller's validity test,
    // where stale second derivatives would pass silently.
    for (int i = 0; i < n; ++i) y2[i] = kNaN;
    return;
  }
  startWithSlope(x, y, yp1, y2, u);
  solveSecondDerivatives(x, y, n, ypn, y2, u);
}

void NR_spline_1st_and_2nd(const double* x, const double* y, int n, double yp1, double ypn,
                           double* dy, double* y2) {
  if (handleDegenerate(n, dy, y2)) return;
  startWithSlope(x, y, yp1, y2, dy);
  solveSecondDerivatives(x, y, n, ypn, y2, dy);
  for (int k = n - 2; k >= 0; --k) {
    dy[k + 1] = slopeAtRightEnd(x, y, y2, k);
    dy[k] = slopeAtLeftEnd(x, y, y2, k);
  }
}

void NR_spline_newBoundary(const double* x, const double* y, int n, double xb, double yb,
                           double yp1, double y2first, double ypn, double* dy, double* y2) {
  if (handleDegenerate(n, dy, y2)) return;
  double* u = dy;
  bool started = false;
  if (xb < 1e30) {
    const double h = x[1] - x[0];
    const double a = (x[1] - xb) / h;
    const double b = (xb - x[0]) / h;
    const double l = (a * a * a - a) * h * h / 6.0;
    // On x[0], x[1] or x[1] + h the point cannot fix the curvature at the first
    // knot (its weight vanishes); the next start condition is used instead.
    if (l != 0.0) {
      y2[0] = -((b * b * b - b) * h * h / 6.0) / l;
      u[0] = (yb - a * y[0] - b * y[1]) / l;
      started = true;
    }
  }
  if (!started && y2first < SPLINE_NATURAL_END_LIMIT) {
    y2[0] = 0.0;
    u[0] = y2first;
    started = true;
  }
  if (!started) startWithSlope(x, y, yp1, y2, u);
  solveSecondDerivatives(x, y, n, ypn, y2, u);
  for (int k = 0; k < n - 1; ++k) dy[k] = slopeAtLeftEnd(x, y, y2, k);
  dy[n - 1] = slopeAtRightEnd(x, y, y2, n - 2);
}

void NR_splint(const double* x, const double* y, const double* y2, int n, double* value,
               double x0) {
  *value = evaluate(x, y, y2, n, x0, true).value;
}

void NR_splint_1st(const double* x, const double* y, const double* y2, int n, double* value,
                   double* derivative, double x0) {
  const Evaluation e = evaluate(x, y, y2, n, x0, true);
  *value = e.value;
  *derivative = e.derivative;
}

void NR_splint_1st_and_2nd(const double* x, const double* y, const double* y2, int n, double* value,
                           double* derivative, double x0, double* second) {
  const Evaluation e = evaluate(x, y, y2, n, x0, false);
  *value = e.value;
  *derivative = e.derivative;
  *second = e.second;
}

void NR_splint_index_1st(const double* x, const double* y, const double* y2, int k, double* value,
                         double* derivative, double x0) {
  const Evaluation e = evaluateInterval(x, y, y2, k, x0);
  *value = e.value;
  *derivative = e.derivative;
}

void NR_splint_index_1st_and_2nd(const double* x, const double* y, const double* y2, int k,
                                 double* value, double* derivative, double x0, double* second) {
  const Evaluation e = evaluateInterval(x, y, y2, k, x0);
  *value = e.value;
  *derivative = e.derivative;
  *second = e.second;
}
