// Derivative blocks of a gas state computed after a derivative request. All
// are exact derivatives of the state formulas: the composition quantities
// (w = 1 - xi_c - xi_a, x = xi_c/w, RDry), the saturation humidity ratio
// x_s = (RDry/R_c)/(p/p_s - 1), the condensate xi_cond = xi_c - x_s w, the
// gas-phase constant R, the enthalpy h = sum xi_i h_i - dh xi_cond and the
// specific volume v = (R T/p)(1 - xi_a - xi_cond) + xi_cond v_liq + xi_a v_ash,
// differentiated in (T, p, xi with every fraction independent) and carried to
// (p, h, xi) through T(p, h, xi).
#include "gas/gas_derivatives.h"

#include <cmath>

#include "gas/gas_internal.h"

using namespace korvella::gas;

namespace {

// -1 for the condensing component and the ash (the fractions w loses), else 0.
double dw(const GM_GasMixtureModel* m, int j) { return (j == m->condensingIndex || j == m->ashIndex) ? -1.0 : 0.0; }

double deltaOf(int a, int b) { return a == b ? 1.0 : 0.0; }

// Second temperature derivative of the phase-change enthalpy in use.
double phaseChangeCurvature(const GasCache* c, const GM_GasMixtureModel* m) {
  // Exactly at the freezing temperature liquid and solid can coexist, so the vaporization and
  // sublimation curvatures are weighted by the solid fraction. With fractionSolid = 0.25 the
  // result is three quarters of the first and one quarter of the second.
  if (c->T > m->T_freeze) return c->d2deltaHv_dT2;
  if (c->T < m->T_freeze) return c->d2deltaHd_dT2;
  return (1.0 - c->fractionSolid) * c->d2deltaHv_dT2 + c->fractionSolid * c->d2deltaHd_dT2;
}

// Both comparisons are strict, so a state sitting exactly on saturation counts as having no
// condensate and takes the zero branches of the functions that ask here. The pressure test comes
// first because the saturation ratio has no finite positive value at or below the saturation
// pressure.
bool condensatePresent(const GasCache* c, const GM_GasMixtureModel* m) {
  return hasCondensing(m) && c->p > c->pSat && c->humRatio > c->humRatioSat;
}

// The equality is exact, so it holds only when the temperature has been set to T_freeze itself. A
// nearby temperature is treated as an ordinary state with one kind of condensate.
bool onFreezingIsotherm(const GasCache* c, const GM_GasMixtureModel* m) {
  return condensatePresent(c, m) && c->T == m->T_freeze;
}

// The last fraction is one minus the sum of the others, so a step in fraction k also takes the
// same amount from fraction n. Applying that difference in both directions gives the four terms.
// For N = 2 the single result is f00 - f01 - f10 + f11. The input has row length N, the output row
// length N - 1.
void reduceSquare(const double* all, double* reduced, int N) {
  const int n = N - 1;
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l)
      reduced[k * n + l] = all[k * N + l] - all[k * N + n] - all[n * N + l] + all[n * N + n];
}

}  // namespace

// The mass fractions are xi_c = x/(1 + x + g) and (1 - xi_c) times the dry-gas
// fractions, g the ash ratio of the dry-gas fractions.
void GasDerivatives_humidityConversion(GasCache* c, GM_GasMixtureModel* m, double x, double g) {
  const int N = m->nc;
  const int k = m->condensingIndex;
  // Without a condensing component the humidity ratio does not exist as a variable, and the
  // conversion arrays are left untouched.
  if (k < 0) return;
  const int a = m->ashIndex;
  const double xc = c->xi[k];
  // The floor keeps the divisions by the dry fraction finite when the mixture is pure vapour.
  const double dry = std::max(1.0 - xc, 1e-20);
  const double O = 1.0 / (1.0 + x + g);
  // This equals (1 + g)/(1 + x + g)^2, since 1 - xc = (1 + g) O. For x = 0.25 and g = 0, O is 0.8,
  // xc is 0.2 and the slope is 0.64.
  const double dxc_dx = (1.0 - xc) * O;
  // The other components keep their mutual proportions while the vapour fraction grows, so they
  // shrink in proportion to their share of the rest. The entries therefore sum to zero as long as
  // the fractions sum to one.
  for (int j = 0; j < N; ++j) c->dxi_dhumRatio[j] = j == k ? dxc_dx : -c->xi[j] / dry * dxc_dx;
  // Dry components in order, c skipped: component j is dry entry j (before c)
  // or j - 1 (after it); the last entry, N - 2, is implicit.
  auto dryEntry = [k](int j) { return j < k ? j : j - 1; };
  // There are N - 1 dry components and their fractions sum to one, which leaves N - 2 free. With N
  // = 4 and k = 1, components 0, 2 and 3 become dry entries 0, 1 and 2, and entry 2 is the
  // implicit one.
  const int independent = N - 2;
  const int ashPosition = a >= 0 ? dryEntry(a) : -1;
  const double aDry = a >= 0 ? c->xi[a] / dry : 0.0;
  for (int q = 0; q < independent; ++q) {
    double daDry = 0.0;
    // Raising a free entry lowers the implicit last one by the same amount. If the ash is that
    // last entry its slope is -1 for each q; otherwise it responds only to its own entry.
    if (ashPosition >= 0) daDry = ashPosition == independent ? -1.0 : (ashPosition == q ? 1.0 : 0.0);
    c->conversionWork1[q] = daDry;
    // The ash ratio is g = a/(1 - a) for a dry-gas ash fraction a, so its slope is 1/(1 - a)^2
    // times the slope of a.
    c->conversionWork2[q] = daDry / ((1.0 - aDry) * (1.0 - aDry));
    // At fixed x the vapour fraction depends on the dry-gas make-up through g alone, because xc =
    // x/(1 + x + g). Without ash this term is zero.
    const double dxc = -x * O * O * c->conversionWork2[q];
    double* row = c->dxi_dxidg + q * N;
    for (int j = 0; j < N; ++j) {
      if (j == k) {
        row[j] = dxc;
        continue;
      }
      const int r = dryEntry(j);
      const double ddg = (r == q ? 1.0 : 0.0) - (r == independent ? 1.0 : 0.0);
      // Product rule on xi_j = (1 - xc) times the dry fraction: the first term rescales the whole
      // dry part, the second shifts mass between entry q and the implicit entry.
      row[j] = -dxc * c->xi[j] / dry + (1.0 - xc) * ddg;
    }
  }
}

