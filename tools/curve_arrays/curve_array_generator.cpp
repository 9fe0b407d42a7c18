#include "curve_array_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvella/vlefluid.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/interpolation/rt_curve_array_core.h"

namespace curvearrays {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCurveSamples = 41;
constexpr int kTransportSamples = 41;
// Relative distance of the last subcritical isobar below the critical one of
// the printed R744 pair 7377164.17312512 / 7377300 Pa.
constexpr double kR744LastGap = (7377300.0 - 7377164.17312512) / 7377300.0;

const char* const kZoneNames[RT_ZONES] = {"R1", "R2", "L1", "L2"};
const char* const kQuantityNames[RT_QUANTITIES] = {"T", "v", "s", "Nu", "kappa", "Lambda"};

bool isCurve(int q) { return q != RT_Q_NU && q != RT_Q_LAMBDA; }
bool relative(int q) { return q != RT_Q_T && q != RT_Q_S; }
int degreeOf(int q) { return q == RT_Q_NU ? RT_NU_DEGREE : RT_LAMBDA_DEGREE; }

// ---- least squares ------------------------------------------------------------

// Minimises |A c - b| (A m x n, row-major) by Householder QR. False when the
// columns are (numerically) dependent.
bool leastSquares(int m, int n, std::vector<double> A, std::vector<double> b, double* c) {
  if (m < n) return false;
  double largest = 0;
  for (int j = 0; j < n; ++j) {
    double norm = 0;
    for (int i = j; i < m; ++i) norm += A[i * n + j] * A[i * n + j];
    norm = std::sqrt(norm);
    if (j == 0) largest = norm;
    if (norm <= 1e-13 * largest || norm == 0) return false;
    const double alpha = A[j * n + j] > 0 ? -norm : norm;
    std::vector<double> v(m - j);
    for (int i = j; i < m; ++i) v[i - j] = A[i * n + j];
    v[0] -= alpha;
    double vv = 0;
    for (double x : v) vv += x * x;
    if (vv == 0) return false;
    for (int k = j; k < n; ++k) {
      double dot = 0;
      for (int i = j; i < m; ++i) dot += v[i - j] * A[i * n + k];
      const double f = 2 * dot / vv;
      for (int i = j; i < m; ++i) A[i * n + k] -= f * v[i - j];
    }
    double dot = 0;
    for (int i = j; i < m; ++i) dot += v[i - j] * b[i];
    const double f = 2 * dot / vv;
    for (int i = j; i < m; ++i) b[i] -= f * v[i - j];
    largest = std::max(largest, std::fabs(A[j * n + j]));
  }
  for (int j = n - 1; j >= 0; --j) {
    double sum = b[j];
    for (int k = j + 1; k < n; ++k) sum -= A[j * n + k] * c[k];
    c[j] = sum / A[j * n + j];
  }
  return true;
}

struct Points {
  std::vector<double> a, y, w;  // abscissa, target, weight
  size_t size() const { return a.size(); }
};

// y = c0 + c1 x + c2 x^2 + c3 x^3 + c4 atan(c5 x), x = h - h0.
struct Curve {
  double h0 = 0;
  double c[6] = {0, 0, 0, 0, 0, 0};
  double value(double h) const {
    const double x = h - h0;
    return c[0] + x * (c[1] + x * (c[2] + x * c[3])) + c[4] * std::atan(c[5] * x);
  }
};

double weightedResidual(const Points& pts, const Curve& curve, double* worst) {
  double sum = 0, big = 0;
  for (size_t j = 0; j < pts.size(); ++j) {
    const double e = (curve.value(pts.a[j]) - pts.y[j]) * pts.w[j];
    sum += e * e;
    big = std::max(big, std::fabs(e));
  }
  if (worst) *worst = big;
  return sum;
}

// Least squares at a fixed scaled c5 (0: the plain cubic); degree limits the
// polynomial part when there are few points.
bool fitAt(const Points& pts, double h0, double scale, double c5s, int degree, Curve* out) {
  const int m = static_cast<int>(pts.size());
  const bool arctan = c5s > 0;
  const int n = degree + 1 + (arctan ? 1 : 0);
  std::vector<double> A(static_cast<size_t>(m) * n), b(m);
  for (int j = 0; j < m; ++j) {
    const double u = (pts.a[j] - h0) / scale;
    double power = 1;
    for (int k = 0; k <= degree; ++k) {
      A[j * n + k] = power * pts.w[j];
      power *= u;
    }
    if (arctan) A[j * n + degree + 1] = std::atan(c5s * u) * pts.w[j];
    b[j] = pts.y[j] * pts.w[j];
  }
  double c[6] = {0, 0, 0, 0, 0, 0};
  if (!leastSquares(m, n, A, b, c)) return false;
  Curve curve;
  curve.h0 = h0;
  double factor = 1;
  for (int k = 0; k <= degree; ++k) {
    curve.c[k] = c[k] / factor;
    factor *= scale;
  }
  if (arctan) {
    curve.c[4] = c[degree + 1];
    curve.c[5] = c5s / scale;
  }
  *out = curve;
  return true;
}

// Linear part at fixed origin and c5 refined towards the smallest largest
// miss: Lawson's reweighted least squares.
Curve lawson(const Points& pts, double h0, double scale, double c5s, int degree, int rounds,
             double* worst) {
  Curve best;
  double bestWorst = HUGE_VAL;
  Points weighted = pts;
  std::vector<double> u(pts.size(), 1.0);
  for (int round = 0; round <= rounds; ++round) {
    for (size_t j = 0; j < pts.size(); ++j) weighted.w[j] = pts.w[j] * std::sqrt(u[j]);
    Curve c;
    if (!fitAt(weighted, h0, scale, c5s, degree, &c)) break;
    double big;
    weightedResidual(pts, c, &big);
    if (big < bestWorst) {
      bestWorst = big;
      best = c;
    }
    double total = 0;
    for (size_t j = 0; j < pts.size(); ++j) {
      const double e = std::fabs((c.value(pts.a[j]) - pts.y[j]) * pts.w[j]);
      u[j] *= e + 1e-3 * big;
      total += u[j];
    }
    if (!(total > 0)) break;
    for (double& x : u) x /= total / pts.size();
  }
  *worst = bestWorst;
  return best;
}

// The arctangent-cubic over the samples: for each origin a one-dimensional
// search for c5 (grid, then golden section on its logarithm) with the linear
// coefficients by least squares; the origin and c5 with the smallest largest
// miss win, and their linear part is reweighted towards the smallest largest
// miss.
Curve fitCurve(const Points& pts, const std::vector<double>& origins) {
  Curve best;
  const int m = static_cast<int>(pts.size());
  if (m == 0) return best;
  const int degree = std::min(3, m - 1);
  double bestWorst = HUGE_VAL, bestH0 = 0, bestScale = 1, bestC5 = 0;
  auto scaleOf = [&](double h0) {
    double scale = 0;
    for (double a : pts.a) scale = std::max(scale, std::fabs(a - h0));
    return scale > 0 ? scale : 1.0;
  };
  auto worstAt = [&](double h0, double scale, double c5s) {
    Curve c;
    if (!fitAt(pts, h0, scale, c5s, degree, &c)) return HUGE_VAL;
    double big;
    weightedResidual(pts, c, &big);
    return big;
  };
  // Best c5 at one origin; returns the largest miss.
  auto searchC5 = [&](double h0, double* c5Out) {
    const double scale = scaleOf(h0);
    double found = worstAt(h0, scale, 0);
    *c5Out = 0;
    if (m < 7) return found;
    constexpr int kGrid = 46;
    auto logAt = [](int i) { return -1.0 + 4.5 * i / (kGrid - 1); };
    double gridBest = HUGE_VAL;
    int gridIndex = -1;
    for (int i = 0; i < kGrid; ++i) {
      const double w = worstAt(h0, scale, std::pow(10.0, logAt(i)));
      if (w < gridBest) {
        gridBest = w;
        gridIndex = i;
      }
    }
    if (gridIndex < 0) return found;
    if (gridBest < found) {
      found = gridBest;
      *c5Out = std::pow(10.0, logAt(gridIndex));
    }
    double lo = logAt(std::max(0, gridIndex - 1)), hi = logAt(std::min(kGrid - 1, gridIndex + 1));
    const double g = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = worstAt(h0, scale, std::pow(10.0, x1)), f2 = worstAt(h0, scale, std::pow(10.0, x2));
    for (int it = 0; it < 30; ++it) {
      if (f1 < f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = hi - g * (hi - lo);
        f1 = worstAt(h0, scale, std::pow(10.0, x1));
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + g * (hi - lo);
        f2 = worstAt(h0, scale, std::pow(10.0, x2));
      }
    }
    const double x = f1 < f2 ? x1 : x2, f = std::min(f1, f2);
    if (f < found) {
      found = f;
      *c5Out = std::pow(10.0, x);
    }
    return found;
  };
  auto consider = [&](double h0) {
    double c5;
    const double w = searchC5(h0, &c5);
    if (w < bestWorst) {
      bestWorst = w;
      bestH0 = h0;
      bestScale = scaleOf(h0);
      bestC5 = c5;
    }
    return w;
  };
  for (double h0 : origins) consider(h0);
  // Refine the origin by a golden-section search around the best one.
  if (m >= 7) {
    const double lo0 = *std::min_element(pts.a.begin(), pts.a.end());
    const double hi0 = *std::max_element(pts.a.begin(), pts.a.end());
    const double width = hi0 - lo0;
    double lo = std::max(lo0 - 0.25 * width, bestH0 - 0.25 * width);
    double hi = std::min(hi0 + 0.25 * width, bestH0 + 0.25 * width);
    const double g = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = consider(x1), f2 = consider(x2);
    for (int it = 0; it < 20; ++it) {
      if (f1 < f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = hi - g * (hi - lo);
        f1 = consider(x1);
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + g * (hi - lo);
        f2 = consider(x2);
      }
    }
  }
  double worst;
  best = lawson(pts, bestH0, bestScale, bestC5, degree, 30, &worst);
  if (!(worst <= bestWorst)) fitAt(pts, bestH0, bestScale, bestC5, degree, &best);
  return best;
}

// Polynomial in x of the given degree, fitted in scaled x (least squares,
// reweighted towards the smallest largest relative miss) and returned with
// raw-x coefficients.
std::vector<double> fitPolynomial(const Points& pts, int degree) {
  std::vector<double> coefficients(degree + 1, 0.0);
  const int m = static_cast<int>(pts.size());
  if (m == 0) return coefficients;
  double scale = 0;
  for (double a : pts.a) scale = std::max(scale, std::fabs(a));
  if (!(scale > 0)) scale = 1;
  std::vector<double> u(m, 1.0);
  double bestWorst = HUGE_VAL;
  for (int d = std::min(degree, m - 1); d >= 0 && bestWorst == HUGE_VAL; --d) {
    const int n = d + 1;
    for (int round = 0; round <= 30; ++round) {
      std::vector<double> A(static_cast<size_t>(m) * n), b(m);
      for (int j = 0; j < m; ++j) {
        const double w = pts.w[j] * std::sqrt(u[j]);
        const double x = pts.a[j] / scale;
        double power = 1;
        for (int k = 0; k < n; ++k) {
          A[j * n + k] = power * w;
          power *= x;
        }
        b[j] = pts.y[j] * w;
      }
      double c[RT_LAMBDA_DEGREE + 1] = {};
      if (!leastSquares(m, n, A, b, c)) break;
      std::vector<double> raw(degree + 1, 0.0);
      double factor = 1;
      for (int k = 0; k < n; ++k) {
        raw[k] = c[k] / factor;
        factor *= scale;
      }
      double big = 0;
      std::vector<double> e(m);
      for (int j = 0; j < m; ++j) {
        double v = raw[n - 1];
        for (int k = n - 2; k >= 0; --k) v = v * pts.a[j] + raw[k];
        e[j] = std::fabs((v - pts.y[j]) * pts.w[j]);
        big = std::max(big, e[j]);
      }
      if (big < bestWorst) {
        bestWorst = big;
        coefficients = raw;
      }
      double total = 0;
      for (int j = 0; j < m; ++j) {
        u[j] *= e[j] + 1e-3 * big;
        total += u[j];
      }
      if (!(total > 0)) break;
      for (double& x : u) x /= total / m;
    }
  }
  return coefficients;
}

// ---- the source ----------------------------------------------------------------

struct SourceState {
  bool ok = false;         // one-phase state with finite thermodynamic values
  bool transportOk = false;  // and a viscosity and conductivity
  double T, d, s, cp, beta, kappa, eta, lambda, q;
};

// A source's dilute-gas conductivity extrapolated below its range can fall
// towards zero (R1234yf vapour below about 150 K), where 1/lambda has a pole
// no polynomial follows; such values, and failure markers, are no samples.
bool plausibleTransport(double eta, double lambda) {
  return std::isfinite(eta) && std::isfinite(lambda) && eta > 1e-6 && eta < 10 && lambda > 2e-3 &&
         lambda < 10;
}

struct Saturation {
  double dl, hl, sl, Tl, dv, hv, sv, Tv;
};

class Source {
 public:
  Source(const char* name, _CallbackFunctions* context) : context_(context) {
    object_ = Korvella_VLEFluid_createExternalObject(name, 1 | 4, nullptr, 1, "curve-array generator");
    if (!object_) return;
    // A table builder's source: it samples the saturation its table ends in.
    VLEFluidMixtureCache_sampleUnstableStates(object_);
    double d, h, p, s, T;
    Korvella_VLEFluid_criticalDataRecord_xi(nullptr, object_, &d, &h, &p, &s, &T);
    critical_ = {d, h, p, s, T};
    pTriple_ = Korvella_VLEFluid_Cached_triplePressure_n(0, object_);
    TTriple_ = Korvella_VLEFluid_Cached_tripleTemperature_n(0, object_);
    // A source without a conductivity of its own (CO2 today) gets the 2016
    // correlation evaluated on its states.
    const SourceState probe = rawAt(2 * p, 1.5 * h);
    if (std::strcmp(name, "CO2") == 0 && !(probe.lambda > 1e-10)) {
      co2_ = std::make_unique<Co2Conductivity>(context_);
      if (!co2_->ready()) co2_.reset();
    }
  }
  ~Source() {
    if (object_) Korvella_VLEFluid_destroyExternalObject(object_);
  }
  bool ok() const { return object_ != nullptr; }
  bool usesCo2Correlation() const { return co2_ != nullptr; }
  struct Critical {
    double d, h, p, s, T;
  };
  const Critical& critical() const { return critical_; }
  double pTriple() const { return pTriple_; }
  double TTriple() const { return TTriple_; }

