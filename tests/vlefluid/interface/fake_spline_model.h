// Models for the interface tests of derivative and block functions: a class
// table that serves the analytic fluid ("ANALYTICFULL.*"), a fake spline-table
// model ("FAKESPLINE.*", its two-component form "FAKESPLINE2.*") and a fake
// sorption pair ("FAKESORPTION.*") beside the built-in classes.
//
// The fake spline model is smooth in (p, h): every field X of a state is a
// quadratic F_X(p, h); the saturated liquid and vapour lie at hl(p) and hv(p)
// and are F at those enthalpies. It fills the derivative records with the
// exact partials of F while derivatives are requested, so a time derivative
// from the records must agree with a finite difference of the plain values.
#pragma once

#include <vector>

#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid/solutions/adsorption_model.h"
#include "support/analytic_vle_fluid.h"
#include "support/raoult_mixture.h"

namespace korvella::test {

class FakeSplineModel : public Korvella::SplineInterpolationModel {
 public:
  static constexpr double pc = 40e5;
  static double hl(double p) { return 2e5 + 0.02 * p; }
  static double hv(double p) { return 4.5e5 - 0.01 * p; }
  // Field value and its partials by p and h (of the quadratic of the field).
  static double F(double KorvellaFullState::*field, double p, double h);
  static double Fp(double KorvellaFullState::*field, double p, double h);
  static double Fh(double KorvellaFullState::*field, double p, double h);

  FakeSplineModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context,
                  int components);
  ~FakeSplineModel() override;
  VLEFluidMixtureCache* ConstructProperties(int id, int n, CallbackFunctions* context,
                                            bool copy) override {
    return makeCache(id, n, context, copy);
  }

  void setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void setVLE_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_pxi(double p, const double* xi,
                                   VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi,
                                   VLEFluidMixtureCache* cache) override;
  // Called at the start of every (p, h) state, when set.
  static inline void (*onState)(VLEFluidMixtureCache* cache, double p, double h) = nullptr;
  // Called when a state or saturation step has filled the object, when set.
  static inline void (*onFilled)(SplineInterpolationCache* cache) = nullptr;
  // Temperature of the saturated phases at p, and its inverse.
  static double saturationTemperature(double p) { return F(&KorvellaFullState::T, p, hl(p)); }
};

// A spline-table stand-in whose density is linear in h on each one-phase
// side and whose specific volume is linear in h across the two-phase range
// ("LINEARDENSITY.*"): the mean density over any interval is known exactly.
class LinearDensityModel : public Korvella::SplineInterpolationModel {
 public:
  static constexpr double pc = 40e5;
  static double hl(double p) { return FakeSplineModel::hl(p); }
  static double hv(double p) { return FakeSplineModel::hv(p); }
  static double rhol(double p) { return 900 - 1e-5 * p; }
  static double rhov(double p) { return 5 + 1e-5 * p; }
  static double density(double p, double h);

  LinearDensityModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~LinearDensityModel() override;
  VLEFluidMixtureCache* ConstructProperties(int id, int n, CallbackFunctions* context,
                                            bool copy) override {
    return makeCache(id, n, context, copy);
  }
  void setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void setVLE_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
};

// The Raoult binary of the support files, tabulated by the mixture spline
// base on construction ("RAOULT.*").
class RaoultBinary : public RaoultMixtureModel {
 public:
  static constexpr double pMin = 5e4, pMax = 2e6;
  static double Tsat(int component, double p) { return raoult::Tsat(component, p); }
  RaoultBinary(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
};

class FakeSorptionModel : public Korvella::AdsorptionModel {
 public:
  FakeSorptionModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~FakeSorptionModel() override;
  void pT_minmax_xi(double xi0, double* pMin, double* pMax, double* TMin, double* TMax,
                    VLEFluidMixtureCache* cache) override;
  void TminTmax_pxi(double p, VLEFluidMixtureCache* cache, double* TMin, double* TMax) override;
};

// The analytic fluid with one-phase states also from (p, h), (p, s) and
// (d, T), found by Newton steps on its (p, T) form ("ANALYTICFULL.*").
class AnalyticFullFluid : public AnalyticVLEFluid {
 public:
  using AnalyticVLEFluid::AnalyticVLEFluid;
  void compute1PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_psxi(double p, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_dTxi(double d, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
};

// Installs the class table for the life of the object.
class InterfaceTestClasses {
 public:
  InterfaceTestClasses();
  ~InterfaceTestClasses();
  InterfaceTestClasses(const InterfaceTestClasses&) = delete;
  InterfaceTestClasses& operator=(const InterfaceTestClasses&) = delete;

 private:
  std::vector<Korvella::VLEModelClass> classes_;
};

}  // namespace korvella::test