namespace {

// ---- the saturation humidity ratio, condensate, gas constant, enthalpy --------------------

void saturationCurvature(GasCache* c, GM_GasMixtureModel* m) {
  const int N = m->nc;
  // The test asks for p above the saturation pressure, not for condensate, so the curvature of x_s
  // is also available for an unsaturated gas. At or below that pressure the formula has no usable
  // value and zeros are stored.
  const bool active = hasCondensing(m) && c->p > c->pSat;
  if (!active) {
    c->d2humRatioSat_dT2 = c->d2humRatioSat_dTdp = c->d2humRatioSat_dp2 = 0.0;
    for (int j = 0; j < N; ++j) c->d2humRatioSat_dTdxi[j] = c->d2humRatioSat_dpdxi[j] = 0.0;
    for (int j = 0; j < N * N; ++j) c->d2humRatioSat_dxi2[j] = 0.0;
    return;
  }
  const double Rc = componentR(m, m->condensingIndex);
  const double K = c->RDry / Rc;
  const double ps = c->pSat;
  const double dps = c->dpSat_dT;
  // x_s = K p_s / (p - p_s), differentiated in u = p - p_s: powers of a
  // vapour pressure far below 1 Pa underflow.
  const double p = c->p;
  const double u = p - ps;
  const double u2 = u * u;
  const double u3 = u2 * u;
  // The first derivative in T is K p p_s'/u^2, because the numerator u + p_s collapses to p.
  // Differentiating once more gives the two terms here.
  c->d2humRatioSat_dT2 = K * p * (c->d2pSat_dT2 / u2 + 2.0 * dps * dps / u3);
  c->d2humRatioSat_dTdp = -K * dps * (p + ps) / u3;
  // Pressure enters through u alone when p_s is fixed, so 1/u becomes 2/u^3. With p = 3 and p_s =
  // 1, u is 2 and the result is K/4.
  c->d2humRatioSat_dp2 = 2.0 * K * ps / u3;
  for (int j = 0; j < N; ++j) {
    // Composition acts on x_s through RDry alone, so a fraction derivative follows by putting the
    // matching derivative of RDry/R_c in place of K. The second derivatives need d2RDry_dxi2,
    // which GasDerivatives_composition fills and which must be current here.
    const double Kj = c->dRDry_dxi[j] / Rc;
    c->d2humRatioSat_dTdxi[j] = Kj * p * dps / u2;
    c->d2humRatioSat_dpdxi[j] = -Kj * ps / u2;
    for (int l = 0; l < N; ++l) c->d2humRatioSat_dxi2[j * N + l] = c->d2RDry_dxi2[j * N + l] / Rc * ps / u;
  }
}

// Reads the curvature of x_s, so saturationCurvature has to run first. The term xi_c is linear and
// drops out of the second derivatives, leaving those of the product x_s w with a minus sign.
void condensateCurvature(GasCache* c, GM_GasMixtureModel* m) {
  const int N = m->nc;
  if (!condensatePresent(c, m)) {
    c->d2xiCondensed_dT2 = c->d2xiCondensed_dTdp = c->d2xiCondensed_dp2 = 0.0;
    for (int j = 0; j < N; ++j) c->d2xiCondensed_dTdxi[j] = c->d2xiCondensed_dpdxi[j] = 0.0;
    for (int j = 0; j < N * N; ++j) c->d2xiCondensed_dxi2[j] = 0.0;
    return;
  }
  // Since xi_c = x w and the ash is its ratio times w, the three parts add to one and w follows
  // from the ratios. With x = 0.25 and no ash it is 0.8.
  const double w = 1.0 / (1.0 + c->humRatio + c->ashRatio);
  c->d2xiCondensed_dT2 = -c->d2humRatioSat_dT2 * w;
  c->d2xiCondensed_dTdp = -c->d2humRatioSat_dTdp * w;
  c->d2xiCondensed_dp2 = -c->d2humRatioSat_dp2 * w;
  for (int j = 0; j < N; ++j) {
    const double wj = dw(m, j);
    // Both x_s and w depend on the fractions, so the product rule adds a term with the slope of w.
    // That slope is constant, so no second derivative of w appears in the square block below.
    c->d2xiCondensed_dTdxi[j] = -(c->d2humRatioSat_dTdxi[j] * w + c->dhumRatioSat_dT_pxi * wj);
    c->d2xiCondensed_dpdxi[j] = -(c->d2humRatioSat_dpdxi[j] * w + c->dhumRatioSat_dp_Txi * wj);
    for (int l = 0; l < N; ++l)
      c->d2xiCondensed_dxi2[j * N + l] =
          -(c->d2humRatioSat_dxi2[j * N + l] * w + c->dhumRatioSat_dxi_pT_all[j] * dw(m, l) +
            c->dhumRatioSat_dxi_pT_all[l] * wj);
  }
}

// R = (z R_c + RDry)/(1 + z), z the humidity ratio of the gas phase: x_s with
// condensate, x without; RDry without condensing component.
void gasConstantCurvature(GasCache* c, GM_GasMixtureModel* m) {
  const int N = m->nc;
  // With no condensing component R is RDry itself, which depends on composition alone, so its
  // curvature is copied and the temperature and pressure parts vanish.
  if (!hasCondensing(m)) {
    c->d2R_dT2 = c->d2R_dTdp = c->d2R_dp2 = 0.0;
    for (int j = 0; j < N; ++j) c->d2R_dTdxi[j] = c->d2R_dpdxi[j] = 0.0;
    for (int j = 0; j < N * N; ++j) c->d2R_dxi2[j] = c->d2RDry_dxi2[j];
    return;
  }
  const double Rc = componentR(m, m->condensingIndex);
  const bool saturated = condensatePresent(c, m);
  // With condensate the gas phase stays at saturation and z moves with temperature and pressure.
  // Without it z is the mixture's own humidity ratio, fixed by composition, so its temperature and
  // pressure derivatives are zero.
  const double z = saturated ? c->humRatioSat : c->humRatio;
  const double q = 1.0 + z;
  const double R = c->R;
  // First and second derivatives of z.
  const double zT = saturated ? c->dhumRatioSat_dT_pxi : 0.0;
  const double zp = saturated ? c->dhumRatioSat_dp_Txi : 0.0;
  const double zTT = saturated ? c->d2humRatioSat_dT2 : 0.0;
  const double zTp = saturated ? c->d2humRatioSat_dTdp : 0.0;
  const double zpp = saturated ? c->d2humRatioSat_dp2 : 0.0;
  auto zj = [&](int j) { return saturated ? c->dhumRatioSat_dxi_pT_all[j] : c->dhumRatio_dxi[j]; };
  auto zjl = [&](int j, int l) {
    return saturated ? c->d2humRatioSat_dxi2[j * N + l] : c->d2humRatio_dxi2[j * N + l];
  };
  auto zTj = [&](int j) { return saturated ? c->d2humRatioSat_dTdxi[j] : 0.0; };
  auto zpj = [&](int j) { return saturated ? c->d2humRatioSat_dpdxi[j] : 0.0; };
  // R_u = (n_u - R q_u)/q with n = z R_c + RDry, q = 1 + z.
  const double RT = zT * (Rc - R) / q;
  const double Rp = zp * (Rc - R) / q;
  auto Rj = [&](int j) { return (zj(j) * Rc + c->dRDry_dxi[j] - R * zj(j)) / q; };
  // Differentiating R q = n twice gives R_uv = (n_uv - R_u q_v - R_v q_u - R q_uv)/q, and all the
  // second derivatives below follow this pattern. RDry contributes to n only in the fraction
  // directions. For a repeated variable the two cross terms merge into the factor 2.
  c->d2R_dT2 = (zTT * Rc - 2.0 * RT * zT - R * zTT) / q;
  c->d2R_dTdp = (zTp * Rc - RT * zp - Rp * zT - R * zTp) / q;
  c->d2R_dp2 = (zpp * Rc - 2.0 * Rp * zp - R * zpp) / q;
  for (int j = 0; j < N; ++j) {
    const double rj = Rj(j);
    c->d2R_dTdxi[j] = (zTj(j) * Rc - RT * zj(j) - rj * zT - R * zTj(j)) / q;
    c->d2R_dpdxi[j] = (zpj(j) * Rc - Rp * zj(j) - rj * zp - R * zpj(j)) / q;
    for (int l = 0; l < N; ++l)
      c->d2R_dxi2[j * N + l] =
          (zjl(j, l) * Rc + c->d2RDry_dxi2[j * N + l] - rj * zj(l) - Rj(l) * zj(j) - R * zjl(j, l)) / q;
  }
}

// Second derivatives of h(p, T, xi): twice in temperature, mixed, and twice in pressure.
struct EnthalpyCurvature {
  double TT, Tp, pp;  // the arrays live in the cache: d2h_dTdxi, d2h_dpdxi, d2h_dxi2
};

// Requires condensateCurvature to have run and dcpPure_dT to be filled. Dh and dDh are the
// phase-change enthalpy and its temperature slope, supplied by the caller, so they must belong to
// the same side of the freezing point as the curvature chosen here.
EnthalpyCurvature enthalpyCurvature(GasCache* c, GM_GasMixtureModel* m, double Dh, double dDh) {
  const int N = m->nc;
  double dcp = 0.0;
  for (int i = 0; i < N; ++i) dcp += c->xi[i] * c->dcpPure_dT[i];
  // The pure enthalpies are taken as functions of temperature alone, so without condensate only
  // the heat capacity slope remains and the pressure terms are zero.
  EnthalpyCurvature e{dcp, 0.0, 0.0};
  const double d2Dh = hasCondensing(m) ? phaseChangeCurvature(c, m) : 0.0;
  const bool condensate = condensatePresent(c, m);
  const double q = c->xiCondensed;
  const double qT = c->dxiCondensed_dT_pxi;
  const double qp = c->dxiCondensed_dp_Txi;
  if (condensate) {
    // Product rule on Dh(T) times the condensed fraction. Dh does not depend on pressure, which is
    // why the mixed term has one slope of Dh and the pure pressure term has none.
    e.TT = dcp - d2Dh * q - 2.0 * dDh * qT - Dh * c->d2xiCondensed_dT2;
    e.Tp = -dDh * qp - Dh * c->d2xiCondensed_dTdp;
    e.pp = -Dh * c->d2xiCondensed_dp2;
  }
  for (int j = 0; j < N; ++j) {
    const double qj = c->dxiCondensed_dxi_pT_all[j];
    // The pure-component part of h is linear in the fractions, so it contributes the heat capacity
    // of component j here and nothing to the square block; the latter comes entirely from the
    // condensate.
    c->d2h_dTdxi[j] = c->cpPure[j] - (condensate ? dDh * qj + Dh * c->d2xiCondensed_dTdxi[j] : 0.0);
    c->d2h_dpdxi[j] = condensate ? -Dh * c->d2xiCondensed_dpdxi[j] : 0.0;
    for (int l = 0; l < N; ++l) c->d2h_dxi2[j * N + l] = condensate ? -Dh * c->d2xiCondensed_dxi2[j * N + l] : 0.0;
  }
  return e;
}

// ---- specific volume, temperature in (p,h), density --------------------------------

void volumeCurvature(GasCache* c, GM_GasMixtureModel* m, double* vTT, double* vTp, double* vpp) {
  const int N = m->nc;
  const int ash = m->ashIndex;
  const double T = c->T;
  const double p = c->p;
  const double R = c->R;
  const double q = c->xiCondensed;
  // G is the mass fraction of the gas phase. The volume is then A G plus the condensate and ash
  // volumes, and the A terms below are the derivatives of A = R T/p by the product rule, R itself
  // varying with temperature and pressure.
  const double G = c->xiNonAsh - q;
  const double A = R * T / p;
  const double AT = (c->dR_dT_pxi * T + R) / p;
  const double Ap = c->dR_dp_Txi * T / p - R * T / (p * p);
  const double ATT = (c->d2R_dT2 * T + 2.0 * c->dR_dT_pxi) / p;
  const double ATp = (c->d2R_dTdp * T + c->dR_dp_Txi) / p - (c->dR_dT_pxi * T + R) / (p * p);
  const double App = c->d2R_dp2 * T / p - 2.0 * c->dR_dp_Txi * T / (p * p) + 2.0 * R * T / (p * p * p);
  const double qT = c->dxiCondensed_dT_pxi;
  const double qp = c->dxiCondensed_dp_Txi;
  const double xa = 1.0 - c->xiNonAsh;
  // The condensate volume depends on temperature alone here, so its slopes appear only in
  // derivatives that involve T. The same holds for the ash volume.
  const double vL = c->vLiq;
  const double vL1 = c->dvLiq_dT;
  const double vL2 = c->d2vLiq_dT2;
  *vTT = ATT * G - 2.0 * AT * qT - A * c->d2xiCondensed_dT2 + c->d2xiCondensed_dT2 * vL + 2.0 * qT * vL1 + q * vL2 +
         xa * c->d2vAsh_dT2;
  *vTp = ATp * G - AT * qp - Ap * qT - A * c->d2xiCondensed_dTdp + c->d2xiCondensed_dTdp * vL + qp * vL1;
  *vpp = App * G - 2.0 * Ap * qp - A * c->d2xiCondensed_dp2 + c->d2xiCondensed_dp2 * vL;
  for (int j = 0; j < N; ++j) {
    const double Aj = c->dR_dxi_pT_all[j] * T / p;
    const double ATj = (c->d2R_dTdxi[j] * T + c->dR_dxi_pT_all[j]) / p;
    const double Apj = c->d2R_dpdxi[j] * T / p - c->dR_dxi_pT_all[j] * T / (p * p);
    const double qj = c->dxiCondensed_dxi_pT_all[j];
    // An added unit of ash leaves the gas phase by one, and any change of the condensate leaves it
    // by the same amount. The total is not renormalized, because each fraction is varied
    // independently.
    const double Gj = -(j == ash ? 1.0 : 0.0) - qj;
    const double ashTerm = j == ash ? 1.0 : 0.0;
    c->d2v_dTdxi_all[j] = ATj * G + AT * Gj - Aj * qT - A * c->d2xiCondensed_dTdxi[j] +
                          c->d2xiCondensed_dTdxi[j] * vL + qj * vL1 + ashTerm * c->dvAsh_dT;
    c->d2v_dpdxi_T_all[j] =
        Apj * G + Ap * Gj - Aj * qp - A * c->d2xiCondensed_dpdxi[j] + c->d2xiCondensed_dpdxi[j] * vL;
    for (int l = 0; l < N; ++l) {
      const double Al = c->dR_dxi_pT_all[l] * T / p;
      const double Gl = -(l == ash ? 1.0 : 0.0) - c->dxiCondensed_dxi_pT_all[l];
      const double Ajl = c->d2R_dxi2[j * N + l] * T / p;
      const double qjl = c->d2xiCondensed_dxi2[j * N + l];
      c->d2v_dxi2_pT_all[j * N + l] = Ajl * G + Aj * Gl + Al * Gj - A * qjl + qjl * vL;
    }
  }
  c->d2v_dT2 = *vTT;
  c->d2v_dTdp = *vTp;
  c->d2v_dp2_T = *vpp;
  // The full arrays stay in the cache because volumeAtConstantEnthalpy needs derivatives with
  // independent fractions; the reduced copies, with the last fraction implicit, are made alongside
  // them.
  reduceFractions(c->d2v_dTdxi_all, c->d2v_dTdxi, N);
  reduceFractions(c->d2v_dpdxi_T_all, c->d2v_dpdxi_T, N);
  reduceSquare(c->d2v_dxi2_pT_all, c->d2v_dxi2_pT, N);
}

// Second derivatives of T(p, h, xi), the root of h(p, T, xi) = h.
void temperatureCurvature(GasCache* c, GM_GasMixtureModel* m, const EnthalpyCurvature& e) {
  const int N = m->nc;
  // With condensate at the freezing point, added heat changes the solid fraction and leaves the
  // temperature where it is, so the temperature has no curvature along h.
  if (onFreezingIsotherm(c, m)) {
    c->d2T_dh2 = c->d2T_dhdp = c->d2T_dp2_h = 0.0;
    for (int j = 0; j < N; ++j) c->d2T_dhdxi[j] = c->d2T_dpdxi_h[j] = 0.0;
    for (int j = 0; j < N * N; ++j) c->d2T_dxi2_ph[j] = 0.0;
    return;
  }
  const double Th = c->dT_dh_pxi;
  const double Tp = c->dT_dp_hxi;
  // Differentiating h(p, T(p,h,xi), xi) = h twice gives h_TT T_h^2 + h_T T_hh = 0. Because 1/h_T
  // is T_h, the result is a product with no division. With h_TT = 2 and T_h = 0.5 it is -0.25.
  c->d2T_dh2 = -e.TT * Th * Th * Th;
  c->d2T_dhdp = -(e.Tp + e.TT * Tp) * Th * Th;
  // The bracket is the second derivative of h along the line on which temperature follows pressure
  // at fixed enthalpy. T must bend by the opposite amount, scaled by T_h, to hold h constant. The
  // fraction terms below are built the same way.
  c->d2T_dp2_h = -(e.pp + 2.0 * e.Tp * Tp + e.TT * Tp * Tp) * Th;
  for (int j = 0; j < N; ++j) {
    const double Tj = c->dT_dxi_ph_all[j];
    c->d2T_dhdxi[j] = -(c->d2h_dTdxi[j] + e.TT * Tj) * Th * Th;
    c->d2T_dpdxi_h[j] = -(c->d2h_dpdxi[j] + e.Tp * Tj + c->d2h_dTdxi[j] * Tp + e.TT * Tp * Tj) * Th;
    for (int l = 0; l < N; ++l) {
      const double Tl = c->dT_dxi_ph_all[l];
      c->d2T_dxi2_ph[j * N + l] =
          -(c->d2h_dxi2[j * N + l] + c->d2h_dTdxi[j] * Tl + c->d2h_dTdxi[l] * Tj + e.TT * Tj * Tl) * Th;
    }
    c->d2h_dTdxi_dTdh[j] = c->d2h_dTdxi[j] * Th;
    c->d2h_dTdxi_dTdp[j] = c->d2h_dTdxi[j] * Tp;
  }
}

// f(p, T(p,h,xi), xi) carried to (p, h, xi).
void volumeAtConstantEnthalpy(GasCache* c, GM_GasMixtureModel* m, double vTT, double vTp, double vpp) {
  // Needs the results of volumeCurvature and temperatureCurvature. Besides the explicit and mixed
  // terms of the chain rule, each second derivative carries the temperature slope of v times the
  // curvature of T.
  const int N = m->nc;
  const double Th = c->dT_dh_pxi;
  const double Tp = c->dT_dp_hxi;
  const double vT = c->dv_dT_pxi;
  c->d2v_dh2 = vTT * Th * Th + vT * c->d2T_dh2;
  c->d2v_dhdp = (vTp + vTT * Tp) * Th + vT * c->d2T_dhdp;
  c->d2v_dp2_h = vpp + 2.0 * vTp * Tp + vTT * Tp * Tp + vT * c->d2T_dp2_h;
  for (int j = 0; j < N; ++j) {
    const double Tj = c->dT_dxi_ph_all[j];
    c->d2v_dhdxi_all[j] = (c->d2v_dTdxi_all[j] + vTT * Tj) * Th + vT * c->d2T_dhdxi[j];
    c->d2v_dpdxi_h_all[j] = c->d2v_dpdxi_T_all[j] + vTp * Tj + c->d2v_dTdxi_all[j] * Tp + vTT * Tp * Tj +
                            vT * c->d2T_dpdxi_h[j];
    for (int l = 0; l < N; ++l) {
      const double Tl = c->dT_dxi_ph_all[l];
      c->d2v_dxi2_ph_all[j * N + l] = c->d2v_dxi2_pT_all[j * N + l] + c->d2v_dTdxi_all[j] * Tl +
                                      c->d2v_dTdxi_all[l] * Tj + vTT * Tj * Tl + vT * c->d2T_dxi2_ph[j * N + l];
    }
  }
  // These reductions must precede the density block, which reads the reduced volume arrays.
  reduceFractions(c->d2v_dhdxi_all, c->d2v_dhdxi, N);
  reduceFractions(c->d2v_dpdxi_h_all, c->d2v_dpdxi_h, N);
  reduceSquare(c->d2v_dxi2_ph_all, c->d2v_dxi2_ph, N);

  // d = 1/v: d_ab = 2 d^3 v_a v_b - d^2 v_ab.
  const double d = c->d;
  const double d2 = d * d;
  const double d3 = d2 * d;
  const double vh = c->dv_dh_pxi;
  const double vp = c->dv_dp_hxi;
  // With v = 0.5 and v_h = 0.1, d is 2 and the first term is 2 x 8 x 0.01 = 0.16, the same as 2
  // v_h^2/v^3.
  c->d2d_dh2 = 2.0 * d3 * vh * vh - d2 * c->d2v_dh2;
  c->d2d_dhdp = 2.0 * d3 * vh * vp - d2 * c->d2v_dhdp;
  c->d2d_dp2 = 2.0 * d3 * vp * vp - d2 * c->d2v_dp2_h;
  const int n = N - 1;
  for (int k = 0; k < n; ++k) {
    const double vk = c->dv_dxi_ph[k];
    c->d2d_dhdxi[k] = 2.0 * d3 * vh * vk - d2 * c->d2v_dhdxi[k];
    c->d2d_dpdxi[k] = 2.0 * d3 * vp * vk - d2 * c->d2v_dpdxi_h[k];
    for (int l = 0; l < n; ++l)
      c->d2d_dxi2[k * n + l] = 2.0 * d3 * vk * c->dv_dxi_ph[l] - d2 * c->d2v_dxi2_ph[k * n + l];
  }
  // Derivative of dx_s/dT with respect to pressure at fixed enthalpy: the direct pressure part
  // plus the part that comes from the temperature shifting with pressure.
  c->d2humRatioSat_dTdp_h = c->d2humRatioSat_dTdp + c->d2humRatioSat_dT2 * Tp;
}

// ---- first derivatives of the complete state ----------------------------------------

void partialPressureDerivatives(GasCache* c, GM_GasMixtureModel* m, bool saturated) {
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int ash = m->ashIndex;
  const double p = c->p;
  // Everything is cleared first because the branches below write only the entries that can differ
  // from zero; the ash row keeps its zeros.
  for (int i = 0; i < N; ++i) {
    c->dpPartial_dT_pxi[i] = c->dpPartial_dp_Txi[i] = 0.0;
    for (int j = 0; j < N; ++j) c->dpPartial_dxi_pT[i * N + j] = 0.0;
  }
  double S = 0.0;
  for (int i = 0; i < N; ++i)
    if (i != k && i != ash) S += c->xi[i] * componentR(m, i);
  // dS/dxi_j of the dry components.
  auto dS = [&](int j) { return (j != k && j != ash) ? componentR(m, j) : 0.0; };
  // The pressure divided among the components of the sum Sden. With condensate the vapour holds
  // its saturation pressure and the dry gases share the remainder, so p = 100000 and p_s = 2000
  // leave 98000. Otherwise the vapour takes part in the split and Sden includes it.
  const double share = (k >= 0 && saturated) ? p - c->pSat : p;
  for (int j = 0; j < N; ++j) c->dphi_dxi_pT_all[j] = 0.0;
  c->dphi_dT_pxi = c->dphi_dp_Txi = 0.0;
  double Sden = S;
  if (k >= 0) {
    const double Rc = componentR(m, k);
    const double xc = c->xi[k];
    const double Sv = S + xc * Rc;
    if (saturated) {
      // In equilibrium with condensate the vapour pressure follows temperature alone, and the
      // relative humidity stays at its limit, so its derivatives remain zero.
      c->dpPartial_dT_pxi[k] = c->dpSat_dT;
    } else {
      Sden = Sv;
      const double pv = c->partialPressure[k];
      c->dpPartial_dp_Txi[k] = pv / p;
      for (int j = 0; j < N; ++j) {
        const double dSv = dS(j) + (j == k ? Rc : 0.0);
        // Quotient rule on pv = xi_c R_c p/Sv, with pv reused in place of the full fraction. The
        // relative humidity is 100 pv/pSat, so its fraction derivatives follow by scaling.
        c->dpPartial_dxi_pT[k * N + j] = ((j == k ? p * Rc : 0.0) - pv * dSv) / Sv;
        c->dphi_dxi_pT_all[j] = 100.0 * c->dpPartial_dxi_pT[k * N + j] / c->pSat;
      }
      // At fixed pressure and composition the vapour pressure does not change with temperature, so
      // the relative humidity moves through the saturation pressure only.
      c->dphi_dT_pxi = -100.0 * pv * c->dpSat_dT / (c->pSat * c->pSat);
      c->dphi_dp_Txi = 100.0 * (pv / p) / c->pSat;
    }
  }
  for (int i = 0; i < N; ++i) {
    if (i == k || i == ash) continue;
    const double pi = c->partialPressure[i];
    const double Ri = componentR(m, i);
    c->dpPartial_dp_Txi[i] = pi / share;
    // The dry gases lose what the vapour gains as the saturation pressure rises, in proportion to
    // their part of the shared pressure.
    c->dpPartial_dT_pxi[i] = (k >= 0 && saturated) ? -c->dpSat_dT * pi / share : 0.0;
    // p_i = xi_i share R_i / Sden.
    for (int j = 0; j < N; ++j) {
      const double dSden = dS(j) + ((k >= 0 && !saturated && j == k) ? componentR(m, k) : 0.0);
      c->dpPartial_dxi_pT[i * N + j] = ((i == j ? share * Ri : 0.0) - pi * dSden) / Sden;
    }
  }
  // The (p,h) forms.
  for (int i = 0; i < N; ++i) {
    // At fixed pressure the enthalpy acts through temperature alone. Along fixed enthalpy,
    // pressure and fractions act through temperature as well as directly, hence the second term.
    // The entropy and relative humidity conversions use the same rule.
    c->dpPartial_dh_pxi[i] = c->dpPartial_dT_pxi[i] * c->dT_dh_pxi;
    c->dpPartial_dp_hxi[i] = c->dpPartial_dT_pxi[i] * c->dT_dp_hxi + c->dpPartial_dp_Txi[i];
    for (int j = 0; j < N; ++j)
      c->dpPartial_dxi_ph[i * N + j] = c->dpPartial_dT_pxi[i] * c->dT_dxi_ph_all[j] + c->dpPartial_dxi_pT[i * N + j];
  }
  c->dphi_dh_pxi = c->dphi_dT_pxi * c->dT_dh_pxi;
  c->dphi_dp_hxi = c->dphi_dT_pxi * c->dT_dp_hxi + c->dphi_dp_Txi;
  for (int j = 0; j < N; ++j) c->dphi_dxi_ph_all[j] = c->dphi_dT_pxi * c->dT_dxi_ph_all[j] + c->dphi_dxi_pT_all[j];
  reduceFractions(c->dphi_dxi_pT_all, c->dphi_dxi_pT, N);
  reduceFractions(c->dphi_dxi_ph_all, c->dphi_dxi_ph, N);
}

// Relative humidity and humidity ratio in the variables (p, T, x, xidg) and
// (p, T, phi, xidg).
void humidityDerivatives(GasCache* c, GM_GasMixtureModel* m) {
  const int N = m->nc;
  const int k = m->condensingIndex;
  if (k < 0) return;
  const int dryCount = N - 2;
  // Holding the humidity ratio and the dry-gas fractions holds all mass fractions, so these two
  // derivatives equal those at fixed composition.
  c->dphi_dT_phumRatio = c->dphi_dT_pxi;
  c->dphi_dp_ThumRatio = c->dphi_dp_Txi;
  double dphi_dx = 0.0;
  // The conversion arrays already move all components together, so they are combined with the
  // derivatives for independent fractions. Using the reduced ones would count the implicit
  // fraction twice.
  for (int j = 0; j < N; ++j) dphi_dx += c->dphi_dxi_pT_all[j] * c->dxi_dhumRatio[j];
  c->dphi_dhumRatio_pT = dphi_dx;
  for (int q = 0; q < dryCount; ++q) {
    double sum = 0.0;
    for (int j = 0; j < N; ++j) sum += c->dphi_dxi_pT_all[j] * c->dxi_dxidg[q * N + j];
    c->dphi_dxidg[q] = sum;
  }
  const double Rc = componentR(m, k);
  const double eps = c->RDry / Rc;
  const double p = c->p;
  // The relative humidity the composition has: a state given by a relative
  // humidity above 100 % holds that humidity ratio with its excess as
  // condensate, while the state's own phi stops at 100.
  const double phi = c->phiFromComposition;
  double pv = phi * c->pSat / 100.0;
  // The vapour pressure is kept at least one pressure unit below p so that p - pv cannot vanish.
  // When the limit acts, pv follows p, rest stays 1, and the humidity ratio no longer responds to
  // temperature or phi.
  const bool limited = pv > p - 1.0;
  if (limited) pv = p - 1.0;
  const double rest = p - pv;
  c->dhumRatio_dT_pphi = limited ? 0.0 : eps * p * (phi * c->dpSat_dT / 100.0) / (rest * rest);
  // For phi = 50, p_s = 2000 and p = 101000, pv is 1000 and rest is 100000, giving a slope of
  // -1e-7 eps. In the limited case only the numerator of eps pv/rest varies, which leaves
  // eps/rest.
  c->dhumRatio_dp_Tphi = limited ? eps / rest : -eps * pv / (rest * rest);
  c->dhumRatio_dphi_pT = limited ? 0.0 : eps * p * (c->pSat / 100.0) / (rest * rest);
  for (int q = 0; q < dryCount; ++q) {
    double dR = 0.0;
    for (int j = 0; j < N; ++j) dR += c->dRDry_dxi[j] * c->dxi_dxidg[q * N + j];
    // At fixed temperature, pressure and phi the humidity ratio is proportional to RDry, so the
    // dry-gas make-up acts through that constant alone.
    c->dhumRatio_dxidg[q] = dR / Rc * pv / rest;
  }
}

void entropyDerivatives(GasCache* c, GM_GasMixtureModel* m, bool saturated, double Dh, double dDh) {
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int ash = m->ashIndex;
  const double T = c->T;
  const double p = c->p;
  double L = 0.0;
  double yLogSum = 0.0;
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    c->dsPure_dT[i] = g->dspecificEntropydT_p(g, p, T);
    c->dsPure_dp[i] = g->dspecificEntropydp_T(g, p, T);
    // Absent components are skipped because the logarithm of zero is not finite while y ln y tends
    // to zero. The ash has no share in the mixing entropy of the gases.
    if (c->xi[i] > 0.0 && i != ash) {
      L += c->y[i] * std::log(c->y[i]);
      yLogSum += c->y[i] * (std::log(c->y[i]) + 1.0);
    }
  }
  double sT = 0.0;
  double sp = 0.0;
  for (int i = 0; i < N; ++i) {
    sT += c->xi[i] * c->dsPure_dT[i];
    sp += c->xi[i] * c->dsPure_dp[i];
  }
  if (saturated) {
    // s = sum xi sPure - sum over gases xi R_i ln(p_i/p) - xiCondensed Dh/T,
    // with p_k = pSat and the dry gases sharing p - pSat by xi R_i.
    const double Rc = componentR(m, k);
    const double share = p - c->pSat;
    double S = 0.0;
    for (int i = 0; i < N; ++i)
      if (i != k && i != ash) S += c->xi[i] * componentR(m, i);
    const double latent = Dh / T;
    // The vapour's term is constant where its share is held at the least one.
    const bool held = !(c->pSat / p > kLeastVapourShare);
    const double vapourT = held ? 0.0 : c->xi[k] * Rc * c->dpSat_dT / c->pSat;
    const double vapourP = held ? 0.0 : c->xi[k] * Rc / p;
    // The dry-gas term -S ln((p - p_s)/p) rises with temperature because p_s grows, and its
    // pressure slope reduces to -S p_s/(p share). The last part differentiates Dh/T, which
    // multiplies the condensed fraction.
    sT += S * c->dpSat_dT / share - vapourT - latent * c->dxiCondensed_dT_pxi -
          (dDh / T - Dh / (T * T)) * c->xiCondensed;
    sp += -S * c->pSat / (p * share) + vapourP - latent * c->dxiCondensed_dp_Txi;
    for (int j = 0; j < N; ++j) {
      const bool gas = j != ash && c->xi[j] > 0.0;
      const double ratio = j == k ? vapourShare(c->pSat, p) : c->partialPressure[j] / p;
      // Varying xi_j also changes the split of the shared pressure among the dry gases, but those
      // extra contributions, R_j and -R_j, cancel, so the logarithm of the component's own
      // pressure share is all that remains.
      const double logTerm = gas ? componentR(m, j) * std::log(ratio) : 0.0;
      c->ds_dxi_pT_all[j] = c->sPure[j] - logTerm - latent * c->dxiCondensed_dxi_pT_all[j];
    }
  } else {
    sT -= c->dR_dT_pxi * L;
    sp -= c->dR_dp_Txi * L;
    for (int j = 0; j < N; ++j) {
      const double present = (c->xi[j] > 0.0 && j != ash) ? std::log(c->y[j]) + 1.0 : 0.0;
      // Derivative of the sum of y ln y, using dy_i/dxi_j = M/M_j (delta_ij - y_i). The subtracted
      // sum accounts for the other mole fractions shrinking when component j is added.
      const double Lj = c->M / m->molarMass[j] * (present - yLogSum);
      c->ds_dxi_pT_all[j] = c->sPure[j] - c->dR_dxi_pT_all[j] * L - c->R * Lj;
    }
  }
  c->ds_dT_pxi = sT;
  c->ds_dp_Txi = sp;
  c->ds_dh_pxi = sT * c->dT_dh_pxi;
  c->ds_dp_hxi = sT * c->dT_dp_hxi + sp;
  for (int j = 0; j < N; ++j) c->ds_dxi_ph_all[j] = sT * c->dT_dxi_ph_all[j] + c->ds_dxi_pT_all[j];
  reduceFractions(c->ds_dxi_pT_all, c->ds_dxi_pT, N);
  reduceFractions(c->ds_dxi_ph_all, c->ds_dxi_ph, N);
}