  SourceState at(double p, double h) {
    SourceState st = rawAt(p, h);
    if (st.ok && co2_) st.lambda = co2_->lambda(st.d, st.T, st.cp, cvOf(st), st.beta, st.kappa);
    st.transportOk = st.ok && plausibleTransport(st.eta, st.lambda);
    return st;
  }

  Saturation saturationAt(double p) {
    Saturation s{};
    double pl, pv;
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, object_, &s.dl, &s.hl, &pl, &s.sl, &s.Tl,
                                               &s.dv, &s.hv, &pv, &s.sv, &s.Tv);
    return s;
  }
  double bubblePressureAt(double T) {
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_Txi(T, nullptr, object_, &dl, &hl, &pl, &sl, &Tl, &dv,
                                               &hv, &pv, &sv, &Tv);
    return pl;
  }
  double enthalpyAt(double p, double T) {
    return Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, object_);
  }
  double surfaceTensionAt(double p, double h) {
    double Pr, lambda, eta, sigma;
    Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, object_, &Pr, &lambda, &eta, &sigma);
    return sigma;
  }

 private:
  SourceState rawAt(double p, double h) {
    SourceState st;
    double cv, drhodp, drhodh, w, gamma, Pr, sigma;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, object_, &st.d, &st.s, &st.T);
    Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, object_, &st.q, &st.cp, &cv, &st.beta,
                                                &st.kappa, &drhodp, &drhodh, nullptr, &w, &gamma);
    Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, object_, &Pr, &st.lambda, &st.eta,
                                               &sigma);
    cv_ = cv;
    st.ok = st.d > 0 && st.T > 0 && st.cp > 0 && st.kappa > 0 && std::isfinite(st.s) &&
            std::isfinite(st.beta) && std::isfinite(st.cp) && !(st.q > 0 && st.q < 1);
    return st;
  }
  double cvOf(const SourceState&) const { return cv_; }

  _CallbackFunctions* context_;
  void* object_ = nullptr;
  Critical critical_{};
  double pTriple_ = -1, TTriple_ = -1;
  double cv_ = -1;
  std::unique_ptr<Co2Conductivity> co2_;
};

