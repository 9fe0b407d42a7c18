// The derivative blocks of gas states, first and second, transport included,
// against central differences of the quantities they differentiate, on moist
// air (unsaturated, fog, ice fog) and on a gas with water and ash.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gas/gas_mixture_model.h"
#include "pure_gas_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// The variable a derivative is taken in: (p,T) inputs or (p,h) inputs, with
// one reduced mass fraction k (the last fraction follows the others).
enum class Var { T, pAtT, xiAtT, h, pAtH, xiAtH };

// One comparison of a difference quotient with a stored derivative. Both functions take the cache
// as an argument instead of binding one, so the same check reads value from a probe moved to
// neighbouring states and analytic from a base cache that stays at the reference point.
struct Check {
  std::string name;
  Var var;
  // Read only for xiAtT and xiAtH; the checks in T, p and h pass 0.
  int k;  // reduced fraction varied (xi variables)
  std::function<double(GasCache*)> value;
  std::function<double(GasCache*)> analytic;
};

using Getter = std::function<double(GasCache*)>;

// The member pointer is captured by value and applied when the getter is called, so a getter built
// before any state is set still reads the cache as it stands at the call.
Getter field(double GasCache::*f) {
  return [f](GasCache* c) { return c->*f; };
}
// The member is itself a pointer to an array. It is looked up in the cache handed in, so base and
// probe each supply their own array.
Getter entry(double* GasCache::*a, int i) {
  return [a, i](GasCache* c) { return (c->*a)[i]; };
}
// Entry k of a derivative with all fractions independent, carried to the
// reduced fractions.
Getter reduced(double* GasCache::*a, int k, int N) {
  // The fractions sum to one, so raising fraction k by dx lowers the last one by dx, and the chain
  // rule subtracts the last entry. With N = 2 and k = 0 this is a[0] - a[1].
  return [a, k, N](GasCache* c) { return (c->*a)[k] - (c->*a)[N - 1]; };
}
// The same reduction on one row of a row-major block with N columns: the row picks the quantity,
// the column the fraction. For N = 3, row 1, k = 0 it is a[3] - a[5].
Getter reducedRow(double* GasCache::*a, int row, int k, int N) {
  return [a, row, k, N](GasCache* c) { return (c->*a)[row * N + k] - (c->*a)[row * N + N - 1]; };
}
// Second derivatives are reduced once for each of the two fractions, which gives four terms. For N
// = 3, k = 0, l = 1 they are m[1] - m[2] - m[7] + m[8]. The block must be the full N by N one with
// all fractions independent.
Getter reducedSquare(double* GasCache::*a, int k, int l, int N) {
  return [a, k, l, N](GasCache* c) {
    const double* m = c->*a;
    const int n = N - 1;
    return m[k * N + l] - m[k * N + n] - m[n * N + l] + m[n * N + n];
  };
}
// The cache is read for the density d, so the specific volume is formed as its reciprocal and the
// dv_ and d2v_ fields are checked against that.
Getter volume() {
  return [](GasCache* c) { return 1.0 / c->d; };
}