// Gaseous mass fractions and the gas-phase mole fractions.
void gasPhaseDerivatives(GasCache* c, GM_GasMixtureModel* m) {
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int ash = m->ashIndex;
  for (int i = 0; i < N; ++i) {
    const bool gas = i != ash;
    // Condensation removes mass from the condensing component only, so its gaseous fraction falls
    // by what condenses while the other gases keep their full fractions.
    c->dxiGas_dT_pxi[i] = i == k ? -c->dxiCondensed_dT_pxi : 0.0;
    c->dxiGas_dp_Txi[i] = i == k ? -c->dxiCondensed_dp_Txi : 0.0;
    for (int j = 0; j < N; ++j) {
      double value = gas ? deltaOf(i, j) : 0.0;
      if (i == k) value -= c->dxiCondensed_dxi_pT_all[j];
      c->dxiGas_dxi_pT[i * N + j] = value;
    }
  }
  // The column sums give the change of total gas mass with each fraction, which the mole fractions
  // need because they are normalized by that total.
  for (int j = 0; j < N; ++j) {
    double sum = 0.0;
    for (int i = 0; i < N; ++i) sum += c->dxiGas_dxi_pT[i * N + j];
    c->dxiGasSum_dxi[j] = sum;
  }
  const double sumGas = c->xiGasSum;
  for (int i = 0; i < N; ++i) {
    // The mole fraction is xiGas_i Ru/(R M_i sumGas), and F is its slope in xiGas_i. The other two
    // terms come from the normalizing sum and from R; the sum falls as condensate forms, which
    // gives the plus sign before share in the temperature and pressure lines.
    const double F = Ru / (c->R * m->molarMass[i] * sumGas);
    const double share = c->xiGas[i] / sumGas;
    const double perR = c->xiGas[i] / c->R;
    c->dy_dT_pxi[i] = (share * c->dxiCondensed_dT_pxi + c->dxiGas_dT_pxi[i] - perR * c->dR_dT_pxi) * F;
    c->dy_dp_Txi[i] = (share * c->dxiCondensed_dp_Txi + c->dxiGas_dp_Txi[i] - perR * c->dR_dp_Txi) * F;
    for (int j = 0; j < N; ++j)
      c->dy_dxi_pT[i * N + j] =
          (c->dxiGas_dxi_pT[i * N + j] - share * c->dxiGasSum_dxi[j] - perR * c->dR_dxi_pT_all[j]) * F;
  }
}

}  // namespace