// ---- zones ---------------------------------------------------------------------

struct IsobarLines {
  double p, hb, hd;  // bubble and dew enthalpy (h_c at and above p_c)
  double g, r1v, r1l, r2l, b, hLow;
};

struct Range {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  bool empty() const { return !(hi > lo); }
  void add(double a, double b) {
    if (!(b > a)) return;
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  }
};

IsobarLines linesAt(const RTGeneralData& g, double p, double pc, double hc, double hb, double hd,
                    double hLow) {
  IsobarLines l;
  l.p = p;
  l.hb = hb;
  l.hd = hd;
  l.g = p < pc ? hd : (p == pc ? hc : hc + (p - pc) * g.supercriticalSlope);
  l.r1v = RTCurveArrayCoreModel_switchEnthalpy(g.vapourSwitch1, g.vapourSwitch1Mode, l.g, g.hMax);
  l.b = p < pc ? hb : l.g;
  l.r1l = RTCurveArrayCoreModel_switchEnthalpy(g.liquidSwitch1, g.liquidSwitch1Mode, l.b, g.hMin);
  l.r2l = RTCurveArrayCoreModel_switchEnthalpy(g.liquidSwitch2, g.liquidSwitch2Mode, l.r1l, g.hMin);
  l.hLow = std::max(g.hMin, hLow);
  return l;
}

// Enthalpy extent of a curve zone at one isobar. Fluids without L2 tables
// fit their L1 table over the whole liquid side.
Range curveRange(const RTGeneralData& g, const IsobarLines& l, int zone, bool ownL2) {
  Range r;
  switch (zone) {
    case RT_ZONE_R1:
      r.add(l.g, std::max(l.g, l.r1v));
      break;
    case RT_ZONE_R2:
      r.add(std::max(l.g, l.r1v), g.hMax);
      break;
    case RT_ZONE_L1:
      if (ownL2)
        r.add(l.r1l, l.b);
      else
        r.add(l.hLow, l.b);
      break;
    default:
      if (ownL2) r.add(l.hLow, l.r1l);
      break;
  }
  return r;
}

// Transport zone: reference enthalpy and extent of x = h - reference.
Range transportRange(const RTGeneralData& g, const IsobarLines& l, int zone, bool ownL2,
                     double* reference) {
  Range r;
  switch (zone) {
    case RT_ZONE_R1:
      *reference = l.g;
      r.add(0, l.r1v - l.g);
      break;
    case RT_ZONE_R2:
      *reference = l.r1v;
      r.add(std::max(0.0, l.g - l.r1v), g.hMax - l.r1v);
      break;
    case RT_ZONE_L1:
      *reference = l.b;
      if (ownL2)
        r.add(l.r1l - l.b, 0);
      else
        r.add(std::max(l.r2l, l.hLow) - l.r1l, 0);  // r1l == b
      break;
    default:
      *reference = l.r1l;
      if (ownL2) r.add(std::max(l.r2l, l.hLow) - l.r1l, 0);
      break;
  }
  return r;
}

