// What the refrigerant-oil solution models share: the refrigerant as a
// pure-fluid Helmholtz model of its own (so its name rules, saturation-table
// sources, option jobs and reference state are that model's), the oil as a
// pure liquid with its zero points, and the refrigerant table's limits.
// Component 0 is the oil, component 1 the refrigerant; xi[0] is the oil mass
// fraction.
#pragma once

#include <memory>

#include "vlefluid/core/vlefluid_model.h"

struct PureLiquidModel;
struct Korvella_CMediumInformation;

namespace Korvella::Helmholtz {
class HelmholtzEquationOfStateVLE;
class BaseTransportProperties;
class HelmholtzSplineInterpolationForSaturationProperties;
}  // namespace Korvella::Helmholtz

namespace Korvella {

class HelmholtzModel;

class HelmholtzSolutionModel : public VLEFluidModel {
 public:
  HelmholtzSolutionModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~HelmholtzSolutionModel() override;

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  // The refrigerant's critical point and table top; an object of fixed
  // composition gets the medium's.
  void prepareProperties(VLEFluidMixtureCache* cache) override;

  Helmholtz::HelmholtzEquationOfStateVLE* equationOfState() const;
  Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* saturationTable() const;
  // Null when the refrigerant has no transport models.
  Helmholtz::BaseTransportProperties* transportObject() const;
  // The refrigerant's surface tension at T for the cache (from its
  // correlation also where it has no transport models).
  double surfaceTension(double T, VLEFluidMixtureCache* cache, const char* function) const;
  HelmholtzModel* refrigerantModel() const { return refrigerant.get(); }
  PureLiquidModel* oil() const { return oilModel; }
  // The refrigerant table's critical (highest-pressure) point, triple point,
  // highest-temperature point and density limit.
  double criticalPressure() const;
  double triplePressure() const;
  double highestTemperature() const;
  double highestTemperaturePressure() const;
  double densityLimit() const;

  // Local fit ln p = B + A/T of the refrigerant's saturation curve between
  // p1 = max(min(p + 1e4, p_c) - 1e4, p_tr) and p1 + 1e4.
  void setAB(double p, double* A, double* B, VLEFluidMixtureCache* cache) const;
  // The same fit through the refrigerant's bubble line at p1 and p2.
  void fitSaturationCurve(double p1, double p2, double* A, double* B, VLEFluidMixtureCache* cache) const;

  // A phase step names the state its phases belong to: the set steps tell
  // whether the phases held are a request's by the main state's inputs, so
  // the step writes its own two and marks the other pairs' not computed (a
  // phase step of another state left the h of the full state before, and a
  // later phase request at that h was answered the other state's phases).
  static void namePhaseInputs(VLEFluidMixtureCache* cache, double KorvellaFullState::*first, double a,
                              double KorvellaFullState::*second, double b);

  // The oil liquid at T, zero points applied; its entropy falls with
  // pressure from the reference pressure on.
  double h_oil(double T) const;
  double s_oil(double T, double p) const;
  double rho_oil(double T) const;
  // A solution with oil in it has no state above the oil's data (the simple
  // oil's density vanishes at its upper limit): such a state fails, with a
  // message, and true is returned.
  bool beyondTheOil(double T, double w, const char* function, VLEFluidMixtureCache* cache);

  double oilEntropyOffset = 0;
  double oilEnthalpyOffset = 0;
  double oilReferencePressure = 0;

 protected:
  // The refrigerant of component 1; false when it cannot be built.
  bool initializeRefrigerant(CallbackFunctions* context);
  // The liquid named by MEDIUMNAME of component 0 (default the simple oil),
  // parameters processed; an unknown liquid gives the simple oil and a
  // warning. The caller reads its options and destroys it.
  Korvella_CMediumInformation* oilInformation(CallbackFunctions* context, const char* function) const;
  // The oil record from that information; false (after a fatal message) when
  // the factory cannot build it.
  bool buildOil(Korvella_CMediumInformation* liquid, CallbackFunctions* context, const char* function);
  // h = 200 kJ/kg at 0 degC and s = 1 kJ/(kg K) at the refrigerant's 0 degC
  // saturation state, where the entropy's pressure term vanishes.
  void setOilZeroPoints(VLEFluidMixtureCache* cache);

  std::unique_ptr<HelmholtzModel> refrigerant;
  PureLiquidModel* oilModel = nullptr;
  double triple_[4] = {-1, -1, -1, -1};  // T and p, twice
};

// Component 1 of a name of two KORVELLA components whose first is the medium
// oilMedium; NULL for any other name.
Korvella_CMediumInformation* solutionRefrigerant(Korvella_CMediumMixtureInformation* information,
                                                 const char* oilMedium);

// The refrigerant component as a medium of its own, parameters processed;
// NULL when it cannot be parsed.
Korvella_CMediumMixtureInformation* solutionRefrigerantInformation(Korvella_CMediumInformation* component,
                                                                   CallbackFunctions* context);

}  // namespace Korvella
