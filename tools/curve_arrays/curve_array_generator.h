// Fits the curve tables of the curve-array refrigerants to the library's own
// VLE models and writes them as C++ source. Shared by the generator program
// and the test that regenerates a fluid, so both fit with the same code.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vlefluid/interpolation/rt_curve_array_tables.h"

struct _CallbackFunctions;

namespace curvearrays {

// How the subcritical isobars are laid out (see pressureTable).
struct SubcriticalRule {
  double floor;     // Pa: below it the isobars thin out
  double crowding;  // weight of the crowding towards p_c
  double lastGap;   // distance of the last subcritical isobar below p_c, relative
};

struct PressureSteps {
  double step;
  int count;
};

// A bound the curve form cannot meet for one fluid and zone.
struct LooserBound {
  int quantity, zone;
  double bound;
};

// What decides one fluid's tables.
struct FluidSpec {
  const char* table;   // table-set name in the generated identifiers (R744, R134a, ...)
  const char* source;  // the library medium the tables are fitted to
  const char* fileStem;  // generated/curve_array_<fileStem>.cpp
  RTGeneralData general;
  bool ownL2;          // separate L2 tables (R744, R718)
  int nuRows;          // 6, or 10 with four zero rows
  bool capitalKappa;   // compressibility tables named <table>Kappa..Data
  double firstPressure;          // > 0: entry 0 as given
  double firstBubbleTemperature; // > 0: entry 0 is the bubble pressure at this temperature
  double criticalPressure;       // > 0: entry criticalIndex as given, else the source's
  SubcriticalRule subcritical;
  double stepBase;               // supercritical steps count from here (0: from p_c)
  std::vector<PressureSteps> steps;  // supercritical entries
  std::vector<LooserBound> looser;
};

const std::vector<FluidSpec>& fluidSpecs();
const FluidSpec* findFluidSpec(const char* table);

// The largest misses the generator accepts, per quantity: T in K, s in
// J/(kg K), the others relative.
struct Tolerances {
  double T = 0.05;
  double v = 3e-3;
  double s = 0.3;
  double kappa = 3e-3;  // of 1/kappa
  double nu = 1e-2;     // of 1/nu
  double lambda = 1e-2; // of 1/lambda
};

// Points one fitted curve was fitted to: abscissa (h for the curves, x for
// the transport polynomials) and target value.
struct SampleSet {
  std::vector<double> a, y;
};

struct FluidTables {
  const FluidSpec* spec = nullptr;
  std::vector<double> pressure;
  std::vector<double> sat;
  // fit[q * 4 + zone]; empty for a fluid's missing L2 tables
  std::array<std::vector<double>, RT_QUANTITIES * RT_ZONES> fit;
  // samples[q * 4 + zone][isobar]
  std::array<std::vector<SampleSet>, RT_QUANTITIES * RT_ZONES> samples;
  std::string sourceModels;  // what the tables were fitted to, for the file comment
  std::vector<std::string> notes;  // what the generation had to make up
  // Largest miss of each saturation row, interpolated as the core does,
  // against the source between the columns: below 0.95 p_c, and above.
  std::array<double, RT_SAT_ROWS> satWorst{}, satWorstNearCritical{};
  // Largest miss of the core's one-phase states halfway between isobars (in
  // ln p) against the source: T (K), d, s (J/(kg K)), kappa, cp, eta, lambda
  // (relative); outside 0.95 to 1.2 p_c, and inside. Where they occur.
  std::array<double, 7> midWorst{}, midWorstNearCritical{};
  std::array<double, 7> midWorstP{}, midWorstH{};
  std::array<double, 2> tangentWorst{};  // eta, lambda below the second liquid switch
  int criticalIndex() const { return spec->general.criticalIndex; }
  int isobars() const { return spec->general.numberOfIsobars; }
  int rows(int q) const;
};

// Worst miss of one table, over the isobars the bounds apply to and over the
// near-critical ones (0.95 to 1.2 p_c) that are only reported.
struct TableReport {
  int quantity = 0, zone = 0;
  double worst = 0, worstPressure = 0, worstAt = 0;
  double worstNearCritical = 0;
  double bound = 0;
  int failures = 0;
};

struct FluidReport {
  std::vector<TableReport> tables;
  std::vector<std::string> notes;
  bool ok = true;
};

// Samples the source and fits every table (or only the isobars listed; the
// pressure and saturation tables are always complete). Returns false (with
// the reason in why) when the source cannot be opened or sampled.
bool generateFluid(const FluidSpec& spec, _CallbackFunctions* context, FluidTables& tables,
                   std::string* why, const std::vector<int>& isobars = {});
// Checks every fitted curve against its samples with the core's evaluators.
FluidReport checkFluid(const FluidTables& tables, const Tolerances& tolerances);
void writeFluidSource(const FluidTables& tables, FILE* out);

// The value of table (q, zone) of isobar k at the abscissa of a sample,
// through the core's evaluators.
double evaluateFit(const FluidTables& tables, int q, int zone, int k, double a);
// The same for the committed tables of a fluid.
double evaluateCommitted(const RTCurveArrayTables& tables, int q, int zone, int k, double a);

// Thermal conductivity of CO2 by the 2016 correlation (TC1 and TK3 blocks read
// with the library's coefficient-file reader and evaluated with its transport
// code) on the library's CO2 equation of state and 1998 viscosity.
class Co2Conductivity {
 public:
  explicit Co2Conductivity(_CallbackFunctions* context);
  ~Co2Conductivity();
  bool ready() const;
  // lambda at (d, T) with the state's cp, cv, beta and kappa; -1 when unavailable
  double lambda(double d, double T, double cp, double cv, double beta, double kappa) const;
  // the same from (d, T) alone, the state computed with the equation of state
  double lambda(double d, double T) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace curvearrays