// Every derivative of the tables of the cache, for a medium of N components.
std::vector<Check> checks(int N, bool withTransport) {
  std::vector<Check> list;
  auto add = [&](std::string name, Var var, int k, Getter value, Getter analytic) {
    list.push_back({std::move(name), var, k, std::move(value), std::move(analytic)});
  };
  using G = GasCache;
  // First derivatives at constant (p, xi) and (T, xi).
  struct TP {
    const char* name;
    Getter value;
    // A null member pointer here or in dp means that the row adds no check in that variable.
    double G::*dT;
    double G::*dp;
  };
  // Second derivatives are checked by rows whose value is itself a first derivative. The mixed one
  // is covered once: d2R_dTdp is the slope in p of dR_dT, so the dR_dp row has null for T and adds
  // only d2R_dp2. This relies on the first derivatives being right, which the plain R row tests.
  const TP tp[] = {
      {"cp", field(&G::cp), &G::dcp_dT_pxi, nullptr},
      {"cv", field(&G::cv), &G::dcv_dT_pxi, &G::dcv_dp_Txi},
      {"beta", field(&G::beta), &G::dbeta_dT_pxi, nullptr},
      {"w", field(&G::w), &G::dw_dT_pxi, &G::dw_dp_Txi},
      {"s", field(&G::s), &G::ds_dT_pxi, &G::ds_dp_Txi},
      {"xiSat", field(&G::xiSat), &G::dxiSat_dT_pxi, &G::dxiSat_dp_Txi},
      {"phi", field(&G::phi), &G::dphi_dT_pxi, &G::dphi_dp_Txi},
      {"R", field(&G::R), &G::dR_dT_pxi, &G::dR_dp_Txi},
      {"dR_dT", field(&G::dR_dT_pxi), &G::d2R_dT2, &G::d2R_dTdp},
      {"dR_dp", field(&G::dR_dp_Txi), nullptr, &G::d2R_dp2},
      {"humRatioSat", field(&G::humRatioSat), &G::dhumRatioSat_dT_pxi, &G::dhumRatioSat_dp_Txi},
      {"dhumRatioSat_dT", field(&G::dhumRatioSat_dT_pxi), &G::d2humRatioSat_dT2, &G::d2humRatioSat_dTdp},
      {"dhumRatioSat_dp", field(&G::dhumRatioSat_dp_Txi), nullptr, &G::d2humRatioSat_dp2},
      {"xiCondensed", field(&G::xiCondensed), &G::dxiCondensed_dT_pxi, &G::dxiCondensed_dp_Txi},
      {"dxiCondensed_dT", field(&G::dxiCondensed_dT_pxi), &G::d2xiCondensed_dT2, &G::d2xiCondensed_dTdp},
      {"dxiCondensed_dp", field(&G::dxiCondensed_dp_Txi), nullptr, &G::d2xiCondensed_dp2},
      {"v", volume(), &G::dv_dT_pxi, &G::dv_dp_Txi},
      {"dv_dT", field(&G::dv_dT_pxi), &G::d2v_dT2, &G::d2v_dTdp},
      {"dv_dp", field(&G::dv_dp_Txi), nullptr, &G::d2v_dp2_T},
  };
  for (const TP& t : tp) {
    if (t.dT) add(std::string(t.name) + " in T", Var::T, 0, t.value, field(t.dT));
    if (t.dp) add(std::string(t.name) + " in p", Var::pAtT, 0, t.value, field(t.dp));
  }
  if (withTransport) {
    // These rows have both pointers set, so the loop below adds both checks without testing for
    // null.
    const TP transport[] = {{"eta", field(&G::eta), &G::deta_dT_pxi, &G::deta_dp_Txi},
                            {"lambda", field(&G::lambda), &G::dlambda_dT_pxi, &G::dlambda_dp_Txi},
                            {"Pr", field(&G::Pr), &G::dPr_dT_pxi, &G::dPr_dp_Txi}};
    for (const TP& t : transport) {
      add(std::string(t.name) + " in T", Var::T, 0, t.value, field(t.dT));
      add(std::string(t.name) + " in p", Var::pAtT, 0, t.value, field(t.dp));
    }
  }
  // This runs over all N components, the last included. No reduction is needed, because the
  // fractions stay fixed while T, p or h varies.
  for (int i = 0; i < N; ++i) {
    const std::string n = std::to_string(i);
    add("pPartial" + n + " in T", Var::T, 0, entry(&G::partialPressure, i), entry(&G::dpPartial_dT_pxi, i));
    add("pPartial" + n + " in p", Var::pAtT, 0, entry(&G::partialPressure, i), entry(&G::dpPartial_dp_Txi, i));
    add("pPartial" + n + " in h", Var::h, 0, entry(&G::partialPressure, i), entry(&G::dpPartial_dh_pxi, i));
    add("pPartial" + n + " in p at h", Var::pAtH, 0, entry(&G::partialPressure, i), entry(&G::dpPartial_dp_hxi, i));
    add("xiGas" + n + " in T", Var::T, 0, entry(&G::xiGas, i), entry(&G::dxiGas_dT_pxi, i));
    add("xiGas" + n + " in p", Var::pAtT, 0, entry(&G::xiGas, i), entry(&G::dxiGas_dp_Txi, i));
    add("yGas" + n + " in T", Var::T, 0, entry(&G::yGas, i), entry(&G::dy_dT_pxi, i));
    add("yGas" + n + " in p", Var::pAtT, 0, entry(&G::yGas, i), entry(&G::dy_dp_Txi, i));
  }
  // The enthalpy's slope in T at constant p.
  const Getter cpEffective = [](GasCache* c) { return 1.0 / c->dT_dh_pxi; };
  // At constant (p, h, xi).
  struct PH {
    const char* name;
    Getter value;
    double G::*dh;
    double G::*dp;
  };
  // The layout matches the (p,T) table, with h in place of T: null skips a check, and each mixed
  // derivative in h and p is tested once, by the row whose value is the slope in h.
  const PH ph[] = {
      {"T", field(&G::T), &G::dT_dh_pxi, &G::dT_dp_hxi},
      {"dT_dh", field(&G::dT_dh_pxi), &G::d2T_dh2, &G::d2T_dhdp},
      {"dT_dp_h", field(&G::dT_dp_hxi), nullptr, &G::d2T_dp2_h},
      {"d", field(&G::d), &G::dd_dh_pxi, &G::dd_dp_hxi},
      {"dd_dh", field(&G::dd_dh_pxi), &G::d2d_dh2, &G::d2d_dhdp},
      {"dd_dp_h", field(&G::dd_dp_hxi), nullptr, &G::d2d_dp2},
      {"v", volume(), &G::dv_dh_pxi, &G::dv_dp_hxi},
      {"dv_dh", field(&G::dv_dh_pxi), &G::d2v_dh2, &G::d2v_dhdp},
      {"dv_dp_h", field(&G::dv_dp_hxi), nullptr, &G::d2v_dp2_h},
      {"cp", field(&G::cp), &G::dcp_dh_pxi, &G::dcp_dp_hxi},
      {"cv", field(&G::cv), &G::dcv_dh_pxi, &G::dcv_dp_hxi},
      {"beta", field(&G::beta), &G::dbeta_dh_pxi, &G::dbeta_dp_hxi},
      {"w", field(&G::w), &G::dw_dh_pxi, &G::dw_dp_hxi},
      {"s", field(&G::s), &G::ds_dh_pxi, &G::ds_dp_hxi},
      {"phi", field(&G::phi), &G::dphi_dh_pxi, &G::dphi_dp_hxi},
      {"humRatioSat", field(&G::humRatioSat), &G::dhumRatioSat_dh_pxi, &G::dhumRatioSat_dp_hxi},
      {"R", field(&G::R), nullptr, &G::dR_dp_hxi},
      {"dhumRatioSat_dT", field(&G::dhumRatioSat_dT_pxi), nullptr, &G::d2humRatioSat_dTdp_h},
  };
  for (const PH& t : ph) {
    if (t.dh) add(std::string(t.name) + " in h", Var::h, 0, t.value, field(t.dh));
    if (t.dp) add(std::string(t.name) + " in p at h", Var::pAtH, 0, t.value, field(t.dp));
  }
  // Composition: reduced fraction k.
  for (int k = 0; k + 1 < N; ++k) {
    // k stops at N - 2 because the last fraction is not an input. A two-component medium therefore
    // has the single case k = 0.
    const std::string n = " in xi" + std::to_string(k);
    struct XI {
      const char* name;
      Getter value;
      Getter atT;  // at constant (p, T)
      Getter atH;  // at constant (p, h)
    };
    // The table is built anew for each k, since the getters bind it. The choice of getter follows
    // the storage: entry for arrays already in reduced fractions, such as dh_dxi_pT, and reduced
    // for those with all N fractions independent, such as d2h_dTdxi. Taking the wrong one would be
    // off by the last entry, or would read an entry that has another meaning.
    const std::vector<XI> xi = {
        {"h", field(&G::h), entry(&G::dh_dxi_pT, k), nullptr},
        {"cpEffective", cpEffective, reduced(&G::d2h_dTdxi, k, N), nullptr},
        {"T", field(&G::T), nullptr, entry(&G::dT_dxi_ph, k)},
        {"dT_dh", field(&G::dT_dh_pxi), nullptr, reduced(&G::d2T_dhdxi, k, N)},
        {"dT_dp_h", field(&G::dT_dp_hxi), nullptr, reduced(&G::d2T_dpdxi_h, k, N)},
        {"cp", field(&G::cp), entry(&G::dcp_dxi_pT, k), entry(&G::dcp_dxi_ph, k)},
        {"cv", field(&G::cv), entry(&G::dcv_dxi_pT, k), entry(&G::dcv_dxi_ph, k)},
        {"beta", field(&G::beta), nullptr, entry(&G::dbeta_dxi_ph, k)},
        {"w", field(&G::w), entry(&G::dw_dxi_pT, k), entry(&G::dw_dxi_ph, k)},
        {"s", field(&G::s), entry(&G::ds_dxi_pT, k), entry(&G::ds_dxi_ph, k)},
        {"phi", field(&G::phi), entry(&G::dphi_dxi_pT, k), entry(&G::dphi_dxi_ph, k)},
        {"xiSat", field(&G::xiSat), reduced(&G::dxiSat_dxi_pT_all, k, N), nullptr},
        {"R", field(&G::R), entry(&G::dR_dxi_pT, k), nullptr},
        {"dR_dT", field(&G::dR_dT_pxi), reduced(&G::d2R_dTdxi, k, N), nullptr},
        {"dR_dp", field(&G::dR_dp_Txi), reduced(&G::d2R_dpdxi, k, N), nullptr},
        {"humRatioSat", field(&G::humRatioSat), entry(&G::dhumRatioSat_dxi_pT, k), entry(&G::dhumRatioSat_dxi_ph, k)},
        {"dhumRatioSat_dT", field(&G::dhumRatioSat_dT_pxi), reduced(&G::d2humRatioSat_dTdxi, k, N), nullptr},
        {"dhumRatioSat_dp", field(&G::dhumRatioSat_dp_Txi), reduced(&G::d2humRatioSat_dpdxi, k, N), nullptr},
        {"xiCondensed", field(&G::xiCondensed), reduced(&G::dxiCondensed_dxi_pT_all, k, N), nullptr},
        {"dxiCondensed_dT", field(&G::dxiCondensed_dT_pxi), reduced(&G::d2xiCondensed_dTdxi, k, N), nullptr},
        {"dxiCondensed_dp", field(&G::dxiCondensed_dp_Txi), reduced(&G::d2xiCondensed_dpdxi, k, N), nullptr},
        {"d", field(&G::d), entry(&G::dd_dxi_pT, k), entry(&G::dd_dxi_ph, k)},
        {"dd_dh", field(&G::dd_dh_pxi), nullptr, entry(&G::d2d_dhdxi, k)},
        {"dd_dp_h", field(&G::dd_dp_hxi), nullptr, entry(&G::d2d_dpdxi, k)},
        {"v", volume(), entry(&G::dv_dxi_pT, k), entry(&G::dv_dxi_ph, k)},
        {"dv_dT", field(&G::dv_dT_pxi), entry(&G::d2v_dTdxi, k), nullptr},
        {"dv_dp", field(&G::dv_dp_Txi), entry(&G::d2v_dpdxi_T, k), nullptr},
        {"dv_dh", field(&G::dv_dh_pxi), nullptr, entry(&G::d2v_dhdxi, k)},
        {"dv_dp_h", field(&G::dv_dp_hxi), nullptr, entry(&G::d2v_dpdxi_h, k)},
        {"eta", withTransport ? field(&G::eta) : nullptr, withTransport ? entry(&G::deta_dxi_pT, k) : nullptr, nullptr},
        {"lambda", withTransport ? field(&G::lambda) : nullptr,
         withTransport ? entry(&G::dlambda_dxi_pT, k) : nullptr, nullptr},
        {"Pr", withTransport ? field(&G::Pr) : nullptr, withTransport ? entry(&G::dPr_dxi_pT, k) : nullptr, nullptr},
    };
    for (const XI& t : xi) {
      // A getter made from nullptr is an empty function and tests false. Without transport the
      // eta, lambda and Pr rows have no value and are dropped here.
      if (!t.value) continue;
      if (t.atT) add(std::string(t.name) + n, Var::xiAtT, k, t.value, t.atT);
      if (t.atH) add(std::string(t.name) + n + " at h", Var::xiAtH, k, t.value, t.atH);
    }
    // Fraction k is varied while the value is the first derivative in fraction l, so the full
    // matrix is covered, both (k,l) and (l,k), and a block filled on one side only would show.
    for (int l = 0; l + 1 < N; ++l) {
      const std::string m = std::to_string(l);
      add("dh_dxi" + m + n, Var::xiAtT, k, entry(&G::dh_dxi_pT, l), reducedSquare(&G::d2h_dxi2, k, l, N));
      add("dR_dxi" + m + n, Var::xiAtT, k, entry(&G::dR_dxi_pT, l), reducedSquare(&G::d2R_dxi2, k, l, N));
      add("dhumRatioSat_dxi" + m + n, Var::xiAtT, k, entry(&G::dhumRatioSat_dxi_pT, l),
          reducedSquare(&G::d2humRatioSat_dxi2, k, l, N));
      add("dxiCondensed_dxi" + m + n, Var::xiAtT, k, reduced(&G::dxiCondensed_dxi_pT_all, l, N),
          reducedSquare(&G::d2xiCondensed_dxi2, k, l, N));
      // Unlike the N by N blocks read through reducedSquare, this one is stored already reduced,
      // with N - 1 columns. For N = 3, k = 1, l = 0 the index is 2, where a full block would have
      // 3.
      add("dv_dxi" + m + n, Var::xiAtT, k, entry(&G::dv_dxi_pT, l), entry(&G::d2v_dxi2_pT, k * (N - 1) + l));
      add("dv_dxi" + m + n + " at h", Var::xiAtH, k, entry(&G::dv_dxi_ph, l), entry(&G::d2v_dxi2_ph, k * (N - 1) + l));
      add("dd_dxi" + m + n + " at h", Var::xiAtH, k, entry(&G::dd_dxi_ph, l), entry(&G::d2d_dxi2, k * (N - 1) + l));
      add("dT_dxi" + m + n + " at h", Var::xiAtH, k, entry(&G::dT_dxi_ph, l), reducedSquare(&G::d2T_dxi2_ph, k, l, N));
    }
    // The row index i covers the last component too: its partial pressure and gas fractions also
    // change when fraction k does.
    for (int i = 0; i < N; ++i) {
      const std::string m = std::to_string(i);
      add("pPartial" + m + n, Var::xiAtT, k, entry(&G::partialPressure, i), reducedRow(&G::dpPartial_dxi_pT, i, k, N));
      add("pPartial" + m + n + " at h", Var::xiAtH, k, entry(&G::partialPressure, i),
          reducedRow(&G::dpPartial_dxi_ph, i, k, N));
      add("xiGas" + m + n, Var::xiAtT, k, entry(&G::xiGas, i), reducedRow(&G::dxiGas_dxi_pT, i, k, N));
      add("yGas" + m + n, Var::xiAtT, k, entry(&G::yGas, i), reducedRow(&G::dy_dxi_pT, i, k, N));
    }
  }
  return list;
}