std::vector<double> lobatto(double lo, double hi, int n) {
  std::vector<double> x(n);
  for (int j = 0; j < n; ++j) x[j] = 0.5 * (lo + hi) - 0.5 * (hi - lo) * std::cos(kPi * j / (n - 1));
  return x;
}

double targetOf(int q, const SourceState& st) {
  switch (q) {
    case RT_Q_T:
      return st.T;
    case RT_Q_V:
      return 1.0 / st.d;
    case RT_Q_S:
      return st.s;
    case RT_Q_KAPPA:
      return 1.0 / st.kappa;
    case RT_Q_NU:
      return st.d / st.eta;
    default:
      return 1.0 / st.lambda;
  }
}

// ---- the pressure table --------------------------------------------------------

std::vector<double> pressureTable(const FluidSpec& spec, double p0, double pc) {
  const int ci = spec.general.criticalIndex, n = spec.general.numberOfIsobars;
  const SubcriticalRule& rule = spec.subcritical;
  std::vector<double> P(n);
  // Subcritical entries uniform in z = ln(p + floor) + w ln(p_c / (p_c - p)):
  // even steps in ln p above the floor (the vapour entropy, interpolated
  // linearly in p, misses by R (step in ln p)^2 / 8), and steps shrinking in
  // proportion to the distance from p_c near it, where the saturation lines
  // have an infinite slope. Entry 1 sits just above entry 0: below entry 1
  // the curves are extrapolated from entries 1 and 2.
  auto z = [&](double p) {
    return std::log(p + rule.floor) + rule.crowding * std::log(pc / (pc - p));
  };
  const double last = pc * (1.0 - rule.lastGap);
  P[0] = p0;
  P[1] = 1.02 * p0;
  const double z0 = z(P[1]), z1 = z(last);
  for (int i = 2; i < ci - 1; ++i) {
    const double target = z0 + (z1 - z0) * (i - 1) / (ci - 2);
    double lo = P[i - 1], hi = last;
    for (int it = 0; it < 200; ++it) {
      const double mid = 0.5 * (lo + hi);
      if (z(mid) < target)
        lo = mid;
      else
        hi = mid;
    }
    P[i] = 0.5 * (lo + hi);
  }
  P[ci - 1] = last;
  P[ci] = pc;
  double p = spec.stepBase > 0 ? spec.stepBase : pc;
  int i = ci + 1;
  for (const PressureSteps& s : spec.steps)
    for (int k = 0; k < s.count && i < n; ++k) {
      p += s.step;
      P[i++] = p;
    }
  return P;
}

// The pseudo-pure blends glide between their bubble and dew lines.
bool isBlend(const FluidSpec& spec) { return std::strstr(spec.source, "PPF") != nullptr; }

// Plain text without quotes or backslashes: it goes into a string literal.
std::string modelsText(const FluidSpec& spec, bool co2Correlation) {
  std::string text = std::string("the Helmholtz model Korvella.") + spec.source +
                     " with its default reference state";
  if (co2Correlation)
    text += ", its thermal conductivity by the 2016 CO2 correlation (Huber et al., J. Phys. Chem. "
            "Ref. Data 45, 013102) on its states";
  return text;
}

}  // namespace

// ---- fluid specifications ----------------------------------------------------------

const std::vector<FluidSpec>& fluidSpecs() {
  static const std::vector<FluidSpec> specs = [] {
    const double slope = 1.0 / 153.0;
    std::vector<FluidSpec> s;
    // Bounds the curve form cannot meet: 1/kappa next to the pseudo-critical
    // line just beyond 1.2 p_c, and the R1234yf liquid, which spans 122 K
    // to the critical point in one curve.
    const double kappaLoose = 6e-3;
    s.push_back({"R744", "CO2", "r744",
                 {95, 160, 0.0440098, 0, 100000, 1, 700000, 0, 700000, 0.25, 2, 5.0 / 12.0, 2, 80000},
                 true, 6, true, 518031.917298395, 0, 7377300, {0, 0.5, kR744LastGap}, 0,
                 {{5000, 8}, {82700, 1}, {75000, 20}, {150000, 10}, {300000, 15}, {500000, 10}},
                 {{RT_Q_KAPPA, RT_ZONE_R1, kappaLoose}}});
    s.push_back({"R134a", "R134a", "r134a",
                 {49, 70, 0.102032, slope, 500000, 0, 850000, 0, 850000, 0, 2, 0.5, 2, 50000},
                 false, 10, false, 0, 0, 0, {0, 0.25, 1e-3}, 4059280,
                 {{100000, 6}, {200000, 6}, {500000, 8}},
                 {{RT_Q_KAPPA, RT_ZONE_R1, kappaLoose}, {RT_Q_KAPPA, RT_ZONE_L1, 1.5e-2}}});
    s.push_back({"R1234yf", "R1234yf", "r1234yf",
                 {49, 70, 0.1140415928, slope, 350000, 0, 585000, 0, 585000, 0, 2, 0.5, 2, -27000},
                 false, 10, false, 0, 0, 0, {0, 0.5, 1e-3}, 0,
                 {{100000, 6}, {200000, 6}, {500000, 8}},
                 {{RT_Q_T, RT_ZONE_L1, 0.15},
                  {RT_Q_KAPPA, RT_ZONE_R2, 1.5e-2},
                  {RT_Q_KAPPA, RT_ZONE_L1, 2e-2}}});
    s.push_back({"R410A", "R410APPF", "r410a",
                 {52, 73, 0.0725854, slope, 440000, 0, 650000, 0, 650000, 0, 2, 0.5, 2, 100000},
                 false, 10, false, 0, 0, 0, {0, 0.4, 1e-4}, 0,
                 {{100000, 6}, {200000, 6}, {500000, 8}},
                 {{RT_Q_KAPPA, RT_ZONE_L1, kappaLoose}}});
    s.push_back({"R407C", "R407CPPF", "r407c",
                 {97, 136, 0.0862036, slope, 500000, 0, 700000, 0, 700000, 0, 2, 0.5, 2, 105000},
                 false, 6, true, 0, 230, 0, {0, 0.5, kR744LastGap}, 0,
                 {{100000, 14}, {200000, 12}, {500000, 12}},
                 {{RT_Q_KAPPA, RT_ZONE_L1, kappaLoose}}});
    s.push_back({"R718", "Water", "r718",
                 {95, 160, 0.018015268, 0, 500000, 1, 4000000, 0, 4000000, 1.0 / 3.0, 2, 1.0 / 3.0, 2,
                  0},
                 true, 6, false, 0, 0, 0, {0, 0.2, 1e-3}, 0,
                 {{50000, 10}, {100000, 20}, {200000, 20}, {450000, 13}, {235000, 1}},
                 {{RT_Q_KAPPA, RT_ZONE_R1, kappaLoose}, {RT_Q_KAPPA, RT_ZONE_L1, kappaLoose}}});
    return s;
  }();
  return specs;
}

