// Constants of the analytic fluids of the REFPROP test library. Vapour
// pressure p_i = a_i exp(-B_i/T) (B of ANALYTICB twice that of ANALYTICA, so
// that bubble and dew points of their binary have closed forms), ideal-gas
// vapour, a liquid of molar volume v00 (1 + alpha (T - T0)) (1 - kappa p),
// heat capacities constant and equal in both phases, enthalpy of vaporisation
// R B_i. Units of the library: K, kPa, mol/L, J/mol, g/mol.
#pragma once

namespace korvella::test::analytic {

struct Component {
  const char* name;
  double M;        // g/mol
  double a;        // kPa
  double B;        // K
  double cp;       // J/(mol K)
  double v00;      // L/mol
  double Ttriple;  // K
  double Tc;       // K, stated critical point
  double pc;       // kPa
  double Dc;       // mol/L
  double acentric;
  double h0;       // J/mol at T0 (ideal gas)
  double s0;       // J/(mol K) at T0, p0 (ideal gas)
};

inline constexpr double R = 8.314462618;
inline constexpr double T0 = 298.15;
inline constexpr double p0 = 101.325;
inline constexpr double alpha = 1e-3;   // 1/K
inline constexpr double kappa = 2e-6;   // 1/kPa

inline constexpr Component kComponents[] = {
    {"ANALYTICA", 44.0962, 2.15e6, 2300, 90, 0.080, 85.5, 370, 4250, 5.0, 0.152, 0, 0},
    {"ANALYTICB", 72.15, 1.77e8, 4600, 140, 0.115, 143.5, 470, 3370, 3.2, 0.25, -1500, 20},
    {"ANALYTICC", 58.12, 3.26e7, 3450, 115, 0.098, 134.9, 425, 3800, 3.9, 0.2, 800, -10},
};
inline constexpr int kComponentCount = 3;

}  // namespace korvella::test::analytic