// A state to test at. xi holds the N - 1 reduced fractions in the order of the model, and the last
// fraction is what remains to one.
struct Point {
  std::string medium;
  int condensing;  // host index
  double p, T;
  std::vector<double> xi;
};

// Sets the base cache to the point once, then moves the probe around it for every check and
// compares the central difference with the derivative stored in base. The function returns void,
// as the fatal ASSERT macros require.
void runChecks(const Point& pt) {
  SCOPED_TRACE(pt.medium + " p=" + std::to_string(pt.p) + " T=" + std::to_string(pt.T));
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel(pt.medium, context, pt.condensing);
  ASSERT_TRUE(model);
  const int N = model->nc;
  GasCacheHandle base = gasCache(model, context);
  GasCacheHandle probe = gasCache(model, context);
  // Derivatives must be requested before the states are set, since they are filled by the state
  // calculation. The probe needs them as well, because many of the values being differenced are
  // first derivatives.
  GasCache_requestDerivatives(base.get());
  GasCache_requestDerivatives(probe.get());
  const GM_GasMixtureOperations& op = model->operations;
  ASSERT_TRUE(op.setState_pTxi(pt.xi.data(), base.get(), model, pt.p, pt.T));
  ASSERT_TRUE(base->transportDerivativesAvailable);
  // The enthalpy of the base state is the centre of the (p,h) differences, so both kinds of input
  // are perturbed around the same point.
  const double h = base->h;
  // The steps in T and p scale with the point: at 300 and 1e5 they are 0.03 and 1. At T = 5 the
  // step is only 5e-4, which keeps the probe close to the base state.
  const double dT = 1e-4 * pt.T;
  const double dp = 1e-5 * pt.p;
  // Enthalpy can lie near zero, where a purely relative step would vanish; the floor of 2e4 keeps
  // it at 0.2 or more.
  const double dh = 1e-5 * std::max(std::fabs(h), 2e4);
  // An absolute step, small against the smallest fraction used in these tests, about 0.004, so the
  // lowered fraction stays positive.
  const double dx = 1e-6;
  int failures = 0;
  for (const Check& check : checks(N, true)) {
    // Each call sets the complete state before reading and returns a plain number, so the two
    // calls in a difference may run in either order although they share the probe. Tor is the
    // enthalpy when the flag is set and the temperature otherwise.
    auto at = [&](double p, double Tor, const std::vector<double>& xi, bool enthalpy) {
      const int ok = enthalpy ? op.setState_phxi(xi.data(), probe.get(), model, p, Tor)
                              : op.setState_pTxi(xi.data(), probe.get(), model, p, Tor);
      // A non-fatal expectation, because ASSERT cannot be used in a lambda that returns a value.
      EXPECT_TRUE(ok);
      return check.value(probe.get());
    };
    std::vector<double> plus = pt.xi, minus = pt.xi;
    double step = 0.0;
    double fd = 0.0;
    switch (check.var) {
      case Var::T:
        step = dT;
        fd = (at(pt.p, pt.T + dT, pt.xi, false) - at(pt.p, pt.T - dT, pt.xi, false)) / (2 * dT);
        break;
      case Var::pAtT:
        step = dp;
        fd = (at(pt.p + dp, pt.T, pt.xi, false) - at(pt.p - dp, pt.T, pt.xi, false)) / (2 * dp);
        break;
      case Var::xiAtT:
      case Var::xiAtH: {
        step = dx;
        plus[check.k] += dx;
        minus[check.k] -= dx;
        const bool enthalpy = check.var == Var::xiAtH;
        // The variable held constant beside p: the base enthalpy or the temperature. Only the
        // reduced fractions are passed, so the last one takes up the opposite change of dx.
        const double second = enthalpy ? h : pt.T;
        fd = (at(pt.p, second, plus, enthalpy) - at(pt.p, second, minus, enthalpy)) / (2 * dx);
        break;
      }
      case Var::h:
        step = dh;
        fd = (at(pt.p, h + dh, pt.xi, true) - at(pt.p, h - dh, pt.xi, true)) / (2 * dh);
        break;
      case Var::pAtH:
        step = dp;
        fd = (at(pt.p + dp, h, pt.xi, true) - at(pt.p - dp, h, pt.xi, true)) / (2 * dp);
        break;
    }
    const double analytic = check.analytic(base.get());
    // Relative 1e-5, or the noise of the difference quotient of a value of
    // this size, at least of order one where the value cancels to nought
    // (the (p,h) states carry the solver's tolerance).
    const double noise = 1e-12 * std::max(std::fabs(check.value(base.get())), 1.0) / step;
    // Written as a negated comparison so that NaN counts as a failure: every comparison with NaN
    // is false, whereas a plain greater-than test would let it pass.
    if (!(std::fabs(fd - analytic) <= 1e-5 * std::fabs(analytic) + noise)) {
      ADD_FAILURE() << check.name << ": difference quotient " << fd << ", analytic " << analytic;
      // Stops the point at its twenty-first mismatch, so that one wrong base quantity does not
      // flood the log.
      if (++failures > 20) return;
    }
  }
}

