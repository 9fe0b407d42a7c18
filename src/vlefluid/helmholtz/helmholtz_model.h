// The VLE fluid model of one pure or pseudo-pure fluid described by a reduced
// Helmholtz-energy equation of state: a fluid of the compiled-in database, a
// user fluid USER_<x> (VLEFluid_<x>.json in the data folder) or PATH with
// FILENAME=<file>. One-phase states come from the equation of state through
// the density, temperature and (p,h)/(p,s) flashes; saturation states from
// the saturation table; transport from the fluid's transport object.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "numerics/brent.h"
#include "numerics/broyden.h"
#include "numerics/newton.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/core/vlefluid_model.h"

struct Korvella_CMediumInformation;

namespace Korvella::Helmholtz {
class HelmholtzEquationOfStateVLE;
class BaseTransportProperties;
class HelmholtzSplineInterpolationForSaturationProperties;
struct StatePointData;
}  // namespace Korvella::Helmholtz

namespace Korvella {

class HelmholtzModel;

// Work record of the flashes: the solver user data with the fixed temperature
// of the (p,T) flash and what the (p,d) Newton residual needs.
struct HelmholtzFlashRecord : BroydenUserData {
  HelmholtzFlashRecord() : BroydenUserData(2) {}
  double T_target = -1e300;
  // The residual terms' temperature factors at T_target, made once per
  // density solve.
  Helmholtz::IsothermFactors isotherm;
  // The residual terms' density factors at d_target, made once per
  // temperature solve.
  Helmholtz::IsochoreFactors isochore;
  const HelmholtzModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  // The (p,h) residuals leave s out of their evaluations; it is made from
  // this when the state is handed on.
  Helmholtz::EntropyRest entropyRest;
  bool entropyPending = false;
  // The last density solve ended on a Newton step without a bracket; the
  // caller checks its answer on the state it evaluates there.
  bool densityUnchecked = false;
};

// The object of a Helmholtz medium: the common cache followed by the
// equation-of-state values the flashes carry from one call to the next and
// the flash work record, made once with the object so that a flash allocates
// nothing. Unset values hold -1e300.
struct HelmholtzModelCache {
  VLEFluidMixtureCache base;
  double muJT;
  double cp0_R;
  double dhdT_d;
  double dhdd_T;
  double dsdT_d;
  double dsdd_T;
  double dpdT_d;
  double dpdd_T;
  HelmholtzFlashRecord* work;
  void (*baseClear)(VLEFluidMixtureCache* cache);
  // A transport state mapped outside the reference fluid of its
  // corresponding-states form was reported and not yet left.
  bool ecsOutsideReported;
  // The running saturation step answers a host's saturation request (not
  // the phase test of a state), which the triple point bounds.
  bool saturationRequested;
  // What the saturated states held were computed at: 0 nothing yet, 1 a
  // pressure, 2 a temperature. At T they hold p' = p'' = p(T), which is no
  // answer to a later request at that p: a fresh object answers with the
  // table's T(p), not the T the pressure came from.
  unsigned char saturationComputedAt;
};

// The extension of a cache made by a HelmholtzModel.
inline HelmholtzModelCache* helmholtzCacheOf(VLEFluidMixtureCache* cache) {
  return reinterpret_cast<HelmholtzModelCache*>(cache);
}

// Performance counters of a Helmholtz object: equation-of-state evaluations of
// the last flash, failed flash attempts (5 after a flash gave up), and 1 when
// the last flash needed its bracketed last attempt (the isobar search of the
// (p,h) and (p,s) flashes, or a density bracket moved beyond the table's).
enum HelmholtzPerformanceCounter : int {
  HELMHOLTZ_EVALUATIONS = 0,
  HELMHOLTZ_FAILED_ATTEMPTS = 1,
  HELMHOLTZ_FALLBACK = 2,
  HELMHOLTZ_PERFORMANCE_COUNTERS = 3
};

// Residual of the (p,d) Newton: ln p at T and its T derivative; context is
// the HelmholtzFlashRecord.
void HelmholtzModel_ResidualPressure_pd_newton(void* context, double* f, double* dfdT, double T);

class HelmholtzModel : public VLEFluidModel {
 public:
  HelmholtzModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~HelmholtzModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
  // 1 when name (upper case) is a catalogue name.
  static int mediumExists(const char* name);
  static void InitializeNameList();
  // The catalogue as listed and upper-cased; for the library-level list.
  static std::vector<std::string> catalogue(bool capitalLetters);

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  double meltingPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  double sublimationPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_HELMHOLTZ_OVERRIDE(name, pair) \
  void name##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_HELMHOLTZ_PAIRS(X, name) X(name, dTxi) X(name, phxi) X(name, psxi) X(name, pTxi) X(name, pdxi)
  KORVELLA_HELMHOLTZ_PAIRS(KORVELLA_HELMHOLTZ_OVERRIDE, compute1PProperties)
  KORVELLA_HELMHOLTZ_PAIRS(KORVELLA_HELMHOLTZ_OVERRIDE, compute2PProperties)
  KORVELLA_HELMHOLTZ_OVERRIDE(compute2PProperties, Thxi)
  KORVELLA_HELMHOLTZ_OVERRIDE(compute2PProperties, Tsxi)
  bool twoSaturationLines() const override;
  void inversionPressureRange(VLEFluidMixtureCache* cache, double* low, double* high) override;
#undef KORVELLA_HELMHOLTZ_OVERRIDE
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;