const FluidSpec* findFluidSpec(const char* table) {
  for (const FluidSpec& s : fluidSpecs())
    if (std::strcmp(s.table, table) == 0) return &s;
  return nullptr;
}

int FluidTables::rows(int q) const {
  if (isCurve(q)) return RT_CURVE_ROWS;
  return q == RT_Q_NU ? spec->nuRows : RT_LAMBDA_DEGREE + 1;
}

// ---- generation ---------------------------------------------------------------------

namespace {

// The core's one-phase states halfway between neighbouring isobars against
// the source: what a host sees, interpolation in pressure included.
void checkBetweenIsobars(FluidTables& t, Source& source, const std::vector<IsobarLines>& lines,
                         double pc, double TTriple) {
  RTCurveArrayTables view{};
  view.fluid = t.spec->table;
  view.sources = "";
  view.general = &t.spec->general;
  view.pressure = t.pressure.data();
  view.sat = t.sat.data();
  for (int i = 0; i < RT_QUANTITIES * RT_ZONES; ++i)
    view.fit[i] = t.fit[i].empty() ? nullptr : t.fit[i].data();
  view.nuRows = t.spec->nuRows;
  RTRefrigerant* r = createRTRefrigerantFromTables(&view, nullptr);
  if (!r) return;
  const std::vector<double>& P = t.pressure;
  const double hMax = t.spec->general.hMax;
  // The outermost intervals are extrapolated from their inner neighbours by
  // design; they are left out.
  for (size_t k = 1; k + 2 < P.size(); ++k) {
    const double p = std::sqrt(P[k] * P[k + 1]);
    const double lo = std::max(lines[k].hLow, lines[k + 1].hLow);
    if (!(lo < hMax)) continue;
    const bool near = p >= 0.95 * pc && p <= 1.2 * pc;
    for (int j = 0; j <= 40; ++j) {
      const double h = lo + (hMax - lo) * j / 40.0;
      const SourceState st = source.at(p, h);
      if (!st.ok || st.T < TTriple) continue;
      double q;
      RTCurveArrayCoreModel_steamMassFraction(&q, r, p, h);
      if (q >= 0 && q <= 1) continue;
      // Below the second liquid switch transport continues along a tangent,
      // not a fit: those states are reported apart.
      const bool tangent = h <= RTCurveArrayCoreModel_switchEnthalpy(
                                    t.spec->general.liquidSwitch2, t.spec->general.liquidSwitch2Mode,
                                    lines[k].r1l, t.spec->general.hMin) ||
                           h <= RTCurveArrayCoreModel_switchEnthalpy(
                                    t.spec->general.liquidSwitch2, t.spec->general.liquidSwitch2Mode,
                                    lines[k + 1].r1l, t.spec->general.hMin);
      double T, cp, v, dvdh, dvdp, s, kappa, lambda, nu;
      RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T, &cp, r, p, h);
      RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&v, &dvdh, &dvdp, r, p, h);
      RTCurveArrayCoreModel_specificEntropy(&s, r, p, h);
      RTCurveArrayCoreModel_compressibility(&kappa, r, p, h);
      RTCurveArrayCoreModel_thermalConductivity(&lambda, r, p, h);
      RTCurveArrayCoreModel_kinematicViscosity(&nu, r, p, h);
      const double miss[7] = {std::fabs(T - st.T),
                              std::fabs(1 / v - st.d) / st.d,
                              std::fabs(s - st.s),
                              std::fabs(kappa - st.kappa) / st.kappa,
                              std::fabs(cp - st.cp) / st.cp,
                              st.transportOk ? std::fabs(nu / v - st.eta) / st.eta : 0.0,
                              st.transportOk ? std::fabs(lambda - st.lambda) / st.lambda : 0.0};
      for (int m = 0; m < 7; ++m) {
        const double e = std::isfinite(miss[m]) ? miss[m] : HUGE_VAL;
        if (m >= 5 && tangent) {
          t.tangentWorst[m - 5] = std::max(t.tangentWorst[m - 5], e);
        } else if (near) {
          t.midWorstNearCritical[m] = std::max(t.midWorstNearCritical[m], e);
        } else if (e > t.midWorst[m]) {
          t.midWorst[m] = e;
          t.midWorstP[m] = p;
          t.midWorstH[m] = h;
        }
      }
    }
  }
  destroyRTRefrigerant(r);
}

}  // namespace