TEST(GasDerivatives, MoistAir) {
  // The quotient turns a water content per mass of the dry rest into a fraction of the whole:
  // 0.005 / 1.005 is about 0.004975.
  runChecks({"KORVELLA.MOISTAIR", 1, 1e5, 300.0, {0.005 / 1.005}});  // unsaturated
  runChecks({"KORVELLA.MOISTAIR", 1, 1.3e5, 310.0, {0.08 / 1.08}});  // fog
  runChecks({"KORVELLA.MOISTAIR", 1, 0.8e5, 260.0, {0.004 / 1.004}}); // ice fog
}

TEST(GasDerivatives, GasWithAsh) {
  // Three components and two given fractions, so the third is 1 - 0.7 - 0.05 = 0.25. With N = 3
  // the off-diagonal entries and the two storage layouts are exercised, which N = 2 cannot do.
  runChecks({"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.ASH", 2, 1e5, 300.0, {0.7, 0.05}});  // fog
  runChecks({"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.ASH", 2, 1.2e5, 320.0, {0.8, 0.01}});
  runChecks({"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.ASH", 2, 0.9e5, 250.0, {0.8, 0.01}});  // ice fog
}

// A few kelvin above the range's 1 K the vapour pressure of ice underflows
// (to 0, or its square does): the derivatives and the relative humidity of
// the fog were NaN where its state is finite.
TEST(GasDerivatives, IceFogWhereTheVapourPressureUnderflows) {
  // A NaN in any compared derivative fails here through the negated comparison in runChecks.
  runChecks({"KORVELLA.SIMPLEMOISTAIR", 1, 1e5, 8.0, {0.005 / 1.005}});
  runChecks({"KORVELLA.SIMPLEMOISTAIR", 1, 1e5, 5.0, {0.005 / 1.005}});
}

TEST(GasDerivatives, RequestRecomputesOnce) {
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel("KORVELLA.MOISTAIR", context, 1);
  GasCacheHandle cache = gasCache(model, context);
  const double xi[] = {0.01};
  ASSERT_TRUE(model->operations.setState_pTxi(xi, cache.get(), model, 1e5, 300.0));
  // Counted relative to the state already computed without a request, so only later calculations
  // matter.
  const long before = cache->computeCount;
  GasCache_requestDerivatives(cache.get());
  // The request must discard the state; otherwise the next call with the same inputs would reuse
  // it and leave the derivatives unfilled.
  EXPECT_EQ(cache->validityLevel, 0);
  ASSERT_TRUE(model->operations.setState_pTxi(xi, cache.get(), model, 1e5, 300.0));
  EXPECT_EQ(cache->computeCount, before + 1);
  // A repeated request must leave the finished state valid. If it reset the cache again, the call
  // below would compute once more and the count would be before + 2.
  GasCache_requestDerivatives(cache.get());
  ASSERT_TRUE(model->operations.setState_pTxi(xi, cache.get(), model, 1e5, 300.0));
  EXPECT_EQ(cache->computeCount, before + 1);
  EXPECT_EQ(cache->validityLevel, 3);
}

}  // namespace