// ---- hooks ------------------------------------------------------------------------------

void GasDerivatives_composition(GasCache* c, GM_GasMixtureModel* m) {
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int a = m->ashIndex;
  const double xc = k >= 0 ? c->xi[k] : 0.0;
  const double xa = a >= 0 ? c->xi[a] : 0.0;
  // Keeps the reciprocal powers of w finite when vapour and ash leave no dry gas.
  const double w = std::max(1.0 - xc - xa, 1e-20);
  for (int j = 0; j < N; ++j) {
    const double Ej = dw(m, j);
    for (int l = 0; l < N; ++l) {
      const double El = dw(m, l);
      // For xi_c/w the second derivative has two cross terms and this one from 1/w. With xi_c =
      // 0.2, no ash and j = l = k, w is 0.8 and the parts are 3.125 and 0.78125, adding to 3.90625
      // = 2/w^3.
      const double second = 2.0 / (w * w * w) * Ej * El;
      c->d2humRatio_dxi2[j * N + l] =
          k >= 0 ? -(deltaOf(j, k) * El + deltaOf(l, k) * Ej) / (w * w) + xc * second : 0.0;
      c->d2ashRatio_dxi2[j * N + l] =
          a >= 0 ? -(deltaOf(j, a) * El + deltaOf(l, a) * Ej) / (w * w) + xa * second : 0.0;
      // RDry = Ru S/w: R_j/w for a dry j, RDry/w for c and the ash.
      double value = 0.0;
      // RDry is a sum linear in the dry fractions divided by w. Two dry directions therefore give
      // zero, one dry and one lost direction give R/w^2, and two lost directions give twice
      // RDry/w^2.
      const bool jLost = Ej != 0.0;
      const bool lLost = El != 0.0;
      if (jLost && lLost)
        value = 2.0 * c->RDry / (w * w);
      else if (jLost)
        value = componentR(m, l) / (w * w);
      else if (lLost)
        value = componentR(m, j) / (w * w);
      c->d2RDry_dxi2[j * N + l] = value;
    }
  }
  GasDerivatives_humidityConversion(c, m, c->humRatio, c->ashRatio);
}