bool generateFluid(const FluidSpec& spec, _CallbackFunctions* context, FluidTables& t,
                   std::string* why, const std::vector<int>& only) {
  Source source(spec.source, context);
  if (!source.ok()) {
    if (why) *why = std::string("cannot open ") + spec.source;
    return false;
  }
  const RTGeneralData& g = spec.general;
  const int ci = g.criticalIndex, n = g.numberOfIsobars, cols = ci + 1;
  t.spec = &spec;
  t.sourceModels = modelsText(spec, source.usesCo2Correlation());
  const double pc = spec.criticalPressure > 0 ? spec.criticalPressure : source.critical().p;
  double p0 = source.pTriple();
  if (spec.firstPressure > 0) p0 = spec.firstPressure;
  if (spec.firstBubbleTemperature > 0) p0 = source.bubblePressureAt(spec.firstBubbleTemperature);
  if (!(p0 > 0 && p0 < pc)) {
    if (why) *why = "no triple-point pressure below the critical pressure";
    return false;
  }
  t.pressure = pressureTable(spec, p0, pc);
  const std::vector<double>& P = t.pressure;
  const double hc = source.critical().h;
  const double TTriple = source.TTriple();

  // Saturation table.
  t.sat.assign(static_cast<size_t>(RT_SAT_ROWS) * cols, 0.0);
  auto set = [&](int row, int i, double v) { t.sat[row * cols + i] = v; };
  // Saturated phases' values from the one-phase side, a hair away. A column
  // where the source gives no transport values takes the nearest column's.
  std::vector<char> liquidTransport(cols, 0), vapourTransport(cols, 0);
  auto additional = [&](int i, double p, const Saturation& s) {
    const double dh = 1e-7 * std::max(1.0, std::fabs(s.hv - s.hl));
    const SourceState l = source.at(p, s.hl - dh), v = source.at(p, s.hv + dh);
    set(RT_SAT_CPINV_LIQ, i, 1 / l.cp);
    set(RT_SAT_CPINV_VAP, i, 1 / v.cp);
    set(RT_SAT_BETAINV_LIQ, i, 1 / l.beta);
    set(RT_SAT_BETAINV_VAP, i, 1 / v.beta);
    set(RT_SAT_KAPPAINV_LIQ, i, 1 / l.kappa);
    set(RT_SAT_KAPPAINV_VAP, i, 1 / v.kappa);
    set(RT_SAT_LAMBDAINV_LIQ, i, 1 / l.lambda);
    set(RT_SAT_LAMBDAINV_VAP, i, 1 / v.lambda);
    set(RT_SAT_NUINV_LIQ, i, l.d / l.eta);
    set(RT_SAT_NUINV_VAP, i, v.d / v.eta);
    liquidTransport[i] = l.transportOk;
    vapourTransport[i] = v.transportOk;
  };
  std::vector<double> hbAt(n), hdAt(n);
  for (int i = 0; i < ci; ++i) {
    const Saturation s = source.saturationAt(P[i]);
    set(RT_SAT_H_BUBBLE, i, s.hl);
    set(RT_SAT_H_DEW, i, s.hv);
    set(RT_SAT_T_BUBBLE, i, s.Tl);
    // A pure fluid's two saturation temperatures differ only by the source's
    // solver tolerance; one row for both keeps bubble and dew pressures equal.
    set(RT_SAT_T_DEW, i, isBlend(spec) ? s.Tv : s.Tl);
    set(RT_SAT_V_LIQ, i, 1 / s.dl);
    set(RT_SAT_V_VAP, i, 1 / s.dv);
    set(RT_SAT_S_BUBBLE, i, s.sl);
    set(RT_SAT_S_DEW, i, s.sv);
    const double sigma = source.surfaceTensionAt(P[i], 0.5 * (s.hl + s.hv));
    set(RT_SAT_SIGMA_LIQ, i, sigma);
    set(RT_SAT_SIGMA_VAP, i, sigma);
    additional(i, P[i], s);
    hbAt[i] = s.hl;
    hdAt[i] = s.hv;
  }
  {
    const Source::Critical& c = source.critical();
    set(RT_SAT_H_BUBBLE, ci, c.h);
    set(RT_SAT_H_DEW, ci, c.h);
    set(RT_SAT_T_BUBBLE, ci, c.T);
    set(RT_SAT_T_DEW, ci, c.T);
    set(RT_SAT_V_LIQ, ci, 1 / c.d);
    set(RT_SAT_V_VAP, ci, 1 / c.d);
    set(RT_SAT_S_BUBBLE, ci, c.s);
    set(RT_SAT_S_DEW, ci, c.s);
    // cp, beta, kappa and lambda diverge at the critical point: the critical
    // column takes the saturated values halfway to the last subcritical isobar.
    const double pHalf = 0.5 * (P[ci - 1] + pc);
    additional(ci, pHalf, source.saturationAt(pHalf));
  }
  for (auto [valid, rows] : {std::pair{&liquidTransport, std::pair{RT_SAT_LAMBDAINV_LIQ, RT_SAT_NUINV_LIQ}},
                             std::pair{&vapourTransport, std::pair{RT_SAT_LAMBDAINV_VAP, RT_SAT_NUINV_VAP}}}) {
    const char* side = valid == &liquidTransport ? "liquid" : "vapour";
    for (int i = 0; i < cols; ++i) {
      if ((*valid)[i]) continue;
      int nearest = -1;
      for (int d = 1; d < cols && nearest < 0; ++d) {
        if (i + d < cols && (*valid)[i + d]) nearest = i + d;
        else if (i - d >= 0 && (*valid)[i - d]) nearest = i - d;
      }
      if (nearest < 0) continue;
      set(rows.first, i, t.sat[rows.first * cols + nearest]);
      set(rows.second, i, t.sat[rows.second * cols + nearest]);
      t.notes.push_back(std::string("saturation column ") + std::to_string(i) + " (" + side +
                        "): no source transport, copied from column " + std::to_string(nearest));
    }
  }
  for (int i = ci; i < n; ++i) hbAt[i] = hdAt[i] = hc;

  // How well the four-point interpolation of the saturation rows follows the
  // source between the columns.
  for (int i = 0; i + 1 < ci; ++i) {
    const double p = std::sqrt(P[i] * P[i + 1]);
    int32_t hint = 0;
    const int j = SearchIndex_withCache(P.data(), n, ci, &hint, p);
    auto row = [&](int r) { return Neville3(P.data() + j, t.sat.data() + r * cols + j, p); };
    const Saturation s = source.saturationAt(p);
    const double dh = 1e-7 * std::max(1.0, std::fabs(s.hv - s.hl));
    const SourceState l = source.at(p, s.hl - dh), v = source.at(p, s.hv + dh);
    const double truth[RT_SAT_ROWS] = {s.hl, s.hv, s.Tl, s.Tv, 1 / l.cp, 1 / v.cp, 1 / s.dl, 1 / s.dv,
                                       1 / l.beta, 1 / v.beta, 1 / l.kappa, 1 / v.kappa, s.sl, s.sv,
                                       0, 0, 1 / l.lambda, 1 / v.lambda, l.d / l.eta, v.d / v.eta};
    for (int r = 0; r < RT_SAT_ROWS; ++r) {
      if (r == RT_SAT_SIGMA_LIQ || r == RT_SAT_SIGMA_VAP) continue;
      if ((r == RT_SAT_LAMBDAINV_LIQ || r == RT_SAT_NUINV_LIQ) && !l.transportOk) continue;
      if ((r == RT_SAT_LAMBDAINV_VAP || r == RT_SAT_NUINV_VAP) && !v.transportOk) continue;
      const bool absolute = r <= RT_SAT_T_DEW || r == RT_SAT_S_BUBBLE || r == RT_SAT_S_DEW;
      double e = std::fabs(row(r) - truth[r]);
      if (!absolute) e /= std::fabs(truth[r]);
      double& worst = p < 0.95 * pc ? t.satWorst[r] : t.satWorstNearCritical[r];
      worst = std::max(worst, e);
    }
  }

  std::vector<IsobarLines> lines(n);
  for (int i = 0; i < n; ++i) {
    double hLow = source.enthalpyAt(P[i], TTriple);
    if (!(hLow > -1e20) || hLow == -1) hLow = -HUGE_VAL;
    lines[i] = linesAt(g, P[i], pc, hc, hbAt[i], hdAt[i], hLow);
  }

  for (int q = 0; q < RT_QUANTITIES; ++q)
    for (int z = 0; z < RT_ZONES; ++z) {
      auto& table = t.fit[q * RT_ZONES + z];
      table.clear();
      t.samples[q * RT_ZONES + z].assign(n, SampleSet{});
      if (z == RT_ZONE_L2 && !spec.ownL2) continue;
      table.assign(static_cast<size_t>(t.rows(q)) * n, 0.0);
    }

  auto accept = [&](const SourceState& st, double T) {
    return st.ok && !(T < TTriple - 1e-9);
  };
  for (int k = 0; k < n; ++k) {
    if (!only.empty() && std::find(only.begin(), only.end(), k) == only.end()) continue;
    const int first = std::max(0, k - 1), last = std::min(n - 1, k + 1);
    // Curves: one sample set per zone shared by T, v, s and kappa.
    for (int z = 0; z < RT_ZONES; ++z) {
      if (z == RT_ZONE_L2 && !spec.ownL2) continue;
      Range range;
      for (int j = first; j <= last; ++j) {
        const Range r = curveRange(g, lines[j], z, spec.ownL2);
        if (!r.empty()) range.add(r.lo, r.hi);
      }
      Points pts[RT_QUANTITIES];
      if (!range.empty()) {
        for (double h : lobatto(range.lo, range.hi, kCurveSamples)) {
          const SourceState st = source.at(P[k], h);
          if (!accept(st, st.T)) continue;
          const bool vapourSide = h > lines[k].g;
          if ((z == RT_ZONE_R1 || z == RT_ZONE_R2) != vapourSide && P[k] < pc) continue;
          for (int q : {RT_Q_T, RT_Q_V, RT_Q_S, RT_Q_KAPPA}) {
            const double y = targetOf(q, st);
            pts[q].a.push_back(h);
            pts[q].y.push_back(y);
            pts[q].w.push_back(relative(q) ? 1 / std::fabs(y) : 1.0);
          }
        }
      }
      const IsobarLines& l = lines[k];
      const double edge = (z == RT_ZONE_R1 || z == RT_ZONE_R2) ? l.g : l.b;
      for (int q : {RT_Q_T, RT_Q_V, RT_Q_S, RT_Q_KAPPA}) {
        Points& p = pts[q];
        std::vector<double> origins;
        if (p.size() > 0) {
          const double lo = *std::min_element(p.a.begin(), p.a.end());
          const double hi = *std::max_element(p.a.begin(), p.a.end());
          origins = {lo, hi, 0.5 * (lo + hi)};
          if (edge > lo - (hi - lo) && edge < hi + (hi - lo)) origins.push_back(edge);
          // Where the slope changes fastest (the pseudo-critical region).
          double bestCurvature = 0;
          double at = lo;
          for (size_t j = 1; j + 1 < p.size(); ++j) {
            const double d1 = (p.y[j] - p.y[j - 1]) / (p.a[j] - p.a[j - 1]);
            const double d2 = (p.y[j + 1] - p.y[j]) / (p.a[j + 1] - p.a[j]);
            const double c = std::fabs(d2 - d1) / (p.a[j + 1] - p.a[j - 1]) * p.w[j];
            if (c > bestCurvature) {
              bestCurvature = c;
              at = p.a[j];
            }
          }
          origins.push_back(at);
        }
        Curve curve = fitCurve(p, origins);
        double* table = t.fit[q * RT_ZONES + z].data();
        table[k] = curve.h0;
        for (int r = 0; r < 6; ++r) table[(r + 1) * n + k] = curve.c[r];
        t.samples[q * RT_ZONES + z][k] = SampleSet{p.a, p.y};
      }
    }
    // Transport polynomials.
    for (int q : {RT_Q_NU, RT_Q_LAMBDA}) {
      for (int z = 0; z < RT_ZONES; ++z) {
        if (z == RT_ZONE_L2 && !spec.ownL2) continue;
        Range range;
        double reference = 0;
        for (int j = first; j <= last; ++j) {
          const Range r = transportRange(g, lines[j], z, spec.ownL2, &reference);
          if (!r.empty()) range.add(r.lo, r.hi);
        }
        transportRange(g, lines[k], z, spec.ownL2, &reference);
        Points p;
        if (!range.empty()) {
          for (double x : lobatto(range.lo, range.hi, kTransportSamples)) {
            const SourceState st = source.at(P[k], reference + x);
            if (!accept(st, st.T) || !st.transportOk) continue;
            const double y = targetOf(q, st);
            p.a.push_back(x);
            p.y.push_back(y);
            p.w.push_back(1 / std::fabs(y));
          }
        }
        const std::vector<double> c = fitPolynomial(p, degreeOf(q));
        double* table = t.fit[q * RT_ZONES + z].data();
        for (int r = 0; r <= degreeOf(q); ++r) table[r * n + k] = c[r];
        t.samples[q * RT_ZONES + z][k] = SampleSet{p.a, p.y};
      }
    }
  }
  if (only.empty()) checkBetweenIsobars(t, source, lines, pc, TTriple);
  // A zone with no samples at an isobar and its neighbours is never evaluated
  // there; it takes the next zone's curve so its values stay finite.
  for (int q = 0; q < RT_QUANTITIES; ++q)
    for (int z = 0; z < RT_ZONES; ++z) {
      if (t.fit[q * RT_ZONES + z].empty()) continue;
      const int other = z == RT_ZONE_R1 ? RT_ZONE_R2
                        : z == RT_ZONE_R2 ? RT_ZONE_R1
                        : z == RT_ZONE_L1 ? (spec.ownL2 ? RT_ZONE_L2 : -1)
                                          : RT_ZONE_L1;
      if (other < 0) continue;
      for (int k = 0; k < n; ++k) {
        if (!t.samples[q * RT_ZONES + z][k].a.empty()) continue;
        if (t.samples[q * RT_ZONES + other][k].a.empty()) continue;
        for (int r = 0; r < t.rows(q); ++r)
          t.fit[q * RT_ZONES + z][r * n + k] = t.fit[q * RT_ZONES + other][r * n + k];
      }
    }
  return true;
}

