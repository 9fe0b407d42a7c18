/*
 * Evaluates a fluid's Helmholtz energy equation: from density and temperature it gives pressure,
 * enthalpy, entropy and their derivatives. The constructor copies a database entry or reads a
 * file, selects one equation, fills the SI twins and cached exponents, and then prepares term
 * groupings and lists of powers that later evaluations share. stateOf reduces the inputs to delta
 * and tau, adds the ideal and residual derivatives and forms the properties from them. When one of
 * the two variables stays fixed, a prepare call stores the factors that depend on it, and the
 * matching pressure call uses them or falls back to the full evaluation if they were not finite.
 * Resetting a reference state changes the ideal part and raises a revision number, by which
 * stateOf recognises isotherm factors that are out of date.
 */
#include "vlefluid/helmholtz/helmholtz_eos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "numerics/correlations.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

namespace Korvella::Helmholtz {

namespace {

// intPow takes these without a call.
constexpr int kInlinePowers = 4;

// Exponents outside 0 to 4, negative ones included, go to Korvella_Math_powd.
inline double intPow(double x, int n) {
  // The small exponents of the published terms, without a call.
  switch (n) {
    // Holds for x = 0 as well. powerDerivatives relies on it: the slope of m^1 at m = 0 is 1 * 0^0
    // = 1.
    case 0: return 1;
    case 1: return x;
    case 2: return x * x;
    case 3: return x * x * x;
    case 4: {
      const double x2 = x * x;
      return x2 * x2;
    }
    default: return Korvella_Math_powd(x, n);
  }
}

// x^n for 0 <= n < 64 by the very multiplications of Korvella_Math_powd
// (the squares of x, and the product of those of n's bits from the lowest),
// so to the bit the same, with the squares made once for all the powers of
// one state: about twenty-five powers share six squares.
class SquareChain {
 public:
  // Stores x^1 as the first square, which is why made starts at 1.
  explicit SquareChain(double x) { square[0] = x; }
  double power(unsigned n) {
    double result = 1.0;
    // Walks the bits of n from the lowest. For n = 13, binary 1101, the result is x * x^4 * x^8;
    // x^2 is made on the way but not multiplied in.
    for (int j = 0; n != 0; ++j, n >>= 1) {
      // j grows by one per step, so the square before it exists whenever a new one has to be made.
      if (j >= made) {
        square[j] = square[j - 1] * square[j - 1];
        made = j + 1;
      }
      if (n & 1u) result *= square[j];
    }
    return result;
  }

