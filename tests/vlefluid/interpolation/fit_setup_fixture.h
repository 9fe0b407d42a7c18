// A small R134a spline table prepared for a refit as the fit driver prepares
// it (derivative tables from the coefficients, the options of the medium
// name, storage for the measurements and parameters), with its source object
// attached, so that the setup of parameters and check points can be run and
// inspected on its own.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "korvella/vlefluid.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "support/recording_context.h"
#include "table_model.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {

inline constexpr const char* kFitTable =
    "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 10], H=[1e5, 4.8e5, 16], NSTEPSAT=60, "
    "MEDIUMNAME=R134a, NOTRANSPORTPROPERTIES";

struct Measurement {
  double p, h, value, sigma, target;
  int kind;
};

class FitSetup {
 public:
  // extraOptions are appended to the table's parameter list (", SPH").
  explicit FitSetup(const std::string& extraOptions = "")
      : model(splineModel(std::string(kFitTable) + extraOptions + ")", host)) {
    source =
        Korvella_VLEFluid_createExternalObject_callbackFunctions("R134a", 16, nullptr, 1, host);
    // It stands in for the builder's own source and samples as that does.
    VLEFluidMixtureCache_sampleUnstableStates(source);
    model->sourceMedium = source;
    host.take();
  }
  ~FitSetup() {
    if (begun) model->fitEnd();
    model->sourceMedium = nullptr;
    if (source) Korvella_VLEFluid_destroyExternalObject(source);
    for (double*** t : {&dp, &dh, &dph, &scratch}) NR_FreeMatrix2D(t);
  }
  FitSetup(const FitSetup&) = delete;
  FitSetup& operator=(const FitSetup&) = delete;

  // The work area for a fit of the temperature table (or of s for an s(p,h)
  // table), every option at its default.
  void prepare(int checkpointCapacity = 40000, int parameterCapacity = 10000) {
    Korvella::SplineInterpolationModel& m = *model;
    SplineInterpolConfigStructure& c = m.config;
    const int n = c.nStepp, w = c.nSteph;
    const bool sph = c.sphFundamental != 0;
    for (double*** t : {&dp, &dh, &dph, &scratch}) *t = NR_NewMatrix2D(n, w);
    double**** table = sph ? c.sCMatrix : c.TCMatrix;
    NR_getRelevantData(c.Knotsp, c.Knotsh, table, n, w, scratch, dp, dh, dph);
    m.fit = Korvella::SplineFitWorkArea{};
    m.fit.checkpointCapacity = checkpointCapacity;
    m.fit.parameterCapacity = parameterCapacity;
    m.fitBegin(sph ? m.sNodes : m.TNodes, dp, dh, dph, table,
               sph ? Korvella_VLEFluidObjectFunctions_specificEntropy_phxi
                   : Korvella_VLEFluidObjectFunctions_temperature_phxi,
               sph ? PPP_specificEntropy : PPP_temperature);
    begun = true;
  }

  void run() { model->fitSetupParametersAndCheckPoints(host); }

  std::vector<Measurement> measurements() const {
    const Korvella::SplineFitWorkArea& f = model->fit;
    std::vector<Measurement> all;
    for (int k = 1; k <= f.checkpointCount; ++k)
      all.push_back({f.checkpointP[k], f.checkpointH[k], f.checkpointValue[k],
                     f.checkpointSigma[k], f.checkpointTarget[k], f.checkpointKind[k]});
    return all;
  }
  // The measurements at (p, h), within a part in 1e12.
  std::vector<Measurement> at(double p, double h) const {
    std::vector<Measurement> found;
    for (const Measurement& m : measurements())
      if (std::fabs(m.p - p) <= 1e-12 * std::fabs(p) && std::fabs(m.h - h) <= 1e-12 * std::fabs(h))
        found.push_back(m);
    return found;
  }
  // The kind of the parameter at cell, 0 when the cell is none.
  int kindOf(const double* cell) const {
    const Korvella::SplineFitWorkArea& f = model->fit;
    for (int k = 1; k <= f.freeParameterCount; ++k)
      if (f.freeParameters[k] == cell) return f.freeParameterKind[k];
    return 0;
  }

  RecordingContext host;
  std::unique_ptr<Korvella::SplineInterpolationModel> model;
  void* source = nullptr;
  double** dp = nullptr;
  double** dh = nullptr;
  double** dph = nullptr;
  double** scratch = nullptr;
  bool begun = false;
};

}  // namespace korvella::test