double evaluateFit(const FluidTables& t, int q, int zone, int k, double a) {
  const int n = t.isobars();
  const double* table = t.fit[q * RT_ZONES + zone].data();
  if (isCurve(q)) {
    double y, dydh;
    RTCurveArrayCoreModel_curve(table, n, k, a, &y, &dydh);
    return y;
  }
  // The core's transport evaluators at the weight 0 of isobar k; isobar 0
  // is never a linear node, so it is read from the second of a pair.
  const double* P = t.pressure.data();
  double y;
  const int offset = k >= 1 ? k - 1 : 0;
  const double p = k >= 1 ? P[k] : P[1];
  if (k == 0) {
    // Evaluate isobar 0 directly (same Horner scheme as the core).
    const int degree = degreeOf(q);
    double v = table[degree * n];
    for (int r = degree - 1; r >= 0; --r) v = v * a + table[r * n];
    return v;
  }
  if (q == RT_Q_NU)
    polyNu(&y, P + offset, table + offset, n, p, a);
  else
    polyLambda(&y, P + offset, table + offset, n, p, a);
  return y;
}

double evaluateCommitted(const RTCurveArrayTables& tables, int q, int zone, int k, double a) {
  const int n = tables.general->numberOfIsobars;
  const double* table = tables.fit[q * RT_ZONES + zone];
  if (isCurve(q)) {
    double y, dydh;
    RTCurveArrayCoreModel_curve(table, n, k, a, &y, &dydh);
    return y;
  }
  const int degree = degreeOf(q);
  double v = table[degree * n + k];
  for (int r = degree - 1; r >= 0; --r) v = v * a + table[r * n + k];
  return v;
}