void GasDerivatives_pureComponents(GasCache* c, GM_GasMixtureModel* m) {
  // The flag starts set and is cleared as soon as one component lacks a temperature derivative of
  // its heat capacity. That component then counts as having constant cp in the sums of simpleStep
  // and enthalpyCurvature.
  c->heatCapacityDerivativesAvailable = 1;
  for (int i = 0; i < m->nc; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    if (g->der_temperatureDependentProperties_T) {
      g->der_temperatureDependentProperties_T(&c->dcpPure_dT[i], g, c->T);
    } else {
      c->dcpPure_dT[i] = 0.0;
      c->heatCapacityDerivativesAvailable = 0;
    }
  }
}

void GasDerivatives_simpleStep(GasCache* c, GM_GasMixtureModel* m, double, double, double) {
  const int N = m->nc;
  const double xs = hasCondensing(m) && c->humRatioSat < 1e299 ? c->humRatioSat : 0.0;
  // A saturation ratio of 1e299 or more is treated as unbounded. The derivatives of the saturation
  // fraction are then zero, which avoids arithmetic with huge values.
  const bool bounded = hasCondensing(m) && c->humRatioSat < 1e299;
  const double scale = 1.0 + xs + c->ashRatio;
  // The saturation mass fraction is x_s/(1 + x_s + g), so its slope in x_s is (1 - xiSat)/scale.
  // Composition also acts through the ash ratio g in the denominator, which gives the second term
  // in the fraction derivatives.
  c->dxiSat_dT_pxi = bounded ? c->dhumRatioSat_dT_pxi * (1.0 - c->xiSat) / scale : 0.0;
  c->dxiSat_dp_Txi = bounded ? c->dhumRatioSat_dp_Txi * (1.0 - c->xiSat) / scale : 0.0;
  for (int i = 0; i < N; ++i)
    c->dxiSat_dxi_pT_all[i] =
        bounded ? ((1.0 - c->xiSat) * c->dhumRatioSat_dxi_pT_all[i] - c->xiSat * c->dashRatio_dxi[i]) / scale : 0.0;
  if (hasCondensing(m)) {
    for (int q = 0; q < N - 2; ++q) {
      double xsum = 0.0;
      double ssum = 0.0;
      for (int j = 0; j < N; ++j) {
        // Uses the dry-gas conversion filled by GasDerivatives_humidityConversion, so the
        // composition step has to come before this one.
        xsum += c->dhumRatioSat_dxi_pT_all[j] * c->dxi_dxidg[q * N + j];
        ssum += c->dxiSat_dxi_pT_all[j] * c->dxi_dxidg[q * N + j];
      }
      c->dhumRatioSat_dxidg[q] = xsum;
      c->dxiSat_dxidg[q] = ssum;
    }
  }
  double dcp = 0.0;
  for (int i = 0; i < N; ++i) dcp += c->xi[i] * c->dcpPure_dT[i];
  const double cp = c->cp;
  const double cv = c->cv;
  c->dcp_dT_pxi = dcp;
  // cv is cp - R, and cp is summed from pure values that depend on temperature alone. Pressure
  // thus reaches cv only through R.
  c->dcv_dT_pxi = dcp - c->dR_dT_pxi;
  c->dcv_dp_Txi = -c->dR_dp_Txi;
  for (int i = 0; i < N; ++i) {
    c->dcp_dxi_pT_all[i] = c->cpPure[i];
    c->dcv_dxi_pT_all[i] = c->cpPure[i] - c->dR_dxi_pT_all[i];
  }
  // This is the slope of a quantity proportional to 1/T, as the thermal expansion of an ideal gas
  // is.
  c->dbeta_dT_pxi = -c->beta / c->T;
  // The speed w satisfies w^2 = gamma V, so differentiating cp V/cv and dividing by 2 w gives the
  // expressions below, with 2 w cv as common denominator. The positive product is required because
  // w is divided by.
  const double V = (1.0 - c->xiNonAsh) * c->vAsh + c->R * c->T * c->xiNonAsh;
  const double gamma = cp / cv;
  if (gamma * V > 0.0) {
    const double twoWcv = 2.0 * c->w * cv;
    c->dw_dT_pxi = (((1.0 - c->xiNonAsh) * c->dvAsh_dT + (c->dR_dT_pxi * c->T + c->R) * c->xiNonAsh) * cp +
                    dcp * V - c->dcv_dT_pxi * gamma * V) /
                   twoWcv;
    c->dw_dp_Txi = (-gamma * c->dcv_dp_Txi * V + c->dR_dp_Txi * c->T * c->xiNonAsh * cp) / twoWcv;
    for (int i = 0; i < N; ++i) {
      // Slope of the non-ash fraction: a unit of ash removes one unit from it and adds one unit of
      // ash volume, hence the factor R T - vAsh.
      const double e = i == m->ashIndex ? -1.0 : 0.0;
      c->dw_dxi_pT_all[i] = (c->dcp_dxi_pT_all[i] * V - gamma * c->dcv_dxi_pT_all[i] * V +
                             ((c->R * c->T - c->vAsh) * e + c->xiNonAsh * c->T * c->dR_dxi_pT_all[i]) * cp) /
                            twoWcv;
    }
  }
  reduceFractions(c->dcp_dxi_pT_all, c->dcp_dxi_pT, N);
  reduceFractions(c->dcv_dxi_pT_all, c->dcv_dxi_pT, N);
  reduceFractions(c->dw_dxi_pT_all, c->dw_dxi_pT, N);
  // From here the derivatives are carried to (p, h, xi). Quantities with no direct pressure
  // dependence, such as cp and beta, get the temperature term alone.
  const double Th = c->dT_dh_pxi;
  const double Tp = c->dT_dp_hxi;
  c->dhumRatioSat_dh_pxi = c->dhumRatioSat_dT_pxi * Th;
  c->dhumRatioSat_dp_hxi = c->dhumRatioSat_dT_pxi * Tp + c->dhumRatioSat_dp_Txi;
  c->dcp_dh_pxi = c->dcp_dT_pxi * Th;
  c->dcp_dp_hxi = c->dcp_dT_pxi * Tp;
  c->dcv_dh_pxi = c->dcv_dT_pxi * Th;
  c->dcv_dp_hxi = c->dcv_dT_pxi * Tp + c->dcv_dp_Txi;
  c->dbeta_dh_pxi = c->dbeta_dT_pxi * Th;
  c->dbeta_dp_hxi = c->dbeta_dT_pxi * Tp;
  c->dw_dh_pxi = c->dw_dT_pxi * Th;
  c->dw_dp_hxi = c->dw_dT_pxi * Tp + c->dw_dp_Txi;
  for (int i = 0; i < N; ++i) {
    c->dcp_dxi_ph_all[i] = c->dcp_dT_pxi * c->dT_dxi_ph_all[i] + c->dcp_dxi_pT_all[i];
    c->dcv_dxi_ph_all[i] = c->dcv_dT_pxi * c->dT_dxi_ph_all[i] + c->dcv_dxi_pT_all[i];
  }
  // This loop works on reduced fractions and reads the arrays produced by the three reductions
  // above, so those must already have run.
  for (int i = 0; i + 1 < N; ++i) {
    const double Ti = c->dT_dxi_ph[i];
    c->dhumRatioSat_dxi_ph[i] = c->dhumRatioSat_dT_pxi * Ti + c->dhumRatioSat_dxi_pT[i];
    c->dcp_dxi_ph[i] = c->dcp_dT_pxi * Ti + c->dcp_dxi_pT[i];
    c->dcv_dxi_ph[i] = c->dcv_dT_pxi * Ti + c->dcv_dxi_pT[i];
    c->dbeta_dxi_ph[i] = c->dbeta_dT_pxi * Ti;
    c->dw_dxi_ph[i] = c->dw_dT_pxi * Ti + c->dw_dxi_pT[i];
  }
}