  // Flashes. rho_pT and T_pd return their result through the last argument
  // (-1 on failure); Trho_ph and Trho_ps take start values in T and d and
  // return true with the solution, false after three failed attempts (the
  // cache's state then reads -1).
  // unchecked: the solve may end on a Newton step without a bracket (the
  // caller then checks the density on its own evaluation of the state).
  void rho_pT(double p, double T, double* d, VLEFluidMixtureCache* cache, bool unchecked = false);
  void T_pd(double p, double d, double* T, VLEFluidMixtureCache* cache);
  bool Trho_ph(double p, double h, double* T, double* d, VLEFluidMixtureCache* cache);
  bool Trho_ps(double p, double s, double* T, double* d, VLEFluidMixtureCache* cache);

  // The last attempt of the (p,h) and (p,s) flashes (y the enthalpy or the
  // entropy): a bracketed search in T along the isobar, each step on the
  // density of (p, T). False when the isobar's one-phase branch holds no
  // such state; otherwise T and d, with the state in the cache's work record
  // and the evaluations added to *evaluations.
  bool isobarSearch(bool enthalpy, double p, double y, double* T, double* d,
                    VLEFluidMixtureCache* cache, int* evaluations);
  // The same along the isobar in density, each step on the temperature of
  // (p, d): the answer where the equation's isotherms loop, so that a state of
  // the isobar is no function of T (next to the critical point).
  bool isobarDensitySearch(bool enthalpy, double p, double y, double* T, double* d,
                           VLEFluidMixtureCache* cache, int* evaluations);
  // Whether (T, d) is the table's critical state to rounding.
  bool atTableCriticalPoint(double T, double d) const;
  // True (said, with fn) when the record's evaluation at (d, T) has the
  // pressure falling with density, or cv or cp not above zero, as no stable
  // one-phase state has.
  bool refusedAsUnstable(const HelmholtzFlashRecord* w, double d, double T, const char* fn,
                         VLEFluidMixtureCache* cache) const;
  // Whether the stored evaluation of the flash record meets (p, y) to the
  // flash's tolerances or, where the residuals' rounding lies above them, to
  // the rounding of T and d.
  bool meetsTargets(const BroydenUserData* w, bool enthalpy, double p, double y, double yScale,
                    double pScale) const;

  // Solver members.
  double ResidualPressure_pT(void* userData, double d);
  double ResidualPressure_pd(void* userData, double T);
  void OAE_ph(void* userData, double* x, double* f);
  void OAE_ps(void* userData, double* x, double* f);
  void JacobiMatrix_ph(void* userData, double* x, double* f, double** J);
  void JacobiMatrix_ps(void* userData, double* x, double* f, double** J);

  // Start values of the two-dimensional flashes.
  void reset_dTforph(double p, double h, double T1, double T2, double d1, double d2, double h1,
                     double h2, double* x, bool reset, bool skipVLE, VLEFluidMixtureCache* cache);
  void reset_dTforps(double p, double s, double T1, double T2, double d1, double d2, double s1,
                     double s2, double* x, bool reset, bool skipVLE, VLEFluidMixtureCache* cache);