 private:
  // x, x^2, x^4 up to x^32, enough for the six bits of an exponent below 64. A larger n would
  // write past the end, so the callers test the range first.
  double square[6];
  int made = 1;
};

// tau^t delta^d. Integral exponents (nearly all published ones) are taken by
// multiplication: exp(t ln tau) would carry the rounding of t ln tau, up to
// fifty times that of ln tau, into terms that cancel to a few parts in 1e6
// in a dense liquid.
inline double powerProduct(double tau, double t, double lnTau, double delta, int d) {
  // The bound keeps the conversion to int in range. With t = 3 the factor is tau * tau * tau, with
  // t = 0.5 it is exp(0.5 lnTau); lnTau is not read in the first case.
  const bool tIntegral = t == std::trunc(t) && std::fabs(t) <= 64;
  return (tIntegral ? intPow(tau, static_cast<int>(t)) : std::exp(t * lnTau)) * intPow(delta, d);
}

// A string shorter than the prefix gives false, because the comparison stops at its terminating
// zero.
inline bool startsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Copies one level deep: arrays and texts inside the new record still belong to the source. The
// copy may be deleted, its arrays may not.
template <class Record>
Record* copyRecord(const Record* record) {
  return record != nullptr ? new Record(*record) : nullptr;
}

// Lets the reference-state resets refuse a NaN or infinity before they have changed anything.
bool isFinite(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

}  // namespace

// ---- construction ----------------------------------------------------------

void HelmholtzEquationOfState::copyDatabaseEntry(const HelmholtzCoefficients& entry) {
  // After this assignment the pointers still lead into the compiled-in data. Whatever will be
  // written or deleted through this object has to be replaced by an own copy below.
  coefficients = entry;
  coefficients.EOSArray = new EOSCoefficients*[entry.numberOfEOS]();
  for (uint64_t i = 0; i < entry.numberOfEOS; ++i) {
    // Exponents, coefficients and the association record stay shared with the entry and are just
    // read; the struct itself and its ideal constants become private.
    EOSCoefficients* e = new EOSCoefficients(*entry.EOSArray[i]);
    // The copy must not take over cached arrays of the entry, which would then have two owners.
    // The constructor has its own made afterwards.
    e->cachedValues = e->cached_d = e->cached_e = nullptr;
    e->cached_critical_d = e->cached_XA = e->cached_XB = e->cached_D = nullptr;
    // The reference-state resets write into the ideal constants: private copy.
    const int m = idealTermCount(e->IdealPart);
    // Only a is duplicated, as n is not written by the resets.
    double* a = new double[m > 0 ? m : 0];
    std::copy(entry.EOSArray[i]->IdealPart.a, entry.EOSArray[i]->IdealPart.a + m, a);
    e->IdealPart.a = a;
    coefficients.EOSArray[i] = e;
  }
  // The SI conversion writes twins into the transport records: the copy
  // gets its own records (their arrays stay shared and are only read), so
  // the compiled-in data is never written.
  if (const TransportCoefficientsSet* t = entry.TransportProperties) {
    // The initialisers are positional and follow the member order of TransportCoefficientsSet; a
    // null model stays null.
    coefficients.TransportProperties = new TransportCoefficientsSet{
        copyRecord(t->Viscosity),           copyRecord(t->ThermalConductivity),
        copyRecord(t->ViscosityReducedCrossSection), copyRecord(t->CriticalEnhancement),
        copyRecord(t->ExtendedCorrespondingStates),  copyRecord(t->SurfaceTension)};
  }
  // Made even when the entry has no ancillaries, because the destructor dereferences this pointer
  // for a database fluid without testing it.
  coefficients.Ancillaries = new AncillaryCoefficientsSet{};
  if (entry.Ancillaries != nullptr) {
    // ancillarySlot needs a set that is not const, so a local copy of the six pointers stands in
    // for the constant entry.
    AncillaryCoefficientsSet source = *entry.Ancillaries;
    for (int k = 0; k < kNumberOfAncillaries; ++k)
      if (const AncillaryCoefficients* a = *ancillarySlot(source, k))
        *ancillarySlot(*coefficients.Ancillaries, k) = new AncillaryCoefficients(*a);
  }
}

// The name is tried as a database entry, then as USER_ plus a file name part, then as FILENAME=
// plus a path. The equation is chosen in rising priority: the first one of the record, the
// record's SelectedEOS, then eosName. If no equation is found the object is left without a
// selection.
HelmholtzEquationOfState::HelmholtzEquationOfState(const char* fluidName, const char* eosName, bool recalculate,
                                                   int numberOfSatTablePoints,
                                                   CallbackFunctions* callbackFunctions) {
  if (fluidName == nullptr) fluidName = "";
  if (eosName == nullptr) eosName = "";
  const HelmholtzCoefficients* entry = nullptr;
  // Takes the first entry whose name matches byte for byte; the scan does not depend on the order
  // of the database.
  for (int i = 0; i < helmholtzDatabase_size && entry == nullptr; ++i)
    if (helmholtzDatabase[i].fluidName != nullptr && std::strcmp(helmholtzDatabase[i].fluidName, fluidName) == 0)
      entry = &helmholtzDatabase[i];

  if (entry != nullptr) {
    copyDatabaseEntry(*entry);
    HelmholtzCoefficients& c = coefficients;
    c.selectedEquationOfState = c.numberOfEOS > 0 ? c.EOSArray[0] : nullptr;
    // The loop does not stop at a match, so among equations with the same code the last one is
    // taken. If none matches, the first equation stays selected.
    if (c.SelectedEOS != nullptr && c.SelectedEOS[0] != '\0')
      for (uint64_t i = 0; i < c.numberOfEOS; ++i)
        if (c.EOSArray[i]->RealPart.BaseModel != nullptr &&
            std::strcmp(c.EOSArray[i]->RealPart.BaseModel, c.SelectedEOS) == 0)
          c.selectedEquationOfState = c.EOSArray[i];
    // Tells the destructor that arrays and texts are shared with the database and must not be
    // released.
    fromDatabase = true;
  } else if (startsWith(fluidName, "USER_")) {
    const char* dataPath = Gb_getDataPath();
    // The text after the five characters of the prefix goes through safeFileNamePart before it
    // becomes part of a path; if nothing remains, no file is read. A part abc that comes back
    // unchanged gives VLEFluid_abc.json in the data directory.
    const std::string safe = safeFileNamePart(fluidName + 5);
    if (dataPath != nullptr && !safe.empty()) {
      const std::string path = std::string(dataPath) + "/VLEFluid_" + safe + ".json";
      coefficients = readCoefficientsFromJSONFile(path.c_str(), callbackFunctions);
    }
  } else if (startsWith(fluidName, "FILENAME=")) {
    std::string path(fluidName + 9);
    // A path that starts with a quote loses its first and last character: the eight characters of
    // "a.json" in quotes give substr(1, 6), which is a.json. A lone quote becomes an empty path.
    if (!path.empty() && path.front() == '"') path = path.size() >= 2 ? path.substr(1, path.size() - 2) : "";
    coefficients = readCoefficientsFromJSONFile(path.c_str(), callbackFunctions);
  }

  HelmholtzCoefficients& c = coefficients;
  // Runs for file records as well as database ones. Without a match the earlier selection stands,
  // and the comparison further down reports it.
  if (eosName[0] != '\0')
    for (uint64_t i = 0; i < c.numberOfEOS; ++i)
      if (c.EOSArray[i]->RealPart.BaseModel != nullptr && std::strcmp(c.EOSArray[i]->RealPart.BaseModel, eosName) == 0)
        c.selectedEquationOfState = c.EOSArray[i];
  // Reached for an unknown fluid and for a record without equations. Nothing below may run then,
  // since each step dereferences the selected equation.
  if (c.selectedEquationOfState == nullptr) return;
  const char* selectedCode = c.selectedEquationOfState->RealPart.BaseModel;
  if (selectedCode == nullptr) selectedCode = "";
  // After the search above, a difference means that no equation bears the requested code. The
  // object remains usable with the equation named in the message.
  if (eosName[0] != '\0' && std::strcmp(eosName, selectedCode) != 0)
    KORVELLA_ERROR(callbackFunctions, "HelmholtzEquationOfState::HelmholtzEquationOfState", -2,
                   "Unknown equation of state \"%s\", using \"%s\" instead\n", eosName, selectedCode);
  // The selection has to be final here: the term layout, the power plans and the logarithms below
  // are made for the selected equation alone. They keep the addresses of its arrays, by which
  // later calls check that they still fit.
  convertHelmholtzCoefficientsToSIUnits(c, callbackFunctions);
  getHelmholtzCoefficientsCachedValues(c);
  makeTermLayout();
  const CriticalPartCoefficients& cp = c.selectedEquationOfState->CriticalPart;
  if (cp.N3 >= 0 && cp.N3 <= kMaxResidualTerms) {
    // A zero coefficient gives minus infinity, which puts the term below the negligible limit and
    // leaves it out, as its contribution is zero anyway.
    for (int j = 0; j < cp.N3; ++j) criticalLogN.value[j] = std::log(std::fabs(cp.n[j]));
    criticalLogN.count = cp.N3;
    // logCoefficient compares this address with the selected equation's n before it trusts the
    // stored values.
    criticalLogN.source = cp.n;
  }
  c.recalculate = recalculate;
  // An argument of 150 gives way to a nonzero count in the record; another number wins over it. A
  // record with 500 points keeps 500 when 150 is passed and gets 200 when 200 is passed.
  if (numberOfSatTablePoints != 150 || c.numberOfSatTablePoints == 0) c.numberOfSatTablePoints = numberOfSatTablePoints;
}

// Mirrors the two origins of the record: one read from a file owns everything it points to, a
// database copy just what copyDatabaseEntry allocated. An allocation added there needs its
// counterpart here.
HelmholtzEquationOfState::~HelmholtzEquationOfState() {
  HelmholtzCoefficients& c = coefficients;
  // Comes first, as it needs the equations that both branches below release.
  freeHelmholtzCoefficientsCachedValues(c);
  if (!fromDatabase) {
    freeDynamicMemoryOfHelmholtzCoefficients(&c);
    return;
  }
  for (uint64_t i = 0; i < c.numberOfEOS; ++i) {
    delete[] c.EOSArray[i]->IdealPart.a;
    delete c.EOSArray[i];
  }
  delete[] c.EOSArray;
  for (int k = 0; k < kNumberOfAncillaries; ++k) delete *ancillarySlot(*c.Ancillaries, k);
  delete c.Ancillaries;
  if (TransportCoefficientsSet* t = c.TransportProperties) {
    delete t->Viscosity;
    delete t->ThermalConductivity;
    delete t->ViscosityReducedCrossSection;
    delete t->CriticalEnhancement;
    delete t->ExtendedCorrespondingStates;
    delete t->SurfaceTension;
    delete t;
  }
}

// ---- ideal part ------------------------------------------------------------

void HelmholtzEquationOfState::idealTauPart(double tau, double lnTau, double& a0, double& a0_tau,
                                            double& a0_tautau, bool withValue) const {
  // Computes the part of the reduced ideal energy that depends on tau; the callers add ln(delta).
  // With withValue false the costly logarithms are left out, so a0 is then incomplete and must not
  // be used, while both derivatives are still exact.
  const IdealPartCoefficients& ip = coefficients.selectedEquationOfState->IdealPart;
  const double cs = coefficients.sResetCoefficient;
  const double ch = coefficients.hResetCoefficient;
  const double* a = ip.a;
  const double* n = ip.n;
  double sum = 0, sum_t = 0, sum_tt = 0;
  const double tau2 = tau * tau;
  if (ip.BaseModel == IDEAL_PH0) {
    // The running index k goes through the groups in their stored order. Entries of a group that
    // this form does not use have to be stepped over, or the later groups would read the wrong
    // coefficients.
    int k = positivePart(ip.NPOLY);  // no polynomial group in this form
    for (int i = 0; i < positivePart(ip.NLOG); ++i, ++k) {
      sum += a[k] * n[k] * lnTau;
      sum_t += a[k] * n[k] / tau;
      sum_tt -= a[k] * n[k] / tau2;
    }
    for (int i = 0; i < positivePart(ip.NTAU); ++i, ++k) {
      // One pow serves the value and both derivatives. For n = 2 the value is a tau^2, the first
      // derivative 2 v / tau = 2 a tau and the second 1 * 2 * v / tau^2 = 2 a.
      const double v = a[k] * std::pow(tau, n[k]);
      sum += v;
      sum_t += n[k] * v / tau;
      sum_tt += (n[k] - 1) * n[k] * v / tau2;
    }
    for (int i = 0; i < positivePart(ip.NEXP); ++i, ++k) {
      // The exponent has its sign in the data: n tau must be negative for 1 - e to be positive.
      // The CPP form below stores a positive temperature and inserts the minus sign itself.
      const double e = std::exp(n[k] * tau);
      if (withValue) sum += a[k] * std::log(1 - e);
      sum_t -= a[k] * n[k] * e / (1 - e);
      sum_tt -= a[k] * n[k] * n[k] * e / ((1 - e) * (1 - e));
    }
    for (int i = 0; i < positivePart(ip.NCOSH); ++i, ++k) {
      // cosh overflows a double a little above 710. At the cap cosh is still finite, and its
      // square becomes infinite, so that the second derivative goes to 0, which is its limit; the
      // tanh below needs no cap.
      const double x = std::min(700.0, n[k] * tau);
      const double ch2 = std::cosh(x);
      if (withValue) sum += a[k] * std::log(ch2);
      sum_t += a[k] * n[k] * std::tanh(n[k] * tau);
      sum_tt += a[k] * n[k] * n[k] / (ch2 * ch2);
    }
    for (int i = 0; i < positivePart(ip.NSINH); ++i, ++k) {
      // The same cap for sinh. The sign in front of the second derivative is opposite to that of
      // the cosh terms, because the slope of coth is -1 / sinh^2.
      const double x = std::min(700.0, n[k] * tau);
      const double sh = std::sinh(x);
      if (withValue) sum += a[k] * std::log(sh);
      sum_t += a[k] * n[k] / std::tanh(n[k] * tau);
      sum_tt -= a[k] * n[k] * n[k] / (sh * sh);
    }
    // The offsets enter as a constant and a multiple of tau, so the second derivative, and with it
    // cv and cp, does not depend on the reference state.
    a0 = sum + cs + ch * tau;
    a0_tau = sum_t + ch;
    a0_tautau = sum_tt;
    return;
  }
  if (ip.BaseModel != IDEAL_CPP) {
    // For a form with no formula here the ideal part is zero, the reference offsets included.
    a0 = a0_tau = a0_tautau = 0;
    return;
  }
  // Turns the stored heat capacity amplitudes into multiples of R. It scales the polynomial and
  // exponential groups, while the cosh and sinh amplitudes enter without it.
  const double f = ip.CPP_ReducingParameterForCP0 / coefficients.selectedEquationOfState->RealPart.GasConstant;
  const double Tc = coefficients.CriticalTemperatureCalc_SI;
  const double Tcpp = ip.CPP_ReducingParameterForTemperature;
  // a[0] and a[1] are the integration constants, used after the loops; the terms start behind
  // them.
  int k = 2;
  for (int i = 0; i < positivePart(ip.NPOLY); ++i, ++k) {
    const double t = n[k];
    if (t == 0 || t == -1) {
      // The general integral is singular at t = -1; both take the log form.
      sum += f * a[k] * lnTau;
      sum_t += f * a[k] / tau;
      sum_tt -= f * a[k] / tau2;
    } else {
      // The value is built so that its second derivative times -tau^2 is f a (T / Tcpp)^t, the
      // term's share of cp0 / R, with T = Tc / tau. The division by t (t + 1) undoes the two
      // differentiations.
      const double V = -f * a[k] * std::pow(tau * Tcpp / Tc, -t) / (t * (t + 1));
      sum += V;
      sum_t -= t * V / tau;
      sum_tt += t * (t + 1) * V / tau2;
    }
  }
  // The index has to pass these entries even though they are not evaluated, as idealTermCount
  // reserves room for them.
  k += positivePart(ip.NLOG) + positivePart(ip.NTAU);  // groups of the other form
  for (int i = 0; i < positivePart(ip.NEXP); ++i, ++k) {
    // n is a temperature in K: n / Tc * tau equals n / T.
    const double th = n[k] / Tc;
    const double e = std::exp(-th * tau);
    if (withValue) sum += f * a[k] * std::log(1 - e);
    sum_t += f * a[k] * th * e / (1 - e);
    sum_tt -= f * a[k] * th * th * e / ((1 - e) * (1 - e));
  }
  for (int i = 0; i < positivePart(ip.NCOSH); ++i, ++k) {
    const double th = n[k] / Tc;
    const double c2 = std::cosh(std::min(700.0, th * tau));
    if (withValue) sum += a[k] * std::log(c2);
    sum_t += a[k] * th * std::tanh(th * tau);
    sum_tt += a[k] * th * th / (c2 * c2);
  }
  for (int i = 0; i < positivePart(ip.NSINH); ++i, ++k) {
    const double th = n[k] / Tc;
    const double sh = std::sinh(std::min(700.0, th * tau));
    if (withValue) sum += a[k] * std::log(sh);
    sum_t += a[k] * th / std::tanh(th * tau);
    sum_tt -= a[k] * th * th / (sh * sh);
  }
  // The term -lnTau supplies the 1 in cp0 / R = 1 - tau^2 a0_tautau: its second derivative is 1 /
  // tau^2, which cancels that 1 and leaves the heat capacity terms alone.
  a0 = a[0] + cs + tau * (a[1] + ch) - lnTau + sum;
  a0_tau = (a[1] + ch) - 1 / tau + sum_t;
  a0_tautau = 1 / tau2 + sum_tt;
}

// The ideal part is ln(delta) plus a function of tau, hence the density derivatives 1 / delta and
// -1 / delta^2 and a mixed derivative of 0. Both logarithms are handed back for reuse; delta and
// tau have to be positive.
void HelmholtzEquationOfState::CalculateFreeEnergy_IdealPart_deltatau(double delta, double tau, double* a0,
                                                                      double* a0_tau, double* a0_delta,
                                                                      double* a0_tautau, double* a0_deltadelta,
                                                                      double* a0_deltatau, double* lnTau,
                                                                      double* lnDelta) const {
  *lnTau = std::log(tau);
  *lnDelta = std::log(delta);
  idealTauPart(tau, *lnTau, *a0, *a0_tau, *a0_tautau);
  *a0 += *lnDelta;
  *a0_delta = 1 / delta;
  *a0_deltadelta = -1 / (delta * delta);
  *a0_deltatau = 0;
}

// ---- residual part ---------------------------------------------------------

namespace {

// Value and derivatives of one residual contribution, summed term by term.
struct Sums {
  // v is the value, t and tt the tau derivatives, d and dd the density derivatives, dt the mixed
  // one. After addFoldedTerms t, dt and tt still carry factors of tau, which the caller divides
  // out.
  double v = 0, t = 0, tt = 0, d = 0, dt = 0, dd = 0;
};

// Terms n delta^d tau^t exp(E(delta) + F(tau)), given E, F and their first
// two derivatives: the Gaussian bell-shaped terms and the terms of the third kind.
inline void addExponentialProduct(Sums& s, double value, double delta, double tau, double d, double t,
                                  double E_d, double E_dd, double F_t, double F_tt) {
  // Works with logarithmic derivatives: the slope is value * gd, and the second derivative is
  // value times gd^2 plus the slope of gd, which is -d / delta^2 + E_dd. As E and F depend on one
  // variable each, the mixed derivative is simply value * gd * gt.
  const double gd = d / delta + E_d;
  const double gt = t / tau + F_t;
  s.v += value;
  s.d += value * gd;
  s.t += value * gt;
  s.dd += value * (gd * gd - d / (delta * delta) + E_dd);
  s.tt += value * (gt * gt - t / (tau * tau) + F_tt);
  s.dt += value * gd * gt;
}

// Derivatives of m^k: k m^(k-1), k (k-1) m^(k-2) without 0 * inf at m = 0.
inline void powerDerivatives(double m, int k, double& p1, double& p2) {
  // For k = 2 at m = 0 this gives 0 and 2. Without the tests, k = 0 and k = 1 would multiply 0 by
  // a negative power of zero, which is infinite, and yield NaN.
  p1 = k == 0 ? 0 : k * intPow(m, k - 1);
  p2 = (k == 0 || k == 1) ? 0 : k * (k - 1) * intPow(m, k - 2);
}

// Density exponents 1 to 15 have a slot; slot 0 stays unused because an undamped term has no
// factor.
constexpr int kSharedDampings = 16;

// Beyond this g delta^l the damping factor is below the smallest normal
// double (a dense liquid reaches it for the sixth power): the term is nothing
// next to the others, and exp would take its slow subnormal path.
constexpr double kUnderflowingDamping = 708;

// A Gaussian or non-analytic term whose exponent, with the logarithm of its
// prefactor, lies below this is smaller than 2e-28, and its contributions to
// the reduced quantities (its derivatives times delta, tau and their
// squares, at most about 1e6 times the term for the published equations)
// stay below 1e-21 of the ideal gas's: far under the rounding of the sums.
// Away from the critical region they all are, and their exp and pow calls
// cost more than the rest of an evaluation.
constexpr double kNegligibleExponent = -64;

// Upper bound of ln(delta^d) without a logarithm (ln x <= x - 1); none for a
// negative exponent.
inline double logPowerBound(double delta, int d) {
  // For delta = 2 and d = 3 the bound is 3, above the true 2.08, so a term is not dropped by
  // mistake. A negative d would turn the inequality round, and the infinite bound then keeps the
  // term.
  return d >= 0 ? d * (delta - 1) : HUGE_VAL;
}

// exp(-g delta^l) of an exponential term, with q = g delta^l. Most terms share
// a few density exponents l (and g = 1): their factor is made once per state.
inline double damping(double* dampingOf, int l, double gi, double q) {
  if (q > kUnderflowingDamping) return 0;
  if (gi == 1.0 && l > 0 && l < kSharedDampings) {
    // Zero marks a factor not made yet. It cannot be mistaken for a result, because q is at most
    // 708 here and the exponential is still positive. The array is indexed by l alone, so terms
    // with another g must not use it.
    if (!(dampingOf[l] > 0)) dampingOf[l] = std::exp(-q);
    return dampingOf[l];
  }
  return std::exp(-q);
}

// Powers of (delta-1)^2 of the non-analytic terms: m2^(1/(2beta)) and m2^a
// with the two powers below each, kept while consecutive terms share beta or a.
struct NonAnalyticPowers {
  // NaN equals nothing, so the first update computes both sets of powers.
  double lastBeta = NAN, lastA = NAN;
  double pB0 = 0, pB1 = 0, pB2 = 0, pA0 = 0, pA1 = 0, pA2 = 0;
  void update(double m2, double beta, double aa) {
    if (!(beta == lastBeta)) {
      // At delta = 1 the divisions below would be 0 / 0, and the NaN would spread through the
      // whole sum.
      if (m2 == 0) {
        pB0 = pB1 = pB2 = 0;
      } else {
        // One pow and two divisions give three powers. For beta = 0.3 the exponents are 1.667,
        // 0.667 and -0.333.
        pB0 = std::pow(m2, 1 / (2 * beta));
        pB1 = pB0 / m2;
        pB2 = pB1 / m2;
      }
      lastBeta = beta;
    }
    if (!(aa == lastA)) {
      if (m2 == 0) {
        pA0 = pA1 = pA2 = 0;
      } else {
        pA0 = std::pow(m2, aa);
        pA1 = pA0 / m2;
        pA2 = pA1 / m2;
      }
      lastA = aa;
    }
  }
};

// Delta^b of a non-analytic term and its delta derivatives.
struct DeltaPower {
  double theta, Delta_d, Db, Db1, Db2, Db_d, Db_dd;
};
inline DeltaPower deltaPower(const NonAnalyticPowers& P, double dm1, double m2, double tm1, double A, double B,
                             double beta, double aa, double b) {
  DeltaPower r;
  r.theta = -tm1 + A * P.pB0;
  // The floor keeps the divisions by Delta below finite at the critical point itself, where theta
  // and the powers of delta - 1 vanish together.
  const double Delta = std::max(r.theta * r.theta + B * P.pA0, 1e-20);
  // dDelta/ddelta = (delta-1) * inner, so the second derivative needs no division by (delta-1).
  const double inner = A * r.theta * (2 / beta) * P.pB1 + 2 * B * aa * P.pA1;
  r.Delta_d = dm1 * inner;
  // Product rule on (delta - 1) * inner: the first part is inner, the second is delta - 1 times
  // the slope of inner, which contains another factor delta - 1, collected in m2.
  const double Delta_dd = inner + m2 * (4 * B * aa * (aa - 1) * P.pA2 + 2 * A * A * (1 / (beta * beta)) * P.pB1 * P.pB1 +
                                        A * r.theta * (4 / beta) * (1 / (2 * beta) - 1) * P.pB2);
  // One pow, with the two lower powers by division, as the derivatives need Delta^(b-1) and
  // Delta^(b-2).
  r.Db = std::pow(Delta, b);
  r.Db1 = r.Db / Delta;
  r.Db2 = r.Db1 / Delta;
  r.Db_d = b * r.Db1 * r.Delta_d;
  r.Db_dd = b * (r.Db1 * Delta_dd + (b - 1) * r.Db2 * r.Delta_d * r.Delta_d);
  return r;
}

// The association term's density function G = g(eta) delta and its first two
// delta derivatives, at the capped reduced density.
struct AssociationDensity {
  double G, G_d, G_dd;
};
inline AssociationDensity associationDensity(double vbarn, double delC) {
  // g has a pole at eta = 1. The callers cap the density at the limit of the equation before they
  // come here.
  const double eta = vbarn * delC;
  const double om = 1 - eta;
  const double g = (1 - eta / 2) / (om * om * om);
  const double g1 = -0.5 / (om * om * om) + 3 * (1 - eta / 2) / (om * om * om * om);
  const double g2 = -3 / (om * om * om * om) + 12 * (1 - eta / 2) / (om * om * om * om * om);
  // Product rule on g(eta) * delta with eta = vbarn * delta: each differentiation of g brings out
  // one factor vbarn.
  return {g * delC, g1 * vbarn * delC + g, g2 * vbarn * vbarn * delC + 2 * g1 * vbarn};
}

// The unbonded site fraction X(Z) and the first two Z derivatives of
// ln X - X/2 + 1/2.
struct AssociationSite {
  double X, F1, F2;
};
inline AssociationSite associationSite(double Z) {
  // X solves Z X^2 + X = 1. For Z = 2, S is 3 and X is 0.5, and 2 * 0.25 + 0.5 = 1. The floor
  // keeps the root real and the divisions by S finite when Z falls below -1/4.
  const double S = std::sqrt(std::max(1 + 4 * Z, 1e-10));
  const double X = 2 / (1 + S);
  const double X1 = -4 / (S * (1 + S) * (1 + S));
  const double X2 = 8 * (1 + 3 * S) / (S * S * S * (1 + S) * (1 + S) * (1 + S));
  // Chain rule on ln X - X / 2, whose slope in X is 1 / X - 0.5. At Z = 0, X is 1, its slope -1
  // and F1 therefore -0.5.
  return {X, (1 / X - 0.5) * X1, -X1 * X1 / (X * X) + (1 / X - 0.5) * X2};
}

// The polynomial and exponential terms on a prepared isotherm, folded by
// damping group and density exponent. Per group, with the slot sums
// P = sum c delta^k, Q = sum k c delta^k, R = sum k (k-1) c delta^k and
// q = g delta^l, the terms' first density derivatives sum to
// exp(-q) (Q - l q P) / delta and their second ones to
// exp(-q) (R - l q (2 Q - P) + l^2 q (q - 1) P) / delta^2. kAll adds the
// value and the tau derivatives from the coefficients folded with t and
// t (t - 1), times tau (s.t, s.dt) and tau^2 (s.tt). third, when given,
// receives the sum of delta^3 times the third density derivatives: with
// D = delta d/ddelta, D^k (delta^k exp(-q)) = (k - l q) delta^k exp(-q) and
// delta^3 d3/ddelta3 = D^3 - 3 D^2 + 2 D.
template <bool kAll>
inline void addFoldedTerms(const ResidualTermLayout& layout, const IsothermFactors& f, const double* powers,
                           double inv_d, bool second, Sums& s, double* third = nullptr) {
  // The damping factors first: no sum is live across the exp calls. Each
  // group has its own (l, g), so there is nothing to share between groups.
  double q[kMaxResidualTerms], E[kMaxResidualTerms];
  for (int g = 0; g < layout.groups; ++g) {
    const int l = layout.groupL[g];
    // powers has to reach the largest damping exponent as well as the largest density exponent,
    // which is why the plan takes the maximum over both.
    q[g] = l == 0 ? 0 : layout.groupG[g] * powers[l];
    E[g] = l == 0 ? 1 : q[g] > kUnderflowingDamping ? 0 : std::exp(-q[g]);
  }
  // Not reset between groups: the slots of a group follow those of the one before, and groupEnd is
  // the index just behind the last.
  int k = 0;
  if (third) *third = 0;
  for (int g = 0; g < layout.groups; ++g) {
    // A trace for the single undamped term 2 delta^3 at delta = 2: P = 16, Q = 48 and R = 96, so
    // the first derivative is 48 / 2 = 24 and the second 96 / 4 = 24, as 6 delta^2 and 12 delta
    // demand.
    double P = 0, Q = 0, R = 0, Pt = 0, Qt = 0, Ptt = 0, M3 = 0;
    for (const int end = layout.groupEnd[g]; k < end; ++k) {
      const double x = powers[layout.slotPower[k]];
      const double c = f.slotCoefficient[k] * x;
      P += c;
      Q += layout.slotWeight1[k] * c;
      if (second) R += layout.slotWeight2[k] * c;
      if (third) M3 += layout.slotWeight3[k] * c;
      if constexpr (kAll) {
        const double ct = f.slotCoefficientT[k] * x;
        Pt += ct;
        Qt += layout.slotWeight1[k] * ct;
        Ptt += f.slotCoefficientTT[k] * x;
      }
    }
    const int l = layout.groupL[g];
    if (third) {
      // M2 is the sum of k^2 c delta^k, from k^2 = k (k - 1) + k. It uses R, so a caller that asks
      // for the third derivative has to set second too.
      const double lq = l * q[g], l2q = l * l * q[g], M2 = R + Q;
      const double D1 = Q - lq * P;
      const double D2 = M2 - 2 * lq * Q + (lq * lq - l2q) * P;
      const double D3 = M3 - 3 * lq * M2 + 3 * lq * lq * Q - lq * lq * lq * P - 3 * l2q * D1 - l * l2q * P;
      *third += E[g] * (D3 - 3 * D2 + 2 * D1);
    }
    // A group without damping has E = 1 and q = 0; the branch saves the products with them.
    if (l == 0) {
      s.d += Q * inv_d;
      if (second) s.dd += R * inv_d * inv_d;
      if constexpr (kAll) {
        s.v += P;
        s.t += Pt;
        s.tt += Ptt;
        s.dt += Qt * inv_d;
      }
      continue;
    }
    const double lq = l * q[g];
    s.d += E[g] * (Q - lq * P) * inv_d;
    if (second) s.dd += E[g] * (R - lq * (2 * Q - P) + l * l * q[g] * (q[g] - 1) * P) * inv_d * inv_d;
    if constexpr (kAll) {
      s.v += E[g] * P;
      s.t += E[g] * Pt;
      s.tt += E[g] * Ptt;
      s.dt += E[g] * (Qt - lq * Pt) * inv_d;
    }
  }
}

}  // namespace

// Adds up the residual energy and its five derivatives over polynomial, exponential, Gaussian,
// non-analytic and third-kind terms and the association term. The outputs are written without a
// null test. lnTau has to be ln(tau) and serves the exponents that are not integral. Isotherm
// factors, if given, must have been prepared by this object for the same tau, which stateOf checks
// beforehand.
void HelmholtzEquationOfState::CalculateFreeEnergy_RealPart_deltatau(double delta, double tau, double* ar,
                                                                     double* ar_tau, double* ar_delta,
                                                                     double* ar_tautau, double* ar_deltadelta,
                                                                     double* ar_deltatau, double lnTau,
                                                                     double /*lnDelta*/,
                                                                     const IsothermFactors* isotherm) const {
  const EOSCoefficients& eq = *coefficients.selectedEquationOfState;
  const RealPartCoefficients& rp = eq.RealPart;
  Sums s;
  const double inv_d = 1 / delta, inv_t = 1 / tau;
  // On a prepared isotherm the temperature factors (the tau powers, many of
  // them non-integral) are there already, and the density powers come from
  // one table.
  if (isotherm && !isotherm->fast) isotherm = nullptr;
  double deltaPowers[kIsothermPowers + 1];
  // An isotherm whose exponents do not fit the table can still be used; its density powers are
  // then taken one at a time.
  const bool table = isotherm && isotherm->maxPower <= kIsothermPowers;
  if (table) {
    deltaPowers[0] = 1;
    for (int k = 1; k <= isotherm->maxPower; ++k) deltaPowers[k] = deltaPowers[k - 1] * delta;
  }
  // Off an isotherm the terms still share a few integral exponents: each
  // power is taken once per state, by the same multiplications as per term.
  constexpr int kMemoPowers = 64;
  // Left uninitialised; a bit in tauKnown or deltaKnown says that the entry with that index has
  // been made.
  double tauMemo[kMemoPowers], deltaMemo[kMemoPowers];
  std::uint64_t tauKnown = 0, deltaKnown = 0;
  SquareChain tauSquares(tau), deltaSquares(delta);
  auto memoPow = [](double x, int k, double* memo, std::uint64_t& known, SquareChain& squares) {
    // The shift below needs an exponent under 64, and SquareChain needs one that is not negative;
    // the rest goes to intPow.
    if (k < 0 || k >= kMemoPowers) return intPow(x, k);
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (!(known & bit)) {
      memo[k] = k <= kInlinePowers ? intPow(x, k) : squares.power(static_cast<unsigned>(k));
      known |= bit;
    }
    return memo[k];
  };
  auto deltaPow = [&](int k) {
    return table ? deltaPowers[k] : memoPow(delta, k, deltaMemo, deltaKnown, deltaSquares);
  };
  auto tauPow = [&](double t) {
    const bool tIntegral = t == std::trunc(t) && std::fabs(t) <= 64;
    return tIntegral ? memoPow(tau, static_cast<int>(t), tauMemo, tauKnown, tauSquares) : std::exp(t * lnTau);
  };
  // The same powers, all made before the terms are summed.
  static_assert(kStatePowers <= kMemoPowers);
  const StatePowerPlan& plan = statePowers;
  // The plan is used if it was made for the arrays of the equation selected now, which the
  // addresses tell. A plan left unfinished has no matching term count and fails the test.
  const bool planned = !isotherm && plan.terms == rp.N2 && plan.tExponents == rp.t &&
                       plan.dExponents == rp.d && plan.eExponents == rp.e;
  auto makePowers = [](const int* powers, int count, double x, SquareChain& squares, double* out) {
    for (int j = 0; j < count; ++j) {
      const int k = powers[j];
      out[k] = k <= kInlinePowers ? intPow(x, k) : squares.power(static_cast<unsigned>(k));
    }
  };
  // The bits of the memo are not set here. The planned loop reads the arrays directly, and a power
  // asked for later through tauPow is made again with the same result.
  if (planned) {
    makePowers(plan.tauPowers, plan.nTauPowers, tau, tauSquares, tauMemo);
    makePowers(plan.densityPowers, plan.nDensityPowers, delta, deltaSquares, deltaMemo);
  }

  // Polynomial and exponential terms.
  double dampingOf[kSharedDampings] = {};  // exp(-delta^l), 0 until first needed
  // Grouping alone is not enough: the folded sums read the powers from the table, so it has to
  // exist.
  const bool folded = table && isotherm->grouped;
  if (folded) {
    // Takes the layout of this object together with slot sums from the isotherm; both have to stem
    // from the same equation.
    addFoldedTerms<true>(layout, *isotherm, deltaPowers, inv_d, true, s);
    s.t *= inv_t;
    s.dt *= inv_t;
    s.tt *= inv_t * inv_t;
  }
  for (int i = 0; i < rp.N2 && !folded; ++i) {
    const int l = rp.e[i];
    const double di = eq.cached_d[i];
    const double ti = rp.t[i];
    // A missing array and a zero entry both mean a plain exp(-delta^l).
    const double gi = (rp.g != nullptr && rp.g[i] != 0) ? rp.g[i] : 1.0;
    double q, value;
    double product;
    if (planned) {
      // -1 marks a tau exponent that is not tabled, for instance a fractional or negative one.
      // Density exponents need no such test, because a plan exists only if they all fit.
      const int k = plan.tauPower[i];
      product = rp.a[i] * ((k >= 0 ? tauMemo[k] : tauPow(ti)) * deltaMemo[rp.d[i]]);
    } else {
      // On an isotherm term[i] already holds a tau^t, so just the density power is missing.
      product = isotherm ? isotherm->term[i] * deltaPow(rp.d[i]) : rp.a[i] * (tauPow(ti) * deltaPow(rp.d[i]));
    }
    if (l != 0) {
      q = gi * (planned ? deltaMemo[l] : deltaPow(l));
      value = product * damping(dampingOf, l, gi, q);
    } else {
      value = product;
      // Any finite number would do: q is multiplied by cached_e below, which is 0 for an undamped
      // term.
      q = 1;
    }
    const double ld = eq.cached_e[i];
    // h is the slope of ln(value) in delta: d / delta from the power and -l q / delta from the
    // damping.
    const double h = (di - ld * q) * inv_d;
    s.v += value;
    s.t += value * ti * inv_t;
    s.tt += (ti - 1) * ti * value * inv_t * inv_t;
    s.d += value * h;
    s.dt += value * h * ti * inv_t;
    // The second derivative is value times h^2 plus the slope of h, which is -h / delta - l^2 q /
    // delta^2. With d = 2, l = 1, g = 1 and delta = 1, q and h are 1 and the bracket is 1 * 0 - 1
    // = -1, as for delta^2 exp(-delta).
    s.dd += value * (h * (h - inv_d) - ld * ld * q * inv_d * inv_d);
  }

  const CriticalPartCoefficients& cp = eq.CriticalPart;
  // Gaussian bell-shaped terms.
  for (int j = 0; j < cp.N1; ++j) {
    // Alpha and Beta enter the exponent with their stored sign, so a bell that falls off with the
    // distance from Epsilon and Gamma needs negative values and even powers.
    const double u = delta - cp.Epsilon[j], w = tau - cp.Gamma[j];
    const int xa = cp.XA[j];
    const double xb = eq.cached_XB[j];
    double ua1, ua2, wb0, wb1, wb2;
    powerDerivatives(u, xa, ua1, ua2);
    // w is negative on one side of Gamma. Integral powers go by multiplication, and their
    // derivatives stay finite at w = 0.
    if (xb == std::trunc(xb)) {
      wb0 = intPow(w, static_cast<int>(xb));
      powerDerivatives(w, static_cast<int>(xb), wb1, wb2);
    } else {
      wb0 = std::pow(w, xb);
      wb1 = xb * std::pow(w, xb - 1);
      wb2 = xb * (xb - 1) * std::pow(w, xb - 2);
    }
    const double Ed = cp.Alpha[j] * intPow(u, xa);
    const double E = Ed + cp.Beta[j] * wb0;
    // An upper bound for the logarithm of the term's size. On an isotherm the tau part,
    // coefficient included, has been put into criticalLog; otherwise it is collected from its
    // pieces.
    const double logBound = isotherm ? Ed + isotherm->criticalLog[j] : E + logCoefficient(j) + cp.t[j] * lnTau;
    // Both derivative sets are skipped with the value, which saves the exp and the powers. A NaN
    // in the bound compares false and keeps the term.
    if (logBound + logPowerBound(delta, cp.d[j]) < kNegligibleExponent) continue;
    const double value = isotherm ? isotherm->critical[j] * deltaPow(cp.d[j]) * std::exp(Ed)
                                  : cp.n[j] * powerProduct(tau, cp.t[j], lnTau, delta, cp.d[j]) * std::exp(E);
    addExponentialProduct(s, value, delta, tau, eq.cached_critical_d[j], cp.t[j], cp.Alpha[j] * ua1,
                          cp.Alpha[j] * ua2, cp.Beta[j] * wb1, cp.Beta[j] * wb2);
  }

  // Non-analytic terms (the IAPWS-95 form).
  const double dm1 = delta - 1, tm1 = tau - 1;
  const double m2 = dm1 * dm1;
  NonAnalyticPowers powers;
  for (int j = cp.N1; j < cp.N2; ++j) {
    // The columns change their meaning for these terms: Alpha is the power of Delta, Gamma the
    // factor A in theta, and Epsilon and D the widths of psi in density and temperature.
    const double b = cp.Alpha[j], beta = cp.Beta[j], A = cp.Gamma[j], C = cp.Epsilon[j];
    const double D = eq.cached_D[j], B = cp.B[j], aa = cp.a[j];
    if (-C * m2 - D * tm1 * tm1 + logCoefficient(j) + logPowerBound(delta, 1) < kNegligibleExponent) continue;
    // Runs after the test, so terms that are left out cost no pow. The record keeps the powers for
    // the next term with the same beta or a.
    powers.update(m2, beta, aa);
    const DeltaPower P = deltaPower(powers, dm1, m2, tm1, A, B, beta, aa, b);
    const double theta = P.theta, Db = P.Db, Db1 = P.Db1, Db2 = P.Db2, Db_d = P.Db_d, Db_dd = P.Db_dd;
    const double psi = std::exp(-C * m2 - D * tm1 * tm1);
    const double psi_d = -2 * C * dm1 * psi;
    // Second derivative of the Gaussian factor: psi times (2 C (delta - 1))^2 - 2 C, rearranged
    // with m2.
    const double psi_dd = (2 * C * m2 - 1) * 2 * C * psi;
    const double psi_t = -2 * D * tm1 * psi;
    const double psi_tt = (2 * D * tm1 * tm1 - 1) * 2 * D * psi;
    const double psi_dt = 4 * C * D * dm1 * tm1 * psi;
    // theta falls with tau at slope -1, and Delta depends on tau through theta^2 alone; that gives
    // the factor -2 theta here and the 2 in the second derivative.
    const double Db_t = -2 * theta * b * Db1;
    const double Db_tt = 2 * b * Db1 + 4 * theta * theta * b * (b - 1) * Db2;
    const double Db_dt = -A * b * (2 / beta) * Db1 * dm1 * powers.pB1 - 2 * theta * b * (b - 1) * Db2 * P.Delta_d;
    const double n = cp.n[j];
    // The term is n times three factors, Db, delta and psi. The sums that follow are its product
    // rule, shortened by the second derivative of delta being 0.
    s.v += n * Db * delta * psi;
    s.d += n * (Db * (psi + delta * psi_d) + Db_d * delta * psi);
    s.dd += n * (Db * (2 * psi_d + delta * psi_dd) + 2 * Db_d * (psi + delta * psi_d) + Db_dd * delta * psi);
    s.t += n * delta * (Db_t * psi + Db * psi_t);
    s.tt += n * delta * (Db_tt * psi + 2 * Db_t * psi_t + Db * psi_tt);
    s.dt += n * (Db * (psi_t + delta * psi_dt) + delta * Db_d * psi_t + Db_t * (psi + delta * psi_d) +
                 Db_dt * delta * psi);
  }

  // Terms of the third kind: exp(Alpha u^XA + 1/(Beta w^XB + D)).
  for (int j = cp.N2; j < cp.N3; ++j) {
    const double u = delta - cp.Epsilon[j], w = tau - cp.Gamma[j];
    const int xa = cp.XA[j], xb = cp.XB[j];
    double ua1, ua2, wb1, wb2;
    powerDerivatives(u, xa, ua1, ua2);
    powerDerivatives(w, xb, wb1, wb2);
    // The tau part of the exponent is 1 / Q instead of a power, so its derivatives are formed
    // separately and handed to the same routine as those of the Gaussian terms.
    const double Q = cp.Beta[j] * intPow(w, xb) + eq.cached_D[j];
    const double Q_t = cp.Beta[j] * wb1, Q_tt = cp.Beta[j] * wb2;
    const double E = cp.Alpha[j] * intPow(u, xa) + 1 / Q;
    const double value =
        cp.n[j] * powerProduct(tau, cp.t[j], lnTau, delta, cp.d[j]) * std::exp(E);
    const double F_t = -Q_t / (Q * Q);
    // Quotient rule for 1 / Q: the slope is -Q_t / Q^2, and differentiating that again gives these
    // two parts.
    const double F_tt = -Q_tt / (Q * Q) + 2 * Q_t * Q_t / (Q * Q * Q);
    addExponentialProduct(s, value, delta, tau, eq.cached_critical_d[j], cp.t[j], cp.Alpha[j] * ua1,
                          cp.Alpha[j] * ua2, F_t, F_tt);
  }

  // Association term, with temperature and density capped at the equation's limits.
  if (const SaftAssociatingCoefficients* sa = eq.SaftAssociating) {
    const double rhoRed = rp.ReducingParameterForDensity_SI;
    // tau grows as the temperature falls, so the minimum holds the temperature at or above
    // TemperatureMin; without it the exponential would grow without limit.
    const double tauC = std::min(tau, rp.ReducingParameterForTemperature / rp.TemperatureMin);
    const double delC = std::min(delta, rp.DensityMax_SI / rhoRed);
    const AssociationDensity a = associationDensity(sa->vbarn, delC);
    const double G = a.G, G_d = a.G_d, G_dd = a.G_dd;
    const double ex = std::exp(sa->epsilonbar * tauC);
    const double E0 = ex - 1, E1 = sa->epsilonbar * ex, E2 = sa->epsilonbar * sa->epsilonbar * ex;
    // Z is a product of a function of tau and a function of delta. Each derivative therefore
    // replaces just one factor, and the mixed one replaces both.
    const double Z = sa->kappabar * E0 * G;
    const double Z_d = sa->kappabar * E0 * G_d, Z_dd = sa->kappabar * E0 * G_dd;
    const double Z_t = sa->kappabar * E1 * G, Z_tt = sa->kappabar * E2 * G, Z_dt = sa->kappabar * E1 * G_d;
    const AssociationSite site = associationSite(Z);
    const double X = site.X, F1 = site.F1, F2 = site.F2;
    const double am = sa->a * sa->m;
    // Zero for X = 1, where nothing is bonded: ln 1 - 1/2 + 1/2.
    s.v += am * (std::log(X) - X / 2 + 0.5);
    s.d += am * F1 * Z_d;
    s.t += am * F1 * Z_t;
    s.dd += am * (F2 * Z_d * Z_d + F1 * Z_dd);
    s.tt += am * (F2 * Z_t * Z_t + F1 * Z_tt);
    s.dt += am * (F2 * Z_d * Z_t + F1 * Z_dt);
  }

  *ar = s.v;
  *ar_tau = s.t;
  *ar_delta = s.d;
  *ar_tautau = s.tt;
  *ar_deltadelta = s.dd;
  *ar_deltatau = s.dt;
}

// ---- states ----------------------------------------------------------------

void HelmholtzEquationOfState::getState(double rho, double T, double* p, double* h, double* s, double* cp,
                                        double* beta, double* kappa, double* muJT, double* drhodh_p,
                                        double* drhodp_h, double* cv, double* cp0_R, double* dhdT_rho,
                                        double* dhdrho_T, double* dsdT_rho, double* dsdrho_T, double* dpdT_rho,
                                        double* dpdrho_T, const IsothermFactors* isotherm) const {
  stateOf(rho, T, p, h, s, cp, beta, kappa, muJT, drhodh_p, drhodp_h, cv, cp0_R, dhdT_rho, dhdrho_T,
          dsdT_rho, dsdrho_T, dpdT_rho, dpdrho_T, isotherm, nullptr);
}

// For callers that may need the entropy later or not at all: rest keeps what has been computed so
// far, and entropyFrom completes it without repeating the residual part.
void HelmholtzEquationOfState::getStateWithoutEntropy(double rho, double T, double* p, double* h, double* cp,
                                                      double* beta, double* kappa, double* muJT,
                                                      double* drhodh_p, double* drhodp_h, double* cv,
                                                      double* cp0_R, double* dhdT_rho, double* dhdrho_T,
                                                      double* dsdT_rho, double* dsdrho_T, double* dpdT_rho,
                                                      double* dpdrho_T, EntropyRest* rest) const {
  stateOf(rho, T, p, h, nullptr, cp, beta, kappa, muJT, drhodh_p, drhodp_h, cv, cp0_R, dhdT_rho, dhdrho_T,
          dsdT_rho, dsdrho_T, dpdT_rho, dpdrho_T, nullptr, rest);
}

// Gives the same s as stateOf, of which just the ideal value was missing. rest holds tau
// derivatives with the reference offset of its time, so it must be used before a reference state
// is reset.
double HelmholtzEquationOfState::entropyFrom(const EntropyRest& rest) const {
  double a0, a0_t, a0_tt;
  idealTauPart(rest.tau, rest.lnTau, a0, a0_t, a0_tt);
  a0 += std::log(rest.delta);
  return coefficients.specificGasConstant * (rest.tauDerivatives - a0 - rest.residual);
}

void HelmholtzEquationOfState::stateOf(double rho, double T, double* p, double* h, double* s, double* cp,
                                       double* beta, double* kappa, double* muJT, double* drhodh_p,
                                       double* drhodp_h, double* cv, double* cp0_R, double* dhdT_rho,
                                       double* dhdrho_T, double* dsdT_rho, double* dsdrho_T, double* dpdT_rho,
                                       double* dpdrho_T, const IsothermFactors* isotherm,
                                       EntropyRest* rest) const {
  // A temperature that is zero, negative or NaN leaves every output as it was; callers that need a
  // defined result have to set it beforehand.
  if (!(T > 0)) return;
  const RealPartCoefficients& rp = coefficients.selectedEquationOfState->RealPart;
  const double tau = rp.ReducingParameterForTemperature / T;
  const double delta = rho / rp.ReducingParameterForDensity_SI;
  double a0, a0_t, a0_d, a0_tt, a0_dd, a0_dt, lnTau, lnDelta;
  // Factors for another temperature, or from before a reset of the reference state, are ignored
  // rather than refused: the state is then computed in full. The comparison of T is exact.
  if (isotherm && !(isotherm->fast && isotherm->T == T && isotherm->revision == referenceRevision))
    isotherm = nullptr;
  if (isotherm) {
    lnTau = isotherm->lnTau;
    lnDelta = std::log(delta);
    a0 = lnDelta + isotherm->ideal;
    a0_t = isotherm->ideal_tau;
    a0_tt = isotherm->ideal_tautau;
  } else if (s) {
    CalculateFreeEnergy_IdealPart_deltatau(delta, tau, &a0, &a0_t, &a0_d, &a0_tt, &a0_dd, &a0_dt, &lnTau, &lnDelta);
  } else {
    // alpha0 itself enters s only: its logarithms are left out.
    lnTau = std::log(tau);
    // A placeholder; the residual part takes this argument but does not read it.
    lnDelta = 0;
    idealTauPart(tau, lnTau, a0, a0_t, a0_tt, false);
  }
  double ar, ar_t, ar_d, ar_tt, ar_dd, ar_dt;
  CalculateFreeEnergy_RealPart_deltatau(delta, tau, &ar, &ar_t, &ar_d, &ar_tt, &ar_dd, &ar_dt, lnTau, lnDelta,
                                        isotherm);
  const double R = coefficients.specificGasConstant;
  // X is dp/drho divided by R T, and Y is dp/dT divided by R rho. Both are 1 for an ideal gas, and
  // X goes to 0 at the critical point, where cp, beta and kappa grow without limit.
  const double X = 1 + 2 * delta * ar_d + delta * delta * ar_dd;
  const double Y = 1 + delta * ar_d - delta * tau * ar_dt;
  // Equals -cv / R, so it is negative for an ordinary state.
  const double G = tau * tau * (a0_tt + ar_tt);
  // cp = cv + R Y^2 / X. With X = Y = 1 and G = -1.5 this is 2.5 R.
  const double cpValue = R * (Y * Y / X - G);
  const double betaValue = Y / (X * T);
  if (p) *p = (1 + delta * ar_d) * rho * R * T;
  if (h) *h = R * T * (1 + delta * ar_d + tau * (a0_t + ar_t));
  if (s) *s = R * (tau * (a0_t + ar_t) - a0 - ar);
  // Stored apart from a0, which is incomplete on the path without entropy.
  if (rest) *rest = EntropyRest{tau, lnTau, delta, tau * (a0_t + ar_t), ar};
  if (cp) *cp = cpValue;
  if (beta) *beta = betaValue;
  if (kappa) *kappa = 1 / (X * R * T * rho);
  if (muJT) *muJT = (betaValue * T - 1) / (cpValue * rho);
  // This is -rho beta / cp with X and Y cancelled, so the value stays finite where X is 0 and beta
  // and cp are not.
  if (drhodh_p) *drhodh_p = -rho / (T * R * (Y - X * G / Y));
  // Also free of a division by X. With X = Y = 1 and G = -1.5 it gives 2.5 / (R T * 2.5) = 1 / (R
  // T), the value of an ideal gas.
  if (drhodp_h) *drhodp_h = (Y - G) / (R * T * (Y * Y - X * G));
  if (cv) *cv = -R * G;
  if (cp0_R) *cp0_R = 1 - tau * tau * a0_tt;
  if (dhdT_rho) *dhdT_rho = R * (Y - G);
  if (dhdrho_T) *dhdrho_T = R * T * (delta * ar_d + delta * delta * ar_dd + delta * tau * ar_dt) / rho;
  if (dsdT_rho) *dsdT_rho = -R * G / T;
  if (dsdrho_T) *dsdrho_T = -R * Y / rho;
  if (dpdT_rho) *dpdT_rho = R * Y * rho;
  if (dpdrho_T) *dpdrho_T = X * R * T;
}

// ---- pressure along an isotherm --------------------------------------------------

namespace {

// Sorts the tau exponents into those served by a table of powers and those that need a general
// power. The caller has to ensure that N2 fits the plan's arrays.
void makeTauPlan(const RealPartCoefficients& rp, TauPlan& plan) {
  plan = TauPlan{};
  for (int i = 0; i < rp.N2; ++i) {
    const double t = rp.t[i];
    const bool tabled = t == std::trunc(t) && t >= 0 && t <= kTauPowers;
    // For example t = 12 is stored as 12 if the table reaches that far, whereas 0.375 and -2 are
    // stored as -1.
    plan.power[i] = tabled ? static_cast<int>(t) : -1;
    if (tabled) plan.maxTauPower = std::max(plan.maxTauPower, plan.power[i]);
    // Covers the damping exponents too, since one table of delta powers serves both. A value
    // beyond kIsothermPowers tells the evaluation not to build the table.
    plan.maxDensityPower = std::max({plan.maxDensityPower, rp.d[i], rp.e[i]});
    // Negative exponents take the general power; the table holds 0..kIsothermPowers.
    if (rp.d[i] < 0 || rp.e[i] < 0) plan.maxDensityPower = kIsothermPowers + 1;
  }
  plan.terms = rp.N2;
  // The addresses serve as an identity mark: prepareIsotherm uses the plan as long as the selected
  // equation still has these arrays.
  plan.tExponents = rp.t;
  plan.dExponents = rp.d;
}

// Left unmade (terms = -1) when a density exponent lies outside the table.
void makeStatePowerPlan(const RealPartCoefficients& rp, StatePowerPlan& plan) {
  // Resetting first matters because of the early return below, which must leave a plan that no
  // evaluation accepts.
  plan = StatePowerPlan{};
  bool tauSeen[kStatePowers] = {}, densitySeen[kStatePowers] = {};
  for (int i = 0; i < rp.N2; ++i) {
    const double t = rp.t[i];
    const bool tabled = t == std::trunc(t) && t >= 0 && t < kStatePowers;
    const int k = tabled ? static_cast<int>(t) : -1;
    plan.tauPower[i] = k;
    // Lists each power once however many terms share it: exponents 1, 1, 4 give the list 1, 4.
    if (tabled && !tauSeen[k]) {
      tauSeen[k] = true;
      plan.tauPowers[plan.nTauPowers++] = k;
    }
    // d and e go into the same list, as both are powers of delta.
    for (int e : {rp.d[i], rp.e[i]}) {
      if (e < 0 || e >= kStatePowers) return;
      if (!densitySeen[e]) {
        densitySeen[e] = true;
        plan.densityPowers[plan.nDensityPowers++] = e;
      }
    }
  }
  // Written last, so that the term count marks a plan that is complete.
  plan.terms = rp.N2;
  plan.tExponents = rp.t;
  plan.dExponents = rp.d;
  plan.eExponents = rp.e;
}

}  // namespace

// Groups the residual terms by damping factor and, within a group, by density exponent, so that an
// isotherm evaluation has one exp per group and one product per slot. Has to be repeated if the
// selected equation or its exponents change.
void HelmholtzEquationOfState::makeTermLayout() {
  layout = ResidualTermLayout{};
  tauPlan = TauPlan{};
  const RealPartCoefficients& rp = coefficients.selectedEquationOfState->RealPart;
  const int n = rp.N2;
  if (n < 0 || n > kMaxResidualTerms) return;
  // Made before the exponents are checked: both plans can be of use even where grouping is not
  // possible.
  makeTauPlan(rp, tauPlan);
  makeStatePowerPlan(rp, statePowers);
  // Leaves the layout without a term count, so prepareIsotherm does not mark the isotherm as
  // grouped and the terms are summed singly.
  for (int i = 0; i < n; ++i)
    if (rp.d[i] < 0 || rp.d[i] > kIsothermPowers || rp.e[i] < 0 || rp.e[i] > kIsothermPowers) return;
  auto gOf = [&](int i) { return (rp.g != nullptr && rp.g[i] != 0) ? rp.g[i] : 1.0; };
  // Groups in order of first appearance, slots in order of first appearance
  // within their group.
  int groupOf[kMaxResidualTerms];
  // Terms with (d, e) of (1,0), (2,0), (1,2), (1,0) and equal g give two groups. The first has
  // slots for delta and delta^2, the second one for delta, and the first and fourth term share
  // slot 0; groupEnd is then 2, 3.
  for (int i = 0; i < n; ++i) {
    int g = 0;
    while (g < layout.groups && !(layout.groupL[g] == rp.e[i] && layout.groupG[g] == gOf(i))) ++g;
    if (g == layout.groups) {
      layout.groupL[g] = rp.e[i];
      layout.groupG[g] = gOf(i);
      ++layout.groups;
    }
    groupOf[i] = g;
  }
  int slots = 0;
  for (int g = 0; g < layout.groups; ++g) {
    // The search for an equal exponent starts at the group's own first slot. The same power in
    // another group has a different damping factor and needs a slot of its own.
    const int first = slots;
    for (int i = 0; i < n; ++i) {
      if (groupOf[i] != g) continue;
      int k = first;
      while (k < slots && layout.slotPower[k] != rp.d[i]) ++k;
      if (k == slots) {
        // The weights are k, k (k - 1) and k^3, for example 3, 6 and 27 for k = 3. They turn a
        // slot's value into its share of the sums for the first, second and third derivative.
        layout.slotPower[slots] = rp.d[i];
        layout.slotWeight1[slots] = rp.d[i];
        layout.slotWeight2[slots] = rp.d[i] * (rp.d[i] - 1);
        layout.slotWeight3[slots] = static_cast<double>(rp.d[i]) * rp.d[i] * rp.d[i];
        ++slots;
      }
      // Lets prepareIsotherm add a term to its slot without searching again.
      layout.slotOf[i] = k;
    }
    layout.groupEnd[g] = slots;
  }
  // Set at the end, since a layout is taken as valid when its term count and exponent address
  // match the equation.
  layout.terms = n;
  layout.exponents = rp.d;
}

// Either the stored logarithm of |n| or an upper bound of it. Both suit the callers, which just
// ask whether a term can be left out; a bound that is too high costs time, not accuracy.
double HelmholtzEquationOfState::logCoefficient(int j) const {
  const CriticalPartCoefficients& cp = coefficients.selectedEquationOfState->CriticalPart;
  if (criticalLogN.source == cp.n && j < criticalLogN.count) return criticalLogN.value[j];
  return std::fabs(cp.n[j]) - 1;  // ln x <= x - 1: a bound without a logarithm
}

// Fills f with the factors that depend on temperature, for many densities at the same T. A factor
// that is not finite, or an equation with too many terms, leaves fast false; f can still be passed
// on, as the evaluation then takes the full path with f.T.
void HelmholtzEquationOfState::prepareIsotherm(double T, IsothermFactors& f) const {
  f.T = T;
  // Cleared first, so that an early return cannot leave a reused f marked as ready with the
  // factors of its previous temperature.
  f.fast = false;
  if (!(T > 0) || !isInitialized()) return;
  const EOSCoefficients& eq = *coefficients.selectedEquationOfState;
  const RealPartCoefficients& rp = eq.RealPart;
  const CriticalPartCoefficients& cp = eq.CriticalPart;
  if (rp.N2 > kMaxResidualTerms || cp.N3 > kMaxResidualTerms) return;
  const double tau = rp.ReducingParameterForTemperature / T;
  const double lnTau = std::log(tau);
  f.tau = tau;
  f.lnTau = lnTau;
  f.RT = coefficients.specificGasConstant * T;
  idealTauPart(tau, lnTau, f.ideal, f.ideal_tau, f.ideal_tautau);
  // Records which reference state the ideal values belong to; stateOf compares it.
  f.revision = referenceRevision;
  bool finite = std::isfinite(tau) && std::isfinite(f.RT);
  // The published tau exponents are mostly integers up to fifty: one table of
  // powers instead of a power per term.
  auto termFactors = [&](const TauPlan& plan) {
    double tauPowers[kTauPowers + 1];
    tauPowers[0] = 1;
    // One multiplication per power, up to the largest tabled exponent and no further; entries
    // above it stay unset and are not read.
    for (int k = 0; k < plan.maxTauPower; ++k) tauPowers[k + 1] = tauPowers[k] * tau;
    double notFinite = 0;  // becomes NaN with a term that is not finite
    for (int i = 0; i < rp.N2; ++i) {
      const int k = plan.power[i];
      // With delta = 1 and d = 0 the density factor is 1, and what remains is tau^t by the general
      // rule.
      f.term[i] = rp.a[i] * (k >= 0 ? tauPowers[k] : powerProduct(tau, rp.t[i], lnTau, 1.0, 0));
      // 0 times a finite number adds 0, while 0 times infinity or NaN gives NaN, and that stays in
      // the sum. One comparison after the loop then covers all terms; it depends on strict
      // floating-point arithmetic.
      notFinite += 0.0 * f.term[i];
    }
    f.maxPower = plan.maxDensityPower;
    return notFinite == 0;
  };
  if (tauPlan.terms == rp.N2 && tauPlan.tExponents == rp.t && tauPlan.dExponents == rp.d) {
    // The call stands on the left because it fills f.term; in the other order a false finite would
    // skip it.
    finite = termFactors(tauPlan) && finite;
  } else {
    // The stored plan belongs to other arrays here, so an equivalent one is made for this call.
    TauPlan plan;
    makeTauPlan(rp, plan);
    finite = termFactors(plan) && finite;
  }
  // The slot sums are valid only together with this layout, hence the check against the selected
  // equation.
  f.grouped = layout.terms == rp.N2 && layout.exponents == rp.d && layout.groups > 0;
  if (f.grouped) {
    const int slots = layout.groupEnd[layout.groups - 1];
    // Terms are added to the slots below, so a reused f has to start from zero again.
    std::fill(f.slotCoefficient, f.slotCoefficient + slots, 0.0);
    std::fill(f.slotCoefficientT, f.slotCoefficientT + slots, 0.0);
    std::fill(f.slotCoefficientTT, f.slotCoefficientTT + slots, 0.0);
    for (int i = 0; i < rp.N2; ++i) {
      const int k = layout.slotOf[i];
      const double t = rp.t[i];
      // The terms of a slot differ in tau exponent alone. For a fixed tau they merge into one
      // coefficient, with t and t (t - 1) as weights for the two tau derivatives.
      f.slotCoefficient[k] += f.term[i];
      f.slotCoefficientT[k] += t * f.term[i];
      f.slotCoefficientTT[k] += t * (t - 1) * f.term[i];
    }
  }
  for (int j = 0; j < cp.N1; ++j) {
    const double w = tau - cp.Gamma[j];
    const double xb = eq.cached_XB[j];
    const double wb0 = xb == std::trunc(xb) ? intPow(w, static_cast<int>(xb)) : std::pow(w, xb);
    // Contains the coefficient, tau^t and the tau part of the exponential; the density power and
    // the density part of the exponential are left for the evaluation.
    f.critical[j] = cp.n[j] * powerProduct(tau, cp.t[j], lnTau, 1.0, 0) * std::exp(cp.Beta[j] * wb0);
    f.criticalLog[j] = std::log(std::fabs(f.critical[j]));
  }
  const double tm1 = tau - 1;
  // Here the stored factor is just the tau part of psi. The coefficient is not in it, so the test
  // in pressure_isotherm adds logCoefficient for these terms and not for the Gaussian ones.
  for (int j = cp.N1; j < cp.N2; ++j) {
    f.criticalLog[j] = -eq.cached_D[j] * tm1 * tm1;
    f.critical[j] = f.criticalLog[j] < kNegligibleExponent ? 0 : std::exp(f.criticalLog[j]);
  }
  for (int j = cp.N2; j < cp.N3; ++j) {
    const double Q = cp.Beta[j] * intPow(tau - cp.Gamma[j], cp.XB[j]) + eq.cached_D[j];
    f.critical[j] = cp.n[j] * powerProduct(tau, cp.t[j], lnTau, 1.0, 0) * std::exp(1 / Q);
  }
  if (const SaftAssociatingCoefficients* sa = eq.SaftAssociating)
    f.saftExp = std::exp(sa->epsilonbar * std::min(tau, rp.ReducingParameterForTemperature / rp.TemperatureMin));
  // Stops at the first factor that is not finite, since one is enough to rule out the fast path.
  for (int j = 0; j < cp.N3 && finite; ++j) finite = std::isfinite(f.critical[j]);
  // A factor that overflows on its own (the product with the density factor
  // might not) leaves the isotherm to the full evaluation.
  f.fast = finite && std::isfinite(f.saftExp);
}

// Sums just the density derivatives. The ideal part needs no evaluation, as its density share is
// the 1 in the formulas at the end, and so a reset of the reference state does not invalidate the
// factors here. The output pointers may be null.
void HelmholtzEquationOfState::pressure_isotherm(double rho, const IsothermFactors& f, double* p,
                                                 double* dpdrho, double* d2pdrho2) const {
  // NaN means not available: it is what a caller gets when the evaluation falls back to getState.
  if (d2pdrho2) *d2pdrho2 = NAN;
  if (!f.fast) {
    getState(rho, f.T, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dpdrho);
    return;
  }
  const EOSCoefficients& eq = *coefficients.selectedEquationOfState;
  const RealPartCoefficients& rp = eq.RealPart;
  const CriticalPartCoefficients& cp = eq.CriticalPart;
  const double delta = rho / rp.ReducingParameterForDensity_SI;
  const double inv_d = 1 / delta;
  // Only the density derivatives: the first gives p, the second dp/drho.
  double sd = 0, sdd = 0;
  // A residual of the density solve needs p alone.
  const bool second = dpdrho != nullptr || d2pdrho2 != nullptr;
  double sddd = NAN;  // delta^3 times the third density derivative, where known

  // Powers of delta by one multiplication each: most terms use exponents up to
  // a dozen, and each evaluation needs them all.
  double powers[kIsothermPowers + 1];
  const bool table = f.maxPower <= kIsothermPowers;
  if (table) {
    powers[0] = 1;
    for (int k = 1; k <= f.maxPower; ++k) powers[k] = powers[k - 1] * delta;
  }
  auto deltaPow = [&](int k) { return table ? powers[k] : intPow(delta, k); };
  if (f.grouped && table) {
    Sums folded;
    // The template argument false leaves out the value and the tau derivatives, for which pressure
    // has no use.
    addFoldedTerms<false>(layout, f, powers, inv_d, second, folded, d2pdrho2 ? &sddd : nullptr);
    sd = folded.d;
    sdd = folded.dd;
  } else {
    double dampingOf[kSharedDampings] = {};
    for (int i = 0; i < rp.N2; ++i) {
      const int l = rp.e[i];
      const double gi = (rp.g != nullptr && rp.g[i] != 0) ? rp.g[i] : 1.0;
      double q, value;
      const double deltaPower = deltaPow(rp.d[i]);
      if (l != 0) {
        q = gi * deltaPow(l);
        value = f.term[i] * deltaPower * damping(dampingOf, l, gi, q);
      } else {
        value = f.term[i] * deltaPower;
        q = 1;
      }
      const double ld = eq.cached_e[i];
      // The same logarithmic slope as in the full evaluation, with the tau factor already
      // contained in f.term.
      const double h = (eq.cached_d[i] - ld * q) * inv_d;
      sd += value * h;
      if (second) sdd += value * (h * (h - inv_d) - ld * ld * q * inv_d * inv_d);
    }
  }

  // Shared by the Gaussian and the third-kind terms, which differ in their tau part alone, and
  // that part is already in f.critical. E is the density part of the exponent.
  auto addDensityProduct = [&](int j, double E) {
    const double u = delta - cp.Epsilon[j];
    double ua1, ua2;
    powerDerivatives(u, cp.XA[j], ua1, ua2);
    const double value = f.critical[j] * intPow(delta, cp.d[j]) * std::exp(E);
    const double dj = eq.cached_critical_d[j];
    const double gd = dj * inv_d + cp.Alpha[j] * ua1;
    sd += value * gd;
    if (second) sdd += value * (gd * gd - dj * inv_d * inv_d + cp.Alpha[j] * ua2);
  };
  // The critical terms' magnitudes, to leave out those that cannot count.
  const double lnDelta = cp.N2 > 0 ? std::log(delta) : 0;
  // On an isotherm the logarithm of the size is known, with ln(delta) taken once for the state, so
  // the test uses the value itself and not a bound.
  for (int j = 0; j < cp.N1; ++j) {
    const double E = cp.Alpha[j] * intPow(delta - cp.Epsilon[j], cp.XA[j]);
    if (E + f.criticalLog[j] + cp.d[j] * lnDelta < kNegligibleExponent) continue;
    addDensityProduct(j, E);
  }

  const double dm1 = delta - 1, tm1 = f.tau - 1;
  const double m2 = dm1 * dm1;
  NonAnalyticPowers nonAnalytic;
  for (int j = cp.N1; j < cp.N2; ++j) {
    const double b = cp.Alpha[j], beta = cp.Beta[j], A = cp.Gamma[j], C = cp.Epsilon[j];
    const double B = cp.B[j], aa = cp.a[j];
    if (-C * m2 + f.criticalLog[j] + logCoefficient(j) + lnDelta < kNegligibleExponent) continue;
    nonAnalytic.update(m2, beta, aa);
    const DeltaPower P = deltaPower(nonAnalytic, dm1, m2, tm1, A, B, beta, aa, b);
    const double Db = P.Db, Db_d = P.Db_d, Db_dd = P.Db_dd;
    // Completes psi with the stored tau part; the density derivatives then follow from psi as in
    // the full evaluation.
    const double psi = std::exp(-C * m2) * f.critical[j];
    const double psi_d = -2 * C * dm1 * psi;
    const double psi_dd = (2 * C * m2 - 1) * 2 * C * psi;
    const double n = cp.n[j];
    sd += n * (Db * (psi + delta * psi_d) + Db_d * delta * psi);
    if (second)
      sdd += n * (Db * (2 * psi_d + delta * psi_dd) + 2 * Db_d * (psi + delta * psi_d) + Db_dd * delta * psi);
  }

  // These terms are summed without the test for negligible ones, because prepareIsotherm stores no
  // logarithm for them.
  for (int j = cp.N2; j < cp.N3; ++j) addDensityProduct(j, cp.Alpha[j] * intPow(delta - cp.Epsilon[j], cp.XA[j]));

  if (const SaftAssociatingCoefficients* sa = eq.SaftAssociating) {
    const double rhoRed = rp.ReducingParameterForDensity_SI;
    const bool capped = delta > rp.DensityMax_SI / rhoRed;
    // Limits the density to the equation's maximum and so keeps eta away from the pole of g.
    const double delC = capped ? rp.DensityMax_SI / rhoRed : delta;
    const AssociationDensity a = associationDensity(sa->vbarn, delC);
    const double G = a.G, G_d = a.G_d, G_dd = a.G_dd;
    // saftExp was formed with the capped tau, so the temperature limit needs no attention here.
    const double E0 = f.saftExp - 1;
    const double Z = sa->kappabar * E0 * G;
    const double Z_d = sa->kappabar * E0 * G_d, Z_dd = sa->kappabar * E0 * G_dd;
    const AssociationSite site = associationSite(Z);
    const double F1 = site.F1, F2 = site.F2;
    const double am = sa->a * sa->m;
    sd += am * F1 * Z_d;
    if (second) sdd += am * (F2 * Z_d * Z_d + F1 * Z_dd);
  }

  // p = rho R T (1 + delta ar_delta); without residual terms sd is 0 and the ideal gas law
  // remains.
  if (p) *p = (1 + delta * sd) * rho * f.RT;
  if (dpdrho) *dpdrho = (1 + 2 * delta * sd + delta * delta * sdd) * f.RT;
  // sddd already carries its factor delta^3, unlike sd and sdd. A NaN in it passes through to the
  // result.
  if (d2pdrho2) *d2pdrho2 = (2 * delta * sd + 4 * delta * delta * sdd + sddd) * f.RT / rho;
}

// ---- pressure along an isochore --------------------------------------------------

void HelmholtzEquationOfState::prepareIsochore(double rho, IsochoreFactors& f) const {
  // Stored before the checks, because the fallback in pressure_isochore needs the density even
  // when nothing else could be prepared.
  f.d = rho;
  f.fast = false;
  if (!(rho > 0) || !isInitialized()) return;
  const EOSCoefficients& eq = *coefficients.selectedEquationOfState;
  const RealPartCoefficients& rp = eq.RealPart;
  const CriticalPartCoefficients& cp = eq.CriticalPart;
  if (rp.N2 > kMaxResidualTerms || cp.N3 > kMaxResidualTerms) return;
  const double delta = rho / rp.ReducingParameterForDensity_SI;
  const double inv_d = 1 / delta;
  f.delta = delta;
  f.rhoR = rho * coefficients.specificGasConstant;
  bool finite = std::isfinite(delta) && std::isfinite(f.rhoR);
  double dampingOf[kSharedDampings] = {};
  for (int i = 0; i < rp.N2; ++i) {
    const int l = rp.e[i];
    const double gi = (rp.g != nullptr && rp.g[i] != 0) ? rp.g[i] : 1.0;
    // q = 1 serves undamped terms, where cached_e is 0 and cancels it.
    double q = 1, value = rp.a[i] * intPow(delta, rp.d[i]);
    if (l != 0) {
      q = gi * intPow(delta, l);
      value *= damping(dampingOf, l, gi, q);
    }
    // The term's whole share of ar_delta apart from tau^t: the value at this density times its
    // logarithmic slope.
    f.term[i] = value * (eq.cached_d[i] - eq.cached_e[i] * q) * inv_d;
  }
  // Splits off the density side of a term whose exponent is a sum of a delta part and a tau part:
  // critical is the factor, criticalD its logarithmic slope.
  auto densityPart = [&](int j, double E) {
    double ua1, ua2;
    powerDerivatives(delta - cp.Epsilon[j], cp.XA[j], ua1, ua2);
    f.critical[j] = cp.n[j] * intPow(delta, cp.d[j]) * std::exp(E);
    f.criticalD[j] = eq.cached_critical_d[j] * inv_d + cp.Alpha[j] * ua1;
  };
  // The non-analytic terms between these two ranges are left out, as Delta mixes delta and tau and
  // has no factor of density alone. pressure_isochore evaluates them in full, and the checks below
  // pass over their entries.
  for (int j = 0; j < cp.N1; ++j) densityPart(j, cp.Alpha[j] * intPow(delta - cp.Epsilon[j], cp.XA[j]));
  for (int j = cp.N2; j < cp.N3; ++j) densityPart(j, cp.Alpha[j] * intPow(delta - cp.Epsilon[j], cp.XA[j]));
  if (const SaftAssociatingCoefficients* sa = eq.SaftAssociating) {
    // Just the density cap belongs here; the cap on tau is applied for each temperature.
    const double delC = std::min(delta, rp.DensityMax_SI / rp.ReducingParameterForDensity_SI);
    const AssociationDensity a = associationDensity(sa->vbarn, delC);
    f.saftG = a.G;
    f.saftG_d = a.G_d;
    finite = finite && std::isfinite(f.saftG) && std::isfinite(f.saftG_d);
  }
  for (int i = 0; i < rp.N2 && finite; ++i) finite = std::isfinite(f.term[i]);
  for (int j = 0; j < cp.N1 && finite; ++j) finite = std::isfinite(f.critical[j]) && std::isfinite(f.criticalD[j]);
  for (int j = cp.N2; j < cp.N3 && finite; ++j)
    finite = std::isfinite(f.critical[j]) && std::isfinite(f.criticalD[j]);
  f.fast = finite;
}

// The counterpart for a fixed density: each stored factor is multiplied by its tau part. p needs
// ar_delta, and dp/dT needs the mixed derivative as well.
void HelmholtzEquationOfState::pressure_isochore(double T, const IsochoreFactors& f, double* p,
                                                 double* dpdT) const {
  // For a temperature that is not positive, getState returns at once and p and dpdT keep their
  // former values.
  if (!f.fast || !(T > 0)) {
    getState(f.d, T, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, dpdT, nullptr);
    return;
  }
  const EOSCoefficients& eq = *coefficients.selectedEquationOfState;
  const RealPartCoefficients& rp = eq.RealPart;
  const CriticalPartCoefficients& cp = eq.CriticalPart;
  const double tau = rp.ReducingParameterForTemperature / T;
  const double lnTau = std::log(tau);
  const double inv_t = 1 / tau;
  const double delta = f.delta;
  // p needs ar_delta alone and dp/dT adds ar_deltatau; the ideal part, which
  // does not depend on density, drops out of both.
  double sd = 0, sdt = 0;
  for (int i = 0; i < rp.N2; ++i) {
    const double ti = rp.t[i];
    const double v = f.term[i] * powerProduct(tau, ti, lnTau, 1.0, 0);
    sd += v;
    // The slope of tau^t is t / tau times the value, so no second power is needed.
    sdt += v * ti * inv_t;
  }
  for (int j = 0; j < cp.N1; ++j) {
    const double w = tau - cp.Gamma[j];
    const double xb = eq.cached_XB[j];
    double wb0, wb1, wb2;
    if (xb == std::trunc(xb)) {
      wb0 = intPow(w, static_cast<int>(xb));
      powerDerivatives(w, static_cast<int>(xb), wb1, wb2);
    } else {
      // wb2 is left unset on this path, since a first tau derivative is all that dp/dT takes.
      wb0 = std::pow(w, xb);
      wb1 = xb * std::pow(w, xb - 1);
    }
    // f.critical supplies coefficient, density power and density exponential; the rest is the tau
    // side.
    const double value = f.critical[j] * powerProduct(tau, cp.t[j], lnTau, 1.0, 0) * std::exp(cp.Beta[j] * wb0);
    const double gt = cp.t[j] * inv_t + cp.Beta[j] * wb1;
    sd += value * f.criticalD[j];
    // The density slope does not depend on tau for these terms, so the mixed derivative is the
    // product of the two logarithmic slopes and the value.
    sdt += value * f.criticalD[j] * gt;
  }

  const double dm1 = delta - 1, tm1 = tau - 1;
  const double m2 = dm1 * dm1;
  NonAnalyticPowers powers;
  for (int j = cp.N1; j < cp.N2; ++j) {
    const double b = cp.Alpha[j], beta = cp.Beta[j], A = cp.Gamma[j], C = cp.Epsilon[j];
    const double D = eq.cached_D[j], B = cp.B[j], aa = cp.a[j];
    if (-C * m2 - D * tm1 * tm1 + logCoefficient(j) + logPowerBound(delta, 1) < kNegligibleExponent) continue;
    powers.update(m2, beta, aa);
    const DeltaPower P = deltaPower(powers, dm1, m2, tm1, A, B, beta, aa, b);
    // Unlike on an isotherm, psi is formed here from both distances, as no factor has been stored
    // for these terms.
    const double psi = std::exp(-C * m2 - D * tm1 * tm1);
    const double psi_d = -2 * C * dm1 * psi;
    const double psi_t = -2 * D * tm1 * psi;
    const double psi_dt = 4 * C * D * dm1 * tm1 * psi;
    const double Db_t = -2 * P.theta * b * P.Db1;
    const double Db_dt =
        -A * b * (2 / beta) * P.Db1 * dm1 * powers.pB1 - 2 * P.theta * b * (b - 1) * P.Db2 * P.Delta_d;
    const double n = cp.n[j];
    sd += n * (P.Db * (psi + delta * psi_d) + P.Db_d * delta * psi);
    sdt += n * (P.Db * (psi_t + delta * psi_dt) + delta * P.Db_d * psi_t + Db_t * (psi + delta * psi_d) +
                Db_dt * delta * psi);
  }

  for (int j = cp.N2; j < cp.N3; ++j) {
    const int xb = cp.XB[j];
    double wb1, wb2;
    powerDerivatives(tau - cp.Gamma[j], xb, wb1, wb2);
    const double Q = cp.Beta[j] * intPow(tau - cp.Gamma[j], xb) + eq.cached_D[j];
    const double value = f.critical[j] * powerProduct(tau, cp.t[j], lnTau, 1.0, 0) * std::exp(1 / Q);
    // The slope of 1 / Q is -Beta w' / Q^2, added to t / tau from the power.
    const double gt = cp.t[j] * inv_t - cp.Beta[j] * wb1 / (Q * Q);
    sd += value * f.criticalD[j];
    sdt += value * f.criticalD[j] * gt;
  }

  if (const SaftAssociatingCoefficients* sa = eq.SaftAssociating) {
    const double tauC = std::min(tau, rp.ReducingParameterForTemperature / rp.TemperatureMin);
    const double ex = std::exp(sa->epsilonbar * tauC);
    const double E0 = ex - 1, E1 = sa->epsilonbar * ex;
    const double Z = sa->kappabar * E0 * f.saftG;
    const double Z_d = sa->kappabar * E0 * f.saftG_d;
    // The stored saftG and saftG_d already include the density cap; the temperature factors E0 and
    // E1 are made anew for each T.
    const double Z_t = sa->kappabar * E1 * f.saftG, Z_dt = sa->kappabar * E1 * f.saftG_d;
    const AssociationSite site = associationSite(Z);
    const double F1 = site.F1, F2 = site.F2;
    const double am = sa->a * sa->m;
    sd += am * F1 * Z_d;
    sdt += am * (F2 * Z_d * Z_t + F1 * Z_dt);
  }

  if (p) *p = (1 + delta * sd) * f.rhoR * T;
  // The minus sign comes from tau = Tred / T, whose slope in T is -tau / T.
  if (dpdT) *dpdT = f.rhoR * (1 + delta * sd - delta * tau * sdt);
}

// Reduces with the fluid's critical temperature and density, not with the reducing parameters of
// the selected equation as stateOf does. Where the two differ, the ideal part is evaluated at
// another tau, which is why the resets have versions of their own for this path.
void HelmholtzEquationOfState::getState_IdealGas(double rho, double T, double* p, double* h, double* s, double* cp,
                                                 double* beta, double* kappa) const {
  if (!(T > 0)) return;
  const double tau = coefficients.CriticalTemperatureCalc_SI / T;
  const double delta = rho / coefficients.CriticalDensityCalc_SI;
  double a0, a0_t, a0_tt;
  idealTauPart(tau, std::log(tau), a0, a0_t, a0_tt);
  // idealTauPart leaves out the density share, which is needed here for the entropy alone.
  a0 += std::log(delta);
  const double R = coefficients.specificGasConstant;
  if (p) *p = R * T * rho;
  if (h) *h = R * T * (1 + tau * a0_t);
  if (s) *s = R * (tau * a0_t - a0);
  if (cp) *cp = R * (1 - tau * tau * a0_tt);
  if (beta) *beta = 1 / T;
  if (kappa) *kappa = 1 / (R * T * rho);
}

// Leaves rho untouched when the temperature is not positive.
void HelmholtzEquationOfState::getState_IdealGas_pT(double p, double T, double* rho) const {
  if (T > 0 && rho != nullptr) *rho = p / (coefficients.specificGasConstant * T);
}

// ---- reference-state offsets -------------------------------------------------

namespace {

// Index of the ideal part's constant (which = 0) or tau coefficient (1).
int idealConstantIndex(const IdealPartCoefficients& ip, int which) {
  // PH0 is taken to have one logarithmic term at index 0, followed by the tau terms with exponents
  // 0 and 1, which makes 1 and 2 the constants; otherwise they are entries 0 and 1. An index
  // beyond the stored terms gives -1, and the caller then has nothing to clear.
  const int index = (ip.BaseModel == IDEAL_PH0 ? 1 : 0) + which;
  return index < idealTermCount(ip) ? index : -1;
}

}  // namespace

// Shifts the enthalpy so that it is h0 at the given state. Returns false, with nothing changed,
// for an object without an equation or an input that is not finite or has no positive temperature.
bool HelmholtzEquationOfState::h_resetCoefficient(double T, double rho, double h0) {
  if (!isInitialized() || !(T > 0) || !isFinite(T, rho, h0)) return false;
  // Isotherms prepared earlier contain the old offset; the new number makes stateOf ignore them.
  ++referenceRevision;
  IdealPartCoefficients& ip = coefficients.selectedEquationOfState->IdealPart;
  // Offset and stored constant are both cleared before the evaluation, so h is the value without a
  // reference state. Afterwards the coefficient carries the whole shift, and a repeated call does
  // not add to an earlier one.
  coefficients.hResetCoefficient = 0;
  if (int i = idealConstantIndex(ip, 1); i >= 0) ip.a[i] = 0;
  double h = 0;
  getState(rho, T, nullptr, &h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const double Tred = coefficients.selectedEquationOfState->RealPart.ReducingParameterForTemperature;
  // The shift is R T * tau * coefficient, and T * tau is Tred. To raise h by 100000 with R = 500
  // and Tred = 400, the coefficient is 100000 / 200000 = 0.5.
  coefficients.hResetCoefficient = (h0 - h) / (coefficients.specificGasConstant * Tred);
  return true;
}

// The same procedure for the entropy. The two resets do not disturb each other: a term
// proportional to tau cancels in s, and a constant does not appear in h, so their order is free.
bool HelmholtzEquationOfState::s_resetCoefficient(double T, double rho, double s0) {
  if (!isInitialized() || !(T > 0) || !isFinite(T, rho, s0)) return false;
  ++referenceRevision;
  IdealPartCoefficients& ip = coefficients.selectedEquationOfState->IdealPart;
  coefficients.sResetCoefficient = 0;
  if (int i = idealConstantIndex(ip, 0); i >= 0) ip.a[i] = 0;
  double s = 0;
  getState(rho, T, nullptr, nullptr, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The difference is reversed against the enthalpy because the constant enters s with a minus
  // sign. From s = 1500 to s0 = 1000 with R = 500 the coefficient is 1, which lowers s by 500.
  coefficients.sResetCoefficient = (s - s0) / coefficients.specificGasConstant;
  return true;
}

// Writes the same coefficient as h_resetCoefficient, so the later of the two calls counts.
bool HelmholtzEquationOfState::h_resetCoefficient_IdealGas(double T, double rho, double h0) {
  if (!isInitialized() || !(T > 0) || !isFinite(T, rho, h0)) return false;
  ++referenceRevision;
  IdealPartCoefficients& ip = coefficients.selectedEquationOfState->IdealPart;
  coefficients.hResetCoefficient = 0;
  if (int i = idealConstantIndex(ip, 1); i >= 0) ip.a[i] = 0;
  double h = 0;
  getState_IdealGas(rho, T, nullptr, &h, nullptr, nullptr, nullptr, nullptr);
  // Uses the critical temperature, since getState_IdealGas forms tau with it; another divisor
  // would miss h0.
  coefficients.hResetCoefficient =
      (h0 - h) / (coefficients.specificGasConstant * coefficients.CriticalTemperatureCalc_SI);
  return true;
}

// No reducing temperature appears here, but the density does matter, through ln(delta) in the
// entropy.
bool HelmholtzEquationOfState::s_resetCoefficient_IdealGas(double T, double rho, double s0) {
  if (!isInitialized() || !(T > 0) || !isFinite(T, rho, s0)) return false;
  ++referenceRevision;
  IdealPartCoefficients& ip = coefficients.selectedEquationOfState->IdealPart;
  coefficients.sResetCoefficient = 0;
  if (int i = idealConstantIndex(ip, 0); i >= 0) ip.a[i] = 0;
  double s = 0;
  getState_IdealGas(rho, T, nullptr, nullptr, &s, nullptr, nullptr, nullptr);
  coefficients.sResetCoefficient = (s - s0) / coefficients.specificGasConstant;
  return true;
}

// ---- closest critical point --------------------------------------------------

const char* getClosestCriticalVector(double d, double p, double T) {
  // Stays null when no fluid comes within the limit, so callers have to expect that.
  const char* best = nullptr;
  // The start value is also the limit: the three relative deviations together have to stay below
  // 0.5. Deviations of 0.1, 0.2 and 0.05 add up to 0.35 and qualify.
  double bestScore = 0.5;
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const HelmholtzCoefficients& e = helmholtzDatabase[i];
    const double Tc = e.CriticalTemperatureCalc;
    // The database entries are read in file units, as their SI twins are not filled; mol/l times
    // g/mol gives kg/m3, and the factor 1000 below turns kPa into Pa.
    const double dc = e.CriticalDensityCalc * e.MolarMass;
    const double pc = 1000 * e.CriticalPressureCalc;
    // An entry with a critical value of 0 gives infinity or NaN here, and the comparison below
    // then passes it over.
    const double score = std::fabs(Tc - T) / Tc + std::fabs(dc - d) / dc + std::fabs(pc - p) / pc;
    // With equal scores the earlier entry wins.
    if (score < bestScore) {
      bestScore = score;
      // Points at text of the database, which the caller must not release.
      best = e.fluidName;
    }
  }
  return best;
}

}  // namespace Korvella::Helmholtz

// C entry point for d in kg/m3, p in Pa and T in K; it hands on the null result when no fluid is
// close enough.
extern "C" const char* Korvella_VLEFluid_getClosestMedium_dpT(double d, double p, double T) {
  return Korvella::Helmholtz::getClosestCriticalVector(d, p, T);
}
