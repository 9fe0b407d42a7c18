/*
 * Computes states, saturation points and flashes of ideal mixtures, in closed form where one
 * exists and by a bracketed root search elsewhere. A flash from other inputs first finds the
 * bubble and dew bounds, picks liquid, gas or two-phase from them, and ends in flashTp or
 * saturationEnd, which settle the phases and let finish fill in the properties. Flash::q carries
 * the phase between these steps: -998 for liquid, 998 for gas, otherwise the molar vapour
 * fraction. The local composition arrays hold 20 entries, which bounds the number of components.
 * Units are K, kPa, mol/L and J/mol, so that a litre times a kPa is a joule.
 */
#include "refprop_double/analytic_mixture.h"

#include <cmath>

namespace refprop_double {

namespace A = korvella::test::analytic;

template <class F>
bool solveBracketed(F f, double a, double b, double& root) {
  double fa = f(a), fb = f(b);
  if (fa == 0) return root = a, true;
  if (fb == 0) return root = b, true;
  // Without a sign change there is no bracket, and root stays untouched. The negated form also
  // turns away NaN values at the ends.
  if (!(fa * fb < 0)) return false;
  // Illinois false position with bisection fallback: converges to the last
  // representable doubles.
  int side = 0;
  for (int i = 0; i < 400; ++i) {
    double c = (a * fb - b * fa) / (fb - fa);
    // Rounding can put the secant point on or outside an end, or make it NaN; the negated test
    // sends all these cases to the midpoint.
    if (!(c > std::fmin(a, b) && c < std::fmax(a, b))) c = 0.5 * (a + b);
    const double fc = f(c);
    if (fc == 0 || std::fabs(b - a) <= 1e-15 * std::fabs(c)) return root = c, true;
    if (fc * fb < 0) {
      a = b;
      fa = fb;
      if (side == -1) fa *= 0.5;
      side = -1;
    } else {
      // The end a has now been kept twice running. Halving its value pulls the next secant point
      // towards it: with a = 0, b = 1 and values -1 and 1 the point is 0.5, with -0.5 and 1 it is
      // 0.333.
      if (side == 1) fa *= 0.5;
      side = 1;
    }
    b = c;
    fb = fc;
    if (i % 8 == 7) {  // keep the interval shrinking in any case
      const double m = 0.5 * (a + b), fm = f(m);
      if (fm * fb < 0) {
        a = m;
        fa = fm;
      } else {
        b = m;
        fb = fm;
      }
    }
  }
  // Running out of rounds counts as success too, with the middle of the last bracket as root.
  root = 0.5 * (a + b);
  return true;
}

// Indices must lie within kComponents. Their order here fixes the order of every composition array
// passed in later, and the constants are copied.
AnalyticMixture::AnalyticMixture(std::vector<int> components) {
  for (int i : components) c_.push_back(A::kComponents[i]);
}

const A::Component& AnalyticMixture::component(int i) const { return c_[static_cast<size_t>(i)]; }

double AnalyticMixture::molarMass(const double* x) const {
  double M = 0;
  for (int i = 0; i < size(); ++i) M += x[i] * c_[i].M;
  return M;
}

double AnalyticMixture::psat(int i, double T) const { return c_[i].a * std::exp(-c_[i].B / T); }

double AnalyticMixture::v0(double T, const double* x) const {
  double v = 0;
  for (int i = 0; i < size(); ++i) v += x[i] * c_[i].v00;
  return v * (1 + A::alpha * (T - A::T0));
}

bool AnalyticMixture::liquidBranch(double T, double D, const double* x) const {
  return D >= 0.5 / v0(T, x);
}

// Positive and finite only while p stays below 1 / kappa, which is 500000 kPa.
double AnalyticMixture::liquidDensity(double T, double p, const double* x) const {
  return 1 / (v0(T, x) * (1 - A::kappa * p));
}

double AnalyticMixture::hGas(double T, const double* x) const {
  double h = 0;
  for (int i = 0; i < size(); ++i) h += x[i] * (c_[i].cp * (T - A::T0) + c_[i].h0);
  return h;
}

double AnalyticMixture::hLiquid(double T, double p, const double* x) const {
  double h = 0, v00 = 0;
  for (int i = 0; i < size(); ++i) {
    h += x[i] * (c_[i].cp * (T - A::T0) + c_[i].h0 - A::R * c_[i].B);
    v00 += x[i] * c_[i].v00;
  }
  // The pressure term is the integral of v - T (dv/dT) from 0 to p. T cancels out of it, which
  // keeps cp the same at every pressure.
  return h + v00 * (1 - A::alpha * A::T0) * (p - A::kappa * p * p / 2);
}

double AnalyticMixture::sGas(double T, double p, const double* x) const {
  double s = 0;
  // Using the partial pressure x p inside the logarithm brings in the ideal entropy of mixing. An
  // absent component is skipped, because 0 * log(0) would give NaN.
  for (int i = 0; i < size(); ++i)
    if (x[i] > 0) s += x[i] * (c_[i].cp * std::log(T / A::T0) - A::R * std::log(x[i] * p / A::p0) + c_[i].s0);
  return s;
}

double AnalyticMixture::sLiquid(double T, double p, const double* x) const {
  double s = 0, v00 = 0;
  for (int i = 0; i < size(); ++i) {
    // This is the vapour entropy at the component's own vapour pressure less R B / T for
    // vaporisation. The B / T parts cancel, so only ln(a / p0) remains.
    s += x[i] * (c_[i].cp * std::log(T / A::T0) - A::R * std::log(c_[i].a / A::p0) + c_[i].s0);
    if (x[i] > 0) s -= A::R * x[i] * std::log(x[i]);
    v00 += x[i] * c_[i].v00;
  }
  // The integral of -dv/dT over the pressure from 0 to p, which matches the volume law in v0 and
  // liquidDensity.
  return s - v00 * A::alpha * (p - A::kappa * p * p / 2);
}

// Gives the single-phase state at T and D on the branch that liquidBranch picks; D must not be
// zero. Only the equations of each branch differ, and the potentials and density derivatives at
// the end follow from them.
PhaseState AnalyticMixture::state(double T, double D, const double* x) const {
  PhaseState st{};
  double cp = 0;
  for (int i = 0; i < size(); ++i) cp += x[i] * c_[i].cp;
  const double M = molarMass(x) / 1000;  // kg/mol
  const double v = 1 / D;
  st.cp = cp;
  if (liquidBranch(T, D, x)) {
    const double v0T = v0(T, x);
    // Inverts v = v0 (1 - kappa p). A stretched liquid comes out with negative pressure: at the
    // branch border v is 2 v0, which gives -500000 kPa.
    st.p = (1 - v / v0T) / A::kappa;
    st.h = hLiquid(T, st.p, x);
    st.s = sLiquid(T, st.p, x);
    st.kappa = A::kappa / (1 - A::kappa * st.p);
    st.beta = A::alpha / (1 + A::alpha * (T - A::T0));
    st.cv = cp - T * v * st.beta * st.beta / st.kappa;
    const double kappaS = st.kappa - T * v * st.beta * st.beta / cp;
    // The speed of sound needs the isentropic compressibility, hence the correction of kappa. With
    // M in kg/mol the result is in m/s without a further factor.
    st.w = std::sqrt(v / (M * kappaS));
    st.hjt = (T * v * st.beta - v) / cp;
    st.dpdD = 1 / (A::kappa * v0T * D * D);
    st.dpdT = st.beta / st.kappa;
  } else {
    st.p = D * A::R * T;
    st.h = hGas(T, x);
    st.s = sGas(T, st.p, x);
    st.kappa = 1 / st.p;
    st.beta = 1 / T;
    st.cv = cp - A::R;
    st.w = std::sqrt(cp / st.cv * A::R * T / M);
    st.hjt = 0;
    st.dpdD = A::R * T;
    st.dpdT = D * A::R;
  }
  st.e = st.h - st.p * v;
  st.A = st.e - T * st.s;
  st.G = st.h - T * st.s;
  st.Z = st.p / (D * A::R * T);
  st.dDdp = 1 / st.dpdD;
  // At constant pressure, by the cyclic rule from the two pressure derivatives.
  st.dDdT = -st.dpdT / st.dpdD;
  return st;
}

// With kph 1, z is the liquid and p the bubble pressure; with any other value z is the vapour and
// p the dew pressure. The other phase follows from Raoult's law and sums to 1.
bool AnalyticMixture::saturationAtT(double T, const double* z, int kph, double& p, double* x,
                                    double* y) const {
  if (!(T > 0)) return false;
  if (kph == 1) {
    p = 0;
    for (int i = 0; i < size(); ++i) p += z[i] * psat(i, T);
    for (int i = 0; i < size(); ++i) {
      x[i] = z[i];
      y[i] = z[i] * psat(i, T) / p;
    }
  } else {
    double inverse = 0;
    for (int i = 0; i < size(); ++i) inverse += z[i] / psat(i, T);
    p = 1 / inverse;
    for (int i = 0; i < size(); ++i) {
      y[i] = z[i];
      x[i] = z[i] * p / psat(i, T);
    }
  }
  // At very low T the vapour pressures underflow to zero, and the outcome is refused here; x and y
  // may then hold NaN.
  return std::isfinite(p) && p > 0;
}

bool AnalyticMixture::saturationAtP(double p, const double* z, int kph, double& T, double* x,
                                    double* y) const {
  if (!(p > 0)) return false;
  auto residual = [&](double t) {
    double pt, xs[20], ys[20];
    saturationAtT(t, z, kph, pt, xs, ys);
    // The logarithm tames a pressure that spans many decades between 20 and 5000 K and is nearly
    // linear in 1/T.
    return std::log(pt / p);
  };
  if (!solveBracketed(residual, 20.0, 5000.0, T)) return false;
  double pt;
  // The search kept its compositions in local arrays, so x and y are filled by one more call at
  // the root.
  return saturationAtT(T, z, kph, pt, x, y);
}

// Expects T, p, q and twoPhase to be set, and x and y as well when there are two phases. In a
// single phase the sign of q alone chooses liquid or gas.
void AnalyticMixture::finish(const double* z, Flash& f) const {
  const double T = f.T, p = f.p;
  if (!f.twoPhase) {
    const bool liquid = f.q < 0;
    f.D = liquid ? liquidDensity(T, p, z) : p / (A::R * T);
    f.Dl = f.Dv = f.D;
    for (int i = 0; i < size(); ++i) f.x[i] = f.y[i] = z[i];
    const PhaseState s = state(T, f.D, z);
    f.e = s.e;
    f.h = s.h;
    f.s = s.s;
    f.cv = s.cv;
    f.cp = s.cp;
    f.w = s.w;
    return;
  }
  f.Dl = liquidDensity(T, p, f.x);
  f.Dv = p / (A::R * T);
  // Volumes, not densities, add up by phase fraction. With Dl = 12.5, Dv = 0.05 and q = 0.5, v is
  // 0.04 + 10 = 10.04, so D is about 0.0996.
  const double v = (1 - f.q) / f.Dl + f.q / f.Dv;
  f.D = 1 / v;
  f.h = (1 - f.q) * hLiquid(T, p, f.x) + f.q * hGas(T, f.y);
  f.s = (1 - f.q) * sLiquid(T, p, f.x) + f.q * sGas(T, p, f.y);
  f.e = f.h - p * v;
  f.cv = f.cp = f.w = -9999990;
}

void AnalyticMixture::flashTp(double T, double p, const double* z, Flash& f) const {
  f.T = T;
  f.p = p;
  double K[20], sumK = 0, sumInverse = 0;
  for (int i = 0; i < size(); ++i) {
    K[i] = psat(i, T) / p;
    sumK += z[i] * K[i];
    sumInverse += z[i] / K[i];
  }
  f.twoPhase = false;
  // sumK is the bubble pressure over p, and sumInverse is p over the dew pressure. A state exactly
  // on the bubble line therefore counts as liquid, and one on the dew line as gas.
  if (sumK <= 1) {
    f.q = -998;
  } else if (sumInverse <= 1) {
    f.q = 998;
  } else {
    // The residual falls with b from sumK - 1 at 0 to 1 - sumInverse at 1, so the two tests above
    // guarantee the sign change. For z = (0.5, 0.5) and K = (2, 0.5) the root is 0.5, with x =
    // (1/3, 2/3) and y = (2/3, 1/3).
    auto rr = [&](double b) {
      double g = 0;
      for (int i = 0; i < size(); ++i) g += z[i] * (K[i] - 1) / (1 + b * (K[i] - 1));
      return g;
    };
    double beta = 0.5;
    solveBracketed(rr, 0.0, 1.0, beta);
    f.twoPhase = true;
    f.q = beta;
    for (int i = 0; i < size(); ++i) {
      f.x[i] = z[i] / (1 + beta * (K[i] - 1));
      f.y[i] = K[i] * f.x[i];
    }
  }
  finish(z, f);
}

namespace {
// Temperatures (pressures) of the bubble and dew points of z at p (T).
struct Bounds {
  double bubble, dew;
};
}  // namespace

// A flash at fixed p over the temperature between bubble and dew point.
template <class Quantity>
static bool flashAtPressure(const AnalyticMixture& m, double p, double target, const double* z,
                            Flash& f, Quantity quantity, double liquidSolution, double gasSolution,
                            bool liquidOk, bool gasOk) {
  // The quantity must rise with temperature at fixed p. Targets outside its bubble and dew values
  // take the caller's closed-form temperature for that phase, provided its flag says that one
  // exists; those between are searched with a full flash per trial.
  double x[20], y[20], Tb, Td;
  if (!m.saturationAtP(p, z, 1, Tb, x, y) || !m.saturationAtP(p, z, 2, Td, x, y)) return false;
  Flash probe;
  m.flashTp(Tb, p, z, probe);
  const double atBubble = quantity(m, z, probe, true);
  m.flashTp(Td, p, z, probe);
  const double atDew = quantity(m, z, probe, false);
  if (target <= atBubble) {
    if (!liquidOk) return false;
    m.flashTp(liquidSolution, p, z, f);
    f.q = -998;
    return true;
  }
  if (target >= atDew) {
    if (!gasOk) return false;
    m.flashTp(gasSolution, p, z, f);
    f.q = 998;
    return true;
  }
  double T = 0;
  auto residual = [&](double t) {
    Flash g;
    m.flashTp(t, p, z, g);
    return quantity(m, z, g, g.q < 0.5) - target;
  };
  if (!solveBracketed(residual, Tb, Td, T)) return false;
  m.flashTp(T, p, z, f);
  return true;
}

bool AnalyticMixture::flashPH(double p, double h, const double* z, Flash& f) const {
  double cp = 0, hl0 = hLiquid(A::T0, p, z), hg0 = hGas(A::T0, z);
  for (int i = 0; i < size(); ++i) cp += z[i] * c_[i].cp;
  // With constant cp the enthalpy is linear in T, so each phase gives its temperature directly:
  // 900 J/mol above the gas value at T0 with cp 90 means 10 K above T0. Solutions at or below 0 K
  // are refused through the flags.
  const double Tl = A::T0 + (h - hl0) / cp, Tg = A::T0 + (h - hg0) / cp;
  return flashAtPressure(
      *this, p, h, z, f, [](const AnalyticMixture&, const double*, const Flash& g, bool) { return g.h; },
      Tl, Tg, Tl > 0, Tg > 0);
}

bool AnalyticMixture::flashPS(double p, double s, const double* z, Flash& f) const {
  double cp = 0;
  for (int i = 0; i < size(); ++i) cp += z[i] * c_[i].cp;
  // Entropy grows with cp ln(T / T0), so the inverse is an exponential and stays above 0 K; no
  // flag is needed.
  const double Tl = A::T0 * std::exp((s - sLiquid(A::T0, p, z)) / cp);
  const double Tg = A::T0 * std::exp((s - sGas(A::T0, p, z)) / cp);
  return flashAtPressure(
      *this, p, s, z, f, [](const AnalyticMixture&, const double*, const Flash& g, bool) { return g.s; },
      Tl, Tg, true, true);
}

bool AnalyticMixture::flashPD(double p, double D, const double* z, Flash& f) const {
  double v00 = 0;
  for (int i = 0; i < size(); ++i) v00 += z[i] * c_[i].v00;
  const double v = 1 / D;
  // Solves v = v00 (1 + alpha (T - T0)) (1 - kappa p) for T; the gas line below solves the ideal
  // gas law.
  const double Tl = A::T0 + (v / (1 - A::kappa * p) / v00 - 1) / A::alpha;
  const double Tg = p * v / A::R;
  // The specific volume grows through the two-phase region.
  return flashAtPressure(
      *this, p, v, z, f,
      [](const AnalyticMixture&, const double*, const Flash& g, bool) { return 1 / g.D; }, Tl, Tg,
      Tl > 0, true);
}

// A flash at fixed T over the pressure between dew and bubble point; the
// quantity falls with pressure.
template <class Quantity>
static bool flashAtTemperature(const AnalyticMixture& m, double T, double target, const double* z,
                               Flash& f, Quantity quantity, double liquidSolution,
                               double gasSolution, bool liquidOk, bool gasOk) {
  double x[20], y[20], pb, pd;
  if (!m.saturationAtT(T, z, 1, pb, x, y) || !m.saturationAtT(T, z, 2, pd, x, y)) return false;
  Flash probe;
  m.flashTp(T, pb, z, probe);
  const double atBubble = quantity(probe);
  m.flashTp(T, pd, z, probe);
  const double atDew = quantity(probe);
  if (target <= atBubble) {
    if (!liquidOk) return false;
    m.flashTp(T, liquidSolution, z, f);
    f.q = -998;
    return true;
  }
  if (target >= atDew) {
    if (!gasOk) return false;
    m.flashTp(T, gasSolution, z, f);
    f.q = 998;
    return true;
  }
  double p = 0;
  auto residual = [&](double pp) {
    Flash g;
    m.flashTp(T, pp, z, g);
    return quantity(g) - target;
  };
  // At fixed T the dew pressure is the lower bound, so the bracket runs from pd up to pb.
  if (!solveBracketed(residual, pd, pb, p)) return false;
  m.flashTp(T, p, z, f);
  return true;
}

bool AnalyticMixture::flashTH(double T, double h, const double* z, Flash& f) const {
  double v00 = 0;
  for (int i = 0; i < size(); ++i) v00 += z[i] * c_[i].v00;
  const double c = v00 * (1 - A::alpha * A::T0), base = hLiquid(T, 0, z);
  const double disc = 1 - 2 * A::kappa * (h - base) / c;
  // The liquid enthalpy is quadratic in p. The smaller root is taken, as it lies below 1 / kappa,
  // where the density is positive. No real root gives -1, which the pl > 0 flag turns into no
  // solution.
  const double pl = disc >= 0 ? (1 - std::sqrt(disc)) / A::kappa : -1;
  // An ideal gas's enthalpy does not depend on pressure: no gas solution.
  return flashAtTemperature(*this, T, h, z, f, [](const Flash& g) { return g.h; }, pl, 0,
                            pl > 0, false);
}

bool AnalyticMixture::flashTS(double T, double s, const double* z, Flash& f) const {
  double v00 = 0;
  for (int i = 0; i < size(); ++i) v00 += z[i] * c_[i].v00;
  const double c = v00 * A::alpha, base = sLiquid(T, 0, z);
  // Liquid entropy falls with pressure where the pressure term of the enthalpy rises, hence the
  // plus sign here.
  const double disc = 1 + 2 * A::kappa * (s - base) / c;
  const double pl = disc >= 0 ? (1 - std::sqrt(disc)) / A::kappa : -1;
  const double pg = A::p0 * std::exp((sGas(T, A::p0, z) - s) / A::R);
  return flashAtTemperature(*this, T, s, z, f, [](const Flash& g) { return g.s; }, pl, pg, pl > 0,
                            true);
}

bool AnalyticMixture::flashTD(double T, double D, const double* z, Flash& f) const {
  const double v = 1 / D, v0T = v0(T, z);
  const double pl = (1 - v / v0T) / A::kappa, pg = D * A::R * T;
  return flashAtTemperature(*this, T, v, z, f, [](const Flash& g) { return 1 / g.D; }, pl, pg,
                            true, true);
}

// Rachford-Rice residual at the molar vapour fraction q for K values at
// (T, p).
double AnalyticMixture::qualityResidual(double T, double p, double q, const double* z) const {
  // Unlike in flashTp, q is given and T or p is sought. For 0 < q < 1 the residual is negative at
  // the bubble end and positive at the dew end, which gives the callers their bracket.
  double g = 0;
  for (int i = 0; i < size(); ++i) {
    const double K = psat(i, T) / p;
    g += z[i] * (K - 1) / (1 + q * (K - 1));
  }
  return g;
}

// A saturation end (q 0 or 1) at (T, p) as a two-phase outcome with the
// incipient phase.
void AnalyticMixture::saturationEnd(double T, double p, bool dew, const double* z, Flash& f) const {
  // Exactly on a saturation line flashTp would report one phase and lose the composition of the
  // other. T and p must lie on that line, or the incipient fractions do not sum to 1.
  f.T = T;
  f.p = p;
  f.twoPhase = true;
  f.q = dew ? 1 : 0;
  for (int i = 0; i < size(); ++i) {
    const double K = psat(i, T) / p;
    f.x[i] = dew ? z[i] / K : z[i];
    f.y[i] = dew ? z[i] : z[i] * K;
  }
  finish(z, f);
}

bool AnalyticMixture::flashPQ(double p, double q, const double* z, Flash& f) const {
  double x[20], y[20], Tb, Td, T = 0;
  if (!saturationAtP(p, z, 1, Tb, x, y) || !saturationAtP(p, z, 2, Td, x, y)) return false;
  // Fractions outside 0 to 1 are taken as the nearer end.
  if (q <= 0 || q >= 1) return saturationEnd(q <= 0 ? Tb : Td, p, q > 0, z, f), true;
  if (!solveBracketed([&](double t) { return qualityResidual(t, p, q, z); }, Tb, Td, T))
    return false;
  flashTp(T, p, z, f);
  return true;
}

bool AnalyticMixture::flashTQ(double T, double q, const double* z, Flash& f) const {
  double x[20], y[20], pb, pd, p = 0;
  if (!saturationAtT(T, z, 1, pb, x, y) || !saturationAtT(T, z, 2, pd, x, y)) return false;
  if (q <= 0 || q >= 1) return saturationEnd(T, q <= 0 ? pb : pd, q > 0, z, f), true;
  if (!solveBracketed([&](double pp) { return qualityResidual(T, pp, q, z); }, pd, pb, p))
    return false;
  flashTp(T, p, z, f);
  return true;
}

void AnalyticMixture::transport(double T, double D, const double* x, double& eta,
                                double& lambda) const {
  eta = lambda = 0;
  // Uses the same density border as state, so both treat a given T and D as the same phase.
  const bool liquid = liquidBranch(T, D, x);
  for (int i = 0; i < size(); ++i) {
    const double scale = c_[i].M / 50;
    if (liquid) {
      // The exponential is 1 at 300 K, where pure ANALYTICA gives 100 * 44.0962 / 50, about 88.2.
      // Liquid viscosity falls on heating, while the gas value below rises.
      eta += x[i] * 100 * scale * std::exp(600 * scale * (1 / T - 1 / 300.0));
      lambda += x[i] * (0.10 - 2.5e-4 * (T - 300));
    } else {
      eta += x[i] * (8 + 0.025 * (T - 300)) * scale;
      lambda += x[i] * (0.018 + 8e-5 * (T - 300));
    }
  }
}

// This and the next two are mole-fraction averages of the stated constants. The flashes do not
// consult them and can find two phases above these values as well.
double AnalyticMixture::criticalTemperature(const double* x) const {
  double v = 0;
  for (int i = 0; i < size(); ++i) v += x[i] * c_[i].Tc;
  return v;
}
double AnalyticMixture::criticalPressure(const double* x) const {
  double v = 0;
  for (int i = 0; i < size(); ++i) v += x[i] * c_[i].pc;
  return v;
}
double AnalyticMixture::criticalDensity(const double* x) const {
  double v = 0;
  for (int i = 0; i < size(); ++i) v += x[i] * c_[i].Dc;
  return v;
}

}  // namespace refprop_double