  bool hasEquationOfState() const;
  // The region the model answers: temperatures from half the equation's
  // lowest to ten times its highest, densities up to three times the larger
  // of its stated maximum and 1.2 times the triple-point liquid (the stated
  // maximum is often that liquid's, below colder or compressed liquids).
  // Outside it the equation's terms are far beyond their fit and give
  // numbers of no physical sense.
  double temperatureFloor() const { return temperatureFloor_; }
  double temperatureCeiling() const { return temperatureCeiling_; }
  double densityCeiling() const { return densityCeiling_; }
  // True inside that region; otherwise reports the state from function.
  // With inputFormat (two %g, as "p=%g Pa, h=%g J/kg") the message names the
  // host's input a and b, not the state a solver reached from it.
  bool insideRange(double d, double T, const char* function, VLEFluidMixtureCache* cache,
                   const char* inputFormat = nullptr, double a = 0, double b = 0) const;
  // One full evaluation at (d, T) into the work record, which then holds that
  // temperature and density.
  void evaluate(HelmholtzFlashRecord* w, double d, double T,
                const Helmholtz::IsothermFactors* isotherm = nullptr) const;
  // The same without s, which the (p,h) residuals do not test; copyWorkToCache
  // makes it.
  void evaluateWithoutEntropy(HelmholtzFlashRecord* w, double d, double T) const;
  Helmholtz::HelmholtzEquationOfStateVLE* equationOfState() const { return eos.get(); }
  Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* saturationTable() const {
    return satTable.get();
  }
  Helmholtz::BaseTransportProperties* transportObject() const { return transport.get(); }

  // Options and derived settings, read at construction.
  bool recalculate = false;
  int transportKind = 0;
  int numberOfSatTablePoints = 150;
  std::string eosName;
  bool rebuildPrecalculatedTables = false;
  bool exportJsonFormat = false;
  bool deactivateIteration = false;
  // Saturation asked to be exact (RECALCULATE_EXACTLY): the table's saturated
  // pair is made the equation's own by Newton steps.
  bool exactSaturation = false;
  int resetModel = 1;
  int liquidExpansionPositive = 0;
  std::string fileName;
  Korvella_CMediumInformation* component = nullptr;

 private:
  void readOptions(CallbackFunctions* context);
  void Initialize(VLEFluidMixtureCache* cache);
  void applyReferenceState(VLEFluidMixtureCache* cache);
  void InitializeBroyden();
  void rebuildTables(VLEFluidMixtureCache* cache);
  void setRange();
  // The medium's name as the host wrote it, for messages.
  const char* mediumText() const;
  // A two-phase state needs the saturation of the table's own range.
  // value is the state's pressure (atPressure) or temperature, for the message.
  bool saturationInsideTable(const char* function, bool atPressure, double value,
                             VLEFluidMixtureCache* cache) const;
  // saturationInsideTable at temperature T, the state failed where it is not.
  bool twoPhaseAtTemperature(const char* function, double T, VLEFluidMixtureCache* cache) const;
  void exportJson(VLEFluidMixtureCache* cache);
  // Name handed to the equation of state: a database name, or FILENAME= with
  // the path of the coefficient file.
  std::string equationSource(CallbackFunctions* context, int id) const;

