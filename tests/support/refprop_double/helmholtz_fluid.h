// A pure or pseudo-pure fluid of the REFPROP test library, computed by the
// library's own Helmholtz model of the same compiled-in fluid.
#pragma once

#include <memory>
#include <string>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"

namespace Korvella {
class HelmholtzModel;
namespace Helmholtz {
struct HelmholtzCoefficients;
}
}  // namespace Korvella

namespace refprop_double {

struct PhaseState;
struct Flash;

// The database name of the compiled-in fluid a fluid file names ("" when none).
std::string databaseFluidFor(const std::string& fileName);

class HelmholtzFluid {
 public:
  // reference: medium options of the Helmholtz model (empty: its default
  // reference state). NULL when the fluid cannot be built.
  static std::unique_ptr<HelmholtzFluid> open(const std::string& databaseName,
                                              const std::string& reference);
  ~HelmholtzFluid();

  const Korvella::Helmholtz::HelmholtzCoefficients& record() const;
  double molarMass() const;  // g/mol
  bool pseudoPure() const;

  PhaseState state(double T, double D) const;
  // Saturation by the solver: kph 1 bubble (liquid line), 2 dew (vapour line).
  // dpdT (kPa/K) receives the slope of the line, when given.
  bool saturationAtT(double T, int kph, double& p, double& Dl, double& Dv,
                     double* dpdT = nullptr) const;
  bool saturationAtP(double p, int kph, double& T, double& Dl, double& Dv) const;
  // A state of the model's state machine by an input pair of the library's
  // units: "TP", "PD", "PH", "PS", "TH", "TS", "TD", "PQ", "TQ".
  bool flash(const char* pair, double a, double b, Flash& f) const;
  bool transport(double T, double D, double& eta, double& lambda) const;
  // N/m; -1 without a correlation.
  double surfaceTension(double T) const;
  double meltingPressure(double T) const;      // kPa, 0 without a line
  double sublimationPressure(double T) const;  // kPa
  double ancillaryVapourPressure(double T) const;  // kPa
  // The code the record gives for a model kind ("EOS", "ETA", ...), "NUL"
  // when it has none.
  std::string modelCode(const std::string& kind) const;

 private:
  HelmholtzFluid() = default;
  Korvella::HelmholtzModel* model_ = nullptr;  // owned by the registry
  VLEFluidMixtureCache* cache_ = nullptr;
  CallbackFunctions* context_ = nullptr;
};

}  // namespace refprop_double