void GasDerivatives_completeState(GasCache* c, GM_GasMixtureModel* m, bool saturated, double Dh, double dDh) {
  if (saturated) {
    PureGasModel* pc = condensingModel(m);
    const double rho2 = pc->d2densityLiquiddT2(pc, c->T);
    // From v = 1/rho the curvature is 2 v_T^2/v - v^2 rho_TT. It must be set before
    // volumeCurvature uses it, and is zero when there is no saturated state to supply liquid.
    c->d2vLiq_dT2 = 2.0 * c->dvLiq_dT * c->dvLiq_dT / c->vLiq - c->vLiq * c->vLiq * rho2;
  } else {
    c->d2vLiq_dT2 = 0.0;
  }
  // The relative humidity derivatives written here are read by humidityDerivatives, so this call
  // comes first.
  partialPressureDerivatives(c, m, saturated);
  humidityDerivatives(c, m);
  entropyDerivatives(c, m, saturated, Dh, dDh);
  gasPhaseDerivatives(c, m);
  // The order from here follows the dependencies: x_s feeds the condensate and R, these feed
  // enthalpy and volume, the enthalpy curvature gives that of temperature, and the last call
  // combines temperature and volume. Moving a call earlier would make it read values from a
  // previous state.
  saturationCurvature(c, m);
  condensateCurvature(c, m);
  gasConstantCurvature(c, m);
  const EnthalpyCurvature e = enthalpyCurvature(c, m, Dh, dDh);
  double vTT = 0.0;
  double vTp = 0.0;
  double vpp = 0.0;
  volumeCurvature(c, m, &vTT, &vTp, &vpp);
  temperatureCurvature(c, m, e);
  volumeAtConstantEnthalpy(c, m, vTT, vTp, vpp);
}