  // One full evaluation at (d, T) into the work record.
  // Which root of an isotherm a density solve takes below the critical
  // temperature: the phase the table's saturation pressure gives, or one
  // forced (a metastable state just across the table's line).
  enum class DensityPhase { Any, Liquid, Vapour };
  enum class DensityOutcome;
  struct DensitySolve;
  // rho_pT without its messages or counters: the outcome says why a solve
  // failed, and the caller words it with the medium and the input. The
  // evaluations are in the work record.
  DensitySolve solveDensity(double p, double T, double start, VLEFluidMixtureCache* cache,
                            DensityPhase phase, bool unchecked = false);
  // acrossLoop: the last attempt when that branch ends short of the target
  // pressure, on to the first crossing of p across the equation's loop.
  bool extendDensityBracket(HelmholtzFlashRecord* w, bool upward, bool fineSteps, double dLimit,
                            double* dMin, double* fMin, double* dMax, double* fMax,
                            bool acrossLoop = false) const;
  // Bisects the bracket a Brent solve ended in when it ran out of steps:
  // true with the converged bracket in *last.
  bool bisectDensity(HelmholtzFlashRecord* w, korvella::numerics::BrentState* last);
  bool polishDensityStart(HelmholtzFlashRecord* w, double* start, double dMin, double dMax, double* fStart,
                          bool finish) const;
  void seedWork(HelmholtzFlashRecord* w, VLEFluidMixtureCache* cache) const;
  void copyWorkToCache(HelmholtzFlashRecord* w, VLEFluidMixtureCache* cache) const;
  void invalidateEosState(VLEFluidMixtureCache* cache) const;
  bool flash2D(bool enthalpy, double p, double y, double* T, double* d,
               VLEFluidMixtureCache* cache);
  int plausibilityFaults(const BroydenUserData* w, double T0, double p, double d1, double d2,
                         VLEFluidMixtureCache* cache) const;
  void finishOnePhase(double q, const char* pair, const char* what, double a, double b,
                      VLEFluidMixtureCache* cache);
  void onePhaseFromFlash(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache);
  void saturationFromTable(bool atTemperature, double value, VLEFluidMixtureCache* cache);
  void refineSaturation(bool atTemperature, double value, Helmholtz::StatePointData& l,
                        Helmholtz::StatePointData& v) const;
  // The equation's own coexisting pair in place of the table's near its
  // critical end; false (the pair unchanged) where the equation has none.
  bool coexistenceNearCriticalEnd(bool atTemperature, double value, Helmholtz::StatePointData& l,
                                  Helmholtz::StatePointData& v) const;
  bool equationPair(double T, double dl, double dv, Helmholtz::StatePointData* side) const;
  // The equation's coexisting densities at T by Newton steps from *dl, *dv,
  // with the pressure: false unless both phases are distinct and stable.
  bool coexistingDensities(double T, double* dl, double* dv, double* p) const;
  // Where the equation's own critical point lies above the table's (ammonia's
  // 0.1 K), its coexisting pairs above the table's critical temperature,
  // found once from the pair at the table's end and followed up in T.
  void findEquationDomeAboveTable();
  // The equation's coexisting densities and pressure at T between the table's
  // critical temperature and the end of its own dome; false elsewhere.
  bool equationDomeAboveTable(double T, double* dl, double* dv, double* p) const;
  void mixTwoPhaseHelmholtz(int pair, double a, double b, VLEFluidMixtureCache* cache);
  void tableSaturation_p(double p, Helmholtz::StatePointData* l,
                         Helmholtz::StatePointData* v, VLEFluidMixtureCache* cache) const;
  void tableSaturation_T(double T, Helmholtz::StatePointData* l,
                         Helmholtz::StatePointData* v, VLEFluidMixtureCache* cache) const;

  std::unique_ptr<Helmholtz::HelmholtzEquationOfStateVLE> eos;
  std::unique_ptr<Helmholtz::BaseTransportProperties> transport;
  std::unique_ptr<Helmholtz::HelmholtzSplineInterpolationForSaturationProperties> satTable;
  std::unique_ptr<CBrent<HelmholtzModel>> brent_pT;
  std::unique_ptr<CBrent<HelmholtzModel>> brent_pd;
  std::unique_ptr<CBroyden<HelmholtzModel, 2>> broyden_ps;
  std::unique_ptr<CBroyden<HelmholtzModel, 2>> broyden_ph;
  Korvella_CNewton newton_pd{};
  double triplePoint_[2] = {-1, -1};  // T, p
  double temperatureFloor_ = 0;
  double temperatureCeiling_ = 0;
  // The density bound of a (p,T) solve and the ceiling its bracket may be
  // moved to.
  double densityBound_ = 0;
  double densityCeiling_ = 0;
  // Rows (T, liquid and vapour density) of the equation's coexistence above
  // the table's critical temperature, rising in T; empty where it has none.
  // Beyond domeEnd_ it was not found; above domeStart_ the table's
  // saturation is the equation's pair.
  std::vector<std::array<double, 3>> domeAboveTable_;
  double domeStart_ = 0;
  double domeEnd_ = 0;
};

}  // namespace Korvella

extern "C" {
// Builds the Helmholtz fluid-name catalogue (data-folder user files first,
// then the database names).
KORVELLA_API void InitializeHelmholtzFluidNames();
}