FluidReport checkFluid(const FluidTables& t, const Tolerances& tol) {
  FluidReport report;
  const double pc = t.pressure[t.criticalIndex()];
  const double bounds[RT_QUANTITIES] = {tol.T, tol.v, tol.s, tol.nu, tol.kappa, tol.lambda};
  for (int q = 0; q < RT_QUANTITIES; ++q)
    for (int z = 0; z < RT_ZONES; ++z) {
      if (t.fit[q * RT_ZONES + z].empty()) continue;
      TableReport r;
      r.quantity = q;
      r.zone = z;
      r.bound = bounds[q];
      for (const LooserBound& l : t.spec->looser)
        if (l.quantity == q && l.zone == z) r.bound = l.bound;
      for (int k = 0; k < t.isobars(); ++k) {
        const SampleSet& s = t.samples[q * RT_ZONES + z][k];
        const bool nearCritical = t.pressure[k] >= 0.95 * pc && t.pressure[k] <= 1.2 * pc;
        for (size_t j = 0; j < s.a.size(); ++j) {
          const double y = evaluateFit(t, q, z, k, s.a[j]);
          double e = std::fabs(y - s.y[j]);
          if (relative(q)) e /= std::fabs(s.y[j]);
          if (!std::isfinite(e)) e = HUGE_VAL;
          if (nearCritical) {
            r.worstNearCritical = std::max(r.worstNearCritical, e);
            continue;
          }
          if (e > r.bound) ++r.failures;
          if (e > r.worst) {
            r.worst = e;
            r.worstPressure = t.pressure[k];
            r.worstAt = s.a[j];
          }
        }
      }
      if (r.failures) report.ok = false;
      report.tables.push_back(r);
    }
  return report;
}

// ---- output ----------------------------------------------------------------------------

namespace {

void writeArray(FILE* out, const char* name, const double* data, size_t count, int perLine) {
  std::fprintf(out, "extern const double %s[%zu];\nconst double %s[%zu] = {", name, count, name,
               count);
  for (size_t i = 0; i < count; ++i) {
    if (i % perLine == 0) std::fprintf(out, "\n   ");
    std::fprintf(out, " %.17g,", data[i]);
  }
  std::fprintf(out, "\n};\n\n");
}

std::string tableName(const FluidSpec& spec, int q, int zone) {
  if (q == RT_Q_KAPPA && spec.capitalKappa)
    return std::string(spec.table) + "Kappa" + kZoneNames[zone] + "Data";
  return std::string("RTCurveArrayCoreModel_") + spec.table + kQuantityNames[q] + kZoneNames[zone] +
         "Data";
}

}  // namespace

void writeFluidSource(const FluidTables& t, FILE* out) {
  const FluidSpec& spec = *t.spec;
  const RTGeneralData& g = spec.general;
  const int n = g.numberOfIsobars;
  std::fprintf(out,
               "// Generated by tools/generate_curve_arrays.sh (tools/curve_arrays) from the\n"
               "// library's own models: %s. Do not edit.\n"
               "// clang-format off\n"
               "#include \"vlefluid/interpolation/rt_curve_array_tables.h\"\n\n",
               t.sourceModels.c_str());
  const std::string prefix = std::string("RTCurveArrayCoreModel_") + spec.table;
  std::fprintf(out,
               "extern const RTGeneralData %sGeneralData;\nconst RTGeneralData %sGeneralData = {"
               "%d, %d, %.17g, %.17g, %.17g, %d, %.17g, %d, %.17g, %.17g, %d, %.17g, %d, %.17g};\n\n",
               prefix.c_str(), prefix.c_str(), g.criticalIndex, g.numberOfIsobars, g.molarMass,
               g.supercriticalSlope, g.vapourSwitch1, g.vapourSwitch1Mode, g.vapourSwitch2,
               g.vapourSwitch2Mode, g.hMax, g.liquidSwitch1, g.liquidSwitch1Mode, g.liquidSwitch2,
               g.liquidSwitch2Mode, g.hMin);
  writeArray(out, (prefix + "PressureData").c_str(), t.pressure.data(), t.pressure.size(), 4);
  writeArray(out, (prefix + "SatData").c_str(), t.sat.data(), t.sat.size(), 4);
  for (int q = 0; q < RT_QUANTITIES; ++q)
    for (int z = 0; z < RT_ZONES; ++z) {
      const std::vector<double>& table = t.fit[q * RT_ZONES + z];
      if (table.empty()) continue;
      writeArray(out, tableName(spec, q, z).c_str(), table.data(), table.size(), 4);
    }
  std::fprintf(out, "extern const RTCurveArrayTables %sTables;\nconst RTCurveArrayTables %sTables = {\n",
               prefix.c_str(), prefix.c_str());
  std::fprintf(out, "    \"%s\",\n    \"%s\",\n    &%sGeneralData, %sPressureData, %sSatData,\n    {",
               spec.table, t.sourceModels.c_str(), prefix.c_str(), prefix.c_str(), prefix.c_str());
  for (int q = 0; q < RT_QUANTITIES; ++q) {
    std::fprintf(out, "\n     ");
    for (int z = 0; z < RT_ZONES; ++z) {
      if (t.fit[q * RT_ZONES + z].empty())
        std::fprintf(out, " nullptr,");
      else
        std::fprintf(out, " %s,", tableName(spec, q, z).c_str());
    }
  }
  std::fprintf(out, "\n    },\n    %d,\n};\n", spec.nuRows);
  (void)n;
}

}  // namespace curvearrays
