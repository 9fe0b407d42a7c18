#include "numerics/newton.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kNewtonSteps = 100;
// Relative step below which the iteration has stalled.
constexpr double kStallStep = 1e-14;
// Looser residual test for an estimate whose bracket has collapsed.
constexpr double kCollapsedResidual = 0.01;

}  // namespace

Korvella_CNewton* Korvella_CNewton_construct(KorvellaNewtonCallback callback, double bracketTolerance,
                                             double residualTolerance) {
  auto* record = static_cast<Korvella_CNewton*>(std::malloc(sizeof(Korvella_CNewton)));
  if (record != nullptr) Korvella_CNewton_initialize(record, callback, bracketTolerance, residualTolerance);
  return record;
}

void Korvella_CNewton_initialize(Korvella_CNewton* record, KorvellaNewtonCallback callback,
                                 double bracketTolerance, double residualTolerance) {
  record->residualTolerance = residualTolerance;
  record->bracketTolerance = bracketTolerance;
  record->callback = callback;
  record->getRoot = Korvella_CNewton_getRoot;
}

void Korvella_CNewton_destroy(Korvella_CNewton* record) { std::free(record); }

int Korvella_CNewton_getRoot(Korvella_CNewton* record, void* context, double* root, double target,
                             double xlow, double xhigh, double xstart) {
  const double tol = record->residualTolerance;
  const double btol = record->bracketTolerance;
  auto bracketOpen = [&] { return xhigh - xlow > btol * std::fabs(xlow + xhigh) / 2; };

  double x = xstart;
  if (x < xlow) x = xlow;
  if (x > xhigh) x = xhigh;
  double f = 0.0;
  double dfdx = 0.0;
  record->callback(context, &f, &dfdx, x);
  double r = f - target;
  double dx = 0.001;
  // Whether evaluated points of both signs bound the estimate: a bracket the
  // steps collapsed onto one of the given ends holds no root unless the
  // residual says so (the root lies beyond that end).
  const bool givenOpen = bracketOpen();
  bool lowMoved = false, highMoved = false;

  if (givenOpen) {
    for (int iteration = 0;; ++iteration) {
      // A point without a value (a state the model cannot give there) offers
      // no step: going on would feed NaN to every later evaluation.
      if (!std::isfinite(r) || std::fabs(r) <= tol * std::fabs(f) + tol ||
          std::fabs(dx) / std::fabs(x) <= kStallStep || iteration >= kNewtonSteps)
        break;
      dx = -r / dfdx;
      x += dx;
      if ((dx < 0 && x < xlow) || (dx > 0 && x > xhigh)) x = 0.5 * (xlow + xhigh);
      record->callback(context, &f, &dfdx, x);
      r = f - target;
      if (dfdx * r > 0)
        xhigh = x, highMoved = true;
      else if (dfdx * r < 0)
        xlow = x, lowMoved = true;
      if (!bracketOpen()) break;
    }
  }
  *root = x;
  // A stalled step alone is no proof of a root: only the residual decides,
  // loosely once the bracket has collapsed onto the estimate.
  const bool collapsed = xhigh - xlow < btol * std::fabs(xlow + xhigh) / 2;
  const bool bounded = !givenOpen || (lowMoved && highMoved);
  if (collapsed && bounded && std::fabs(r) < kCollapsedResidual * std::fabs(f) + kCollapsedResidual) return 1;
  return std::fabs(r) < tol * std::fabs(f) + tol ? 1 : 0;
}

double GetRoot(InternalSolver* s) {
  double x = s->start;
  if (x < s->xmin) x = s->xmin;
  if (x > s->xmax) x = s->xmax;
  double r = s->value(s, x);
  if (s->xmax - s->xmin <= s->bracketTolerance) return x;
  double step = 0.001;
  for (int iteration = 0;; ++iteration) {
    if (std::fabs(r) <= s->residualTolerance || step == 0.0 || iteration >= kNewtonSteps) return x;
    const double d = s->derivative(s, x);
    step = r / d;
    x -= step;
    if ((step > 0 && x < s->xmin) || (step < 0 && x > s->xmax)) x = s->xmin + 0.5 * (s->xmax - s->xmin);
    r = s->value(s, x);
    // the derivative of the previous point decides the side
    if (d * r > 0) {
      s->xmax = x;
      if (x - s->xmin <= s->bracketTolerance) return x;
    } else {
      s->xmin = x;
      if (s->xmax - x <= s->bracketTolerance) return x;
    }
  }
}

InternalSolver* constructInternalSolver(double start) {
  auto* record = static_cast<InternalSolver*>(std::calloc(1, sizeof(InternalSolver)));
  if (record != nullptr) record->start = start;
  return record;
}

void destructInternalSolver(InternalSolver* record) { std::free(record); }
