// The saturation table of a fluid described by a Helmholtz equation of state:
// the fluid-specific operations of the table from the equation and the
// transport models, the tables compiled into the library, the cache files in
// the data folder, and reference states.
#pragma once

#include <cstdint>
#include <string>

#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/saturation_table.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella::Helmholtz {

// Fluids with compiled-in tables, in the order the rebuild tool visits them.
inline constexpr const char* preCalculatedMediums[] = {"CO2",      "ETHANOL",  "R134A",    "R1234YF", "R404APPF",
                                                       "R407CPPF", "R410APPF", "R507APPF", "WATER"};

// Reference states a table can apply itself (the others need a fluid model).
enum SaturationReferenceState : int {
  SATREF_IIR = 1,
  SATREF_NBP = 2,
  SATREF_TRP = 3,
  SATREF_ASHRAE = 4,
  SATREF_OTH = 5,
  SATREF_OT0 = 6,
  SATREF_STP = 7,
  SATREF_SATP = 8,
};

class HelmholtzSplineInterpolationForSaturationProperties : public SplineInterpolationForSaturationProperties {
 public:
  // Neither object is owned; without transport models (null) every viscosity
  // and conductivity the table fills is 1e-20.
  HelmholtzSplineInterpolationForSaturationProperties(HelmholtzEquationOfStateVLE* eos,
                                                      const BaseTransportProperties* transport = nullptr);

  void getOnePhaseState_dT(double d, double T, double* p, double* h, double* s, double* cp, double* beta,
                           double* kappa) override;
  void getOnePhaseTransportProperties_dT(double d, double T, StatePointData* record) override;
  int CalculateSaturationProperties(double T, StatePointData* bubble, StatePointData* dew,
                                    CallbackFunctions* callbackFunctions) override;
  bool LiquidLineEndedBeforeCriticalPoint() const override { return eos->liquidLineMissedEquation(); }
  void ReferenceState(int code, double T, double d, double h, double s, VLEFluidMixtureCache* cache) override;
  double getIdealGasHeatCapacityRatio_dT(double d, double T) override;

  void getOnePhaseState_IdealGas_dT(double d, double T, double* p, double* h, double* s, double* cp, double* beta,
                                    double* kappa);
  void calculatePureCompFreeEnergy_IdealPart_deltatau(double delta, double tau, double* a0, double* a0_tau,
                                                      double* a0_delta, double* a0_tautau, double* a0_deltadelta,
                                                      double* a0_deltatau);
  void calculatePureCompFreeEnergy_RealPart_deltatau(double delta, double tau, double* ar, double* ar_tau,
                                                     double* ar_delta, double* ar_tautau, double* ar_deltadelta,
                                                     double* ar_deltatau);

  // The table from the record's start densities and point count, multiplier 30.
  bool TableSaturationProperties2(int mode, VLEFluidMixtureCache* cache);
  // Copies the compiled-in table of that exact name; false (no table) for
  // any other name.
  bool LinkSaturationData(const char* mediumName);
  // Loads a table file and completes the critical and cricondenbar states.
  bool LoadFromFile(const char* fileName);

  // The table from the first source that yields one: the compiled-in table
  // (unless recalculating or another equation is asked for), the cache file
  // in the data folder, or a computation that is then saved there. The
  // splines are prepared. A table that failed or has fewer than three rows
  // is refused with a message and never saved: false.
  bool fillTable(const char* medium, const char* parameters, bool recalculate, const char* eosOption,
                 VLEFluidMixtureCache* cache);
  // "Cache_HelmholtzModelSatData_<medium>(<parameters>)_<hash>.dat", reduced
  // to safe file-name characters; empty when nothing safe remains.
  std::string cacheFileName(const char* medium, const char* parameters) const;

  HelmholtzEquationOfStateVLE* eos;
  const BaseTransportProperties* transport;
};

// A short hash of everything in a coefficient record that shapes its
// saturation table; an edited coefficient file gets another one.
uint64_t saturationTableHash(const HelmholtzCoefficients& c);

}  // namespace Korvella::Helmholtz
