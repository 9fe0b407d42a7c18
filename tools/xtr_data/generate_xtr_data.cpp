// Generates the XTR data set: samples the reference equations of state and
// transport correlations of twelve media with the library's own code (and
// the NASA Glenn and PPDS data where the library has none), fits the data
// set's correlation forms and writes them as C++ source with a report.
//
//   generate_xtr_data --data DIR --scratch DIR <xtr_data.cpp> <xtr_report.md>
//
// DIR: the public data (nasa/, vdi/, fluids/). The scratch folder holds the
// coefficient files of carbon monoxide, sulfur dioxide and dry air converted
// by tools/generate_helmholtz_fluids.py --out (tools/generate_xtr_data.sh).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/istreamwrapper.h>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "gas/nasa_data.h"
#include "numerics/correlations.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/saturation_table_state_point.h"
#include "vlefluid/helmholtz/transport.h"
#include "xtr_fits.h"
#include "xtr_sources.h"

using namespace Korvella::Helmholtz;

namespace {

enum class Source { Library, Nasa, Ppds, VdiTable, None };

struct Medium {
  const char* key;
  const char* identifier;
  const char* display;
  const char* formula;  // the NASA species
  const char* equation;  // database name, or the scratch file's name
  bool scratch;
  const char* cas;
  Source gasEta, gasLambda, liquidEta, liquidLambda;
};

const Medium kMedia[] = {
    {"NITROGEN", "Nitrogen", "Nitrogen", "N2", "NITROGEN", false, "7727-37-9", Source::Library, Source::Library,
     Source::Library, Source::Library},
    {"OXYGEN", "Oxygen", "Oxygen", "O2", "OXYGEN", false, "7782-44-7", Source::Library, Source::Library,
     Source::Library, Source::Library},
    {"ARGON", "Argon", "Argon", "AR", "ARGON", false, "7440-37-1", Source::Library, Source::Library, Source::Library,
     Source::Library},
    {"CARBON_MONOXIDE", "Carbon_Monoxide", "Carbon monoxide", "CO", "CARBONMONOXIDE", true, "630-08-0", Source::Nasa,
     Source::Nasa, Source::Ppds, Source::Ppds},
    {"CARBON_DIOXIDE", "Carbon_Dioxide", "Carbon dioxide", "CO2", "CO2", false, "124-38-9", Source::Library,
     Source::Nasa, Source::Library, Source::Ppds},
    {"NITROUS_OXIDE", "Nitrous_Oxide", "Nitrous oxide", "N2O", "NITROUSOXIDE", false, "10024-97-2", Source::Nasa,
     Source::Nasa, Source::Ppds, Source::None},
    {"SULFUR_DIOXIDE", "Sulfur_Dioxide", "Sulfur dioxide", "SO2", "SULFURDIOXIDE", true, "7446-09-5", Source::Nasa,
     Source::Nasa, Source::Ppds, Source::Ppds},
    {"WATER", "Water", "Water", "H2O", "WATER", false, "7732-18-5", Source::Library, Source::Library,
     Source::Library, Source::Library},
    {"AMMONIA", "Ammonia", "Ammonia", "NH3", "AMMONIA", false, "7664-41-7", Source::Library, Source::Nasa,
     Source::Library, Source::Library},
    {"DRYAIR", "DryAir", "Dry air", "AIR", "AIR", true, "132259-10-0", Source::Library, Source::Library,
     Source::Library, Source::Library},
    {"HYDROGEN", "Hydrogen", "Hydrogen", "H2", "HYDROGEN", false, "1333-74-0", Source::Nasa, Source::Nasa,
     Source::VdiTable, Source::Library},
    {"METHANE", "Methane", "Methane", "CH4", "METHANE", false, "74-82-8", Source::Nasa, Source::Nasa, Source::Ppds,
     Source::Ppds},
};
constexpr int kMedia_count = sizeof kMedia / sizeof kMedia[0];
constexpr int kWater = 7;
constexpr int kAir = 9;
constexpr int kHydrogen = 10;
constexpr int kMethane = 11;
constexpr int kAmmonia = 8;
constexpr double kTmaxGas = 3000.0;
constexpr double kR = 8.314459848;

// Mass fractions of dry air in its description, with their NASA species.
const std::pair<const char*, double> kAirMass[] = {{"N2", 0.75518}, {"O2", 0.23135}, {"AR", 0.01288}, {"CO2", 0.00058}};
const char* const kAirDescription =
    "Nitrogen 75.518%m, oxygen 23.135%m, argon 1.288%m, carbon dioxide 0.058%m; the pseudo-pure reference equation "
    "of state of dry air (Lemmon-JPCRD-2000)";

struct Block {
  double Tmin = 0, Tmax = 0, TminData = 0, TmaxData = 0;
  double c[8] = {};
  double deviation = 0;  // largest relative deviation from the data
  std::string source;
};

struct Record {
  const Medium* m;
  std::string description;
  double omega = 0, Tc = 0, pc = 0, Ttriple = 0, ptriple = 0, M = 0, hF = 0;
  double dhv273 = 0, dhv298 = 0, pv273 = 0, pv298 = 0;
  Block blocks[7];
  int nPol = 0, nExp = 0;
  double Tred = 1, cp0red = 0, n[10] = {}, a[10] = {};
  double refpropDeviation = 0;
  std::string refpropNote;
};

int printMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(stderr, format, args);
  va_end(args);
  return n;
}

struct Options {
  std::string data, scratch, source, report;
};

// ---- the forms -------------------------------------------------------------------------------
double x6(const double* c, double y) { return c[0] + y * (c[1] + y * (c[2] + y * c[3])) + c[4] / (y + c[5]); }
double e6Slope(const double* c, double y) {
  double v = 0;
  for (int k = 5; k >= 1; --k) v = v * y + k * c[k];
  return v;
}

// ---- fits -----------------------------------------------------------------------------------
// P8 in y, near-minimax in relative error.
void fitP8(Block& b, const std::vector<double>& T, const std::vector<double>& v, double Tc) {
  std::vector<xtr::Row> rows;
  std::vector<double> w;
  for (size_t i = 0; i < T.size(); ++i) {
    xtr::Row r(8);
    double p = 1;
    for (int k = 0; k < 8; ++k, p *= T[i] / Tc) r[k] = p;
    rows.push_back(r);
    w.push_back(1.0 / v[i]);
  }
  const xtr::MinimaxFit f = xtr::minimax(rows, v, w);
  for (int k = 0; k < 8; ++k) b.c[k] = f.c[k];
  b.deviation = f.error;
}

// The rational form X6: linear for a fixed pole c5, which is searched on
// both sides of the validity range [yLo, yHi] (no pole inside it), as a
// distance from the range. accept tests a candidate over that range.
bool fitX6(Block& b, const std::vector<double>& T, const std::vector<double>& v, double Tc, double yLo, double yHi,
           bool poleAboveOnly, const std::function<bool(const double*)>& accept) {
  auto fitAt = [&](double c5, double* c) {
    std::vector<xtr::Row> rows;
    std::vector<double> w;
    for (size_t i = 0; i < T.size(); ++i) {
      const double y = T[i] / Tc;
      rows.push_back({1.0, y, y * y, y * y * y, 1.0 / (y + c5)});
      w.push_back(1.0 / std::fabs(v[i]));
    }
    const xtr::MinimaxFit f = xtr::minimax(rows, v, w, 25);
    for (int k = 0; k < 5; ++k) c[k] = f.c[k];
    c[5] = c5;
    return accept(c) ? f.error : std::numeric_limits<double>::infinity();
  };
  double best = std::numeric_limits<double>::infinity();
  double bestC[6] = {};
  for (int side = 0; side < (poleAboveOnly ? 1 : 2); ++side) {
    auto pole = [&](double distance) { return side == 0 ? -yHi - distance : -yLo + distance; };
    double scanBest = std::numeric_limits<double>::infinity(), scanAt = 0;
    for (int k = 0; k <= 80; ++k) {
      const double distance = 1e-3 * std::pow(1e5, k / 80.0);
      double c[6];
      const double e = fitAt(pole(distance), c);
      if (e < scanBest) {
        scanBest = e;
        scanAt = distance;
      }
    }
    if (!std::isfinite(scanBest)) continue;
    const auto refined = xtr::goldenSection(
        [&](double logDistance) {
          double c[6];
          return std::min(fitAt(pole(std::exp(logDistance)), c), 1e30);
        },
        std::log(scanAt) - 0.2, std::log(scanAt) + 0.2, 1e-6);
    const double distance = refined.second < scanBest ? std::exp(refined.first) : scanAt;
    double c[6];
    const double e = fitAt(pole(distance), c);
    if (e < best) {
      best = e;
      std::copy(c, c + 6, bestC);
    }
  }
  if (!std::isfinite(best)) return false;
  std::copy(bestC, bestC + 6, b.c);
  b.deviation = best;
  return true;
}

// The liquid term of E6: ln(liquid - gas) as a polynomial of degree <= 5 in
// y, fitted for the relative error of the sum; the highest degree whose term
// falls beyond the data up to yHi wins.
bool fitE6(Block& b, const std::vector<double>& T, const std::vector<double>& liquid, const std::vector<double>& gas,
           double Tc, double yDataHi, double yHi) {
  double best = std::numeric_limits<double>::infinity();
  // A few table points (hydrogen's viscosity) carry a few coefficients only.
  const int maxDegree = std::min(5, static_cast<int>(T.size()) / 2 - 1);
  for (int degree = maxDegree; degree >= 1; --degree) {
    std::vector<xtr::Row> rows;
    std::vector<double> y, w;
    bool positive = true;
    for (size_t i = 0; i < T.size(); ++i) {
      const double excess = liquid[i] - gas[i];
      if (!(excess > 0)) positive = false;
      xtr::Row r(degree + 1);
      double p = 1;
      for (int k = 0; k <= degree; ++k, p *= T[i] / Tc) r[k] = p;
      rows.push_back(r);
      y.push_back(std::log(std::max(excess, 1e-300)));
      w.push_back(excess / liquid[i]);
    }
    if (!positive) return false;
    const xtr::MinimaxFit f = xtr::minimax(rows, y, w);
    double c[8] = {};
    for (int k = 0; k <= degree; ++k) c[k] = f.c[k];
    bool fades = true;
    for (double yy : xtr::grid(yDataHi, yHi, 400))
      if (e6Slope(c, yy) >= 0) fades = false;
    if (fades && f.error < best) {
      best = f.error;
      std::copy(c, c + 8, b.c);
    }
  }
  if (!std::isfinite(best)) return false;
  b.deviation = std::expm1(best);
  return true;
}

// ---- the medium -----------------------------------------------------------------------------
class Generator {
 public:
  Generator(const Options& o, CallbackFunctions* context) : o_(o), context_(context) {}

  Record build(int index) {
    const Medium& m = kMedia[index];
    Record r;
    r.m = &m;
    const std::string name = m.scratch ? "FILENAME=" + o_.scratch + "/VLEFluid_" + m.equation + ".json" : m.equation;
    HelmholtzEquationOfStateVLE eos(name.c_str(), "", false, 100, context_);
    if (!eos.isInitialized()) throw std::runtime_error(std::string(m.key) + ": equation not loaded");
    std::unique_ptr<BaseTransportProperties> transport;
    if (index == kWater)
      transport = std::make_unique<TransportPropertiesWater>(eos);
    else
      transport = std::make_unique<TransportPropertiesCData>(eos, context_);
    const HelmholtzCoefficients& c = eos.coefficients;
    lastLiquid_ = lastVapour_ = -1;
    scalars(index, r, eos, c);
    gasHeatCapacity(index, r);
    gasTransport(index, r, eos, *transport);
    liquid(index, r, eos, *transport);
    if (index != kMethane) idealPart(index, r, eos);
    return r;
  }

 private:
  // Saturated liquid and vapour at T, from the ancillaries' densities, else
  // from the last solved pair, else from a first guess.
  bool saturation(HelmholtzEquationOfStateVLE& eos, double T, StatePointData* bubble, StatePointData* dew,
                  CallbackFunctions* context) {
    // Without density ancillaries (dry air) a dense liquid and the ideal gas
    // on the dew line are the first guesses.
    const double denseLiquid = 2.8 * eos.coefficients.CriticalDensityCalc_SI;
    const double idealVapour = eos.VaporPressure(T) / (eos.coefficients.specificGasConstant * T);
    const double starts[][2] = {{0.0, 0.0}, {lastLiquid_, lastVapour_}, {denseLiquid, idealVapour}};
    for (const auto& start : starts) {
      if (start[0] < 0) continue;
      setStatePointToUnset(*bubble);
      setStatePointToUnset(*dew);
      bubble->d = start[0];
      dew->d = start[1];
      if (eos.CalculateSaturationProperties(T, bubble, dew, context) == 1) {
        lastLiquid_ = bubble->d;
        lastVapour_ = dew->d;
        return true;
      }
    }
    return false;
  }

  void scalars(int index, Record& r, HelmholtzEquationOfStateVLE& eos, const HelmholtzCoefficients& c) {
    const EOSCoefficients& e = *c.selectedEquationOfState;
    r.description = index == kAir ? kAirDescription
                                  : std::string("Reference equation of state (") + e.RealPart.LiteratureReference + ")";
    r.omega = c.AcentricFactor;
    r.M = c.MolarMass_SI;
    if (index == kWater) {
      r.Tc = 647.096;
      r.pc = 22.064e6;
      r.Ttriple = 273.16;
      r.ptriple = 611.654771;
      r.M = 0.018015268;
    } else {
      r.Tc = c.CriticalTemperatureCalc_SI;
      r.pc = c.CriticalPressureCalc_SI;
      r.Ttriple = c.TripleTemperature;
      StatePointData bubble, dew;
      // Dry air's lines (pseudo-pure) are not solved down to its triple
      // point; its dew line there is the published ancillary.
      if (saturation(eos, r.Ttriple, &bubble, &dew, context_))
        r.ptriple = dew.p;
      else if (index == kAir)
        r.ptriple = eos.VaporPressure(r.Ttriple);
      else
        throw std::runtime_error(std::string(r.m->key) + ": no saturation at the triple point");
    }
    const char* elements[] = {"N2", "O2", "AR", "H2", "AIR"};
    bool element = false;
    for (const char* el : elements) element = element || std::strcmp(el, r.m->formula) == 0;
    const int species = NASA_mediumID(r.m->formula);
    r.hF = element ? 0.0 : NASA_heatOfFormation(species) / r.M;
    if (index == kWater) {
      r.dhv273 = 2500938.432;
      r.dhv298 = 2441676.175;
      r.pv273 = 611.2101882;
      r.pv298 = 3169.929283;
      return;
    }
    for (double T : {273.15, 298.15}) {
      if (T < r.Ttriple || T >= r.Tc) continue;
      StatePointData bubble, dew;
      if (!saturation(eos, T, &bubble, &dew, context_))
        throw std::runtime_error(std::string(r.m->key) + ": saturation failed");
      (T < 280 ? r.dhv273 : r.dhv298) = dew.h - bubble.h;
      (T < 280 ? r.pv273 : r.pv298) = bubble.p;
    }
  }

  // NASA Glenn cp of the medium (dry air: the mass mixture), J/(kg K).
  double nasaCp(int index, double T, const Record& r) const {
    if (index != kAir) return NASA_isobaricMolarHeatCapacity(NASA_mediumID(r.m->formula), T) / r.M;
    double cp = 0;
    for (const auto& [species, w] : kAirMass) cp += w * NASA_isobaricSpecificHeatCapacity(NASA_mediumID(species), T);
    return cp;
  }

  void gasHeatCapacity(int index, Record& r) {
    Block& b = r.blocks[0];
    b.Tmin = b.TminData = 200.0;
    b.Tmax = b.TmaxData = kTmaxGas;
    std::vector<double> T = xtr::grid(200.0, kTmaxGas, 561), v;
    for (double t : T) v.push_back(nasaCp(index, t, r));
    fitP8(b, T, v, r.Tc);
    b.source = index == kAir ? "NASA Glenn, mass mixture of N2, O2, Ar, CO2" : "NASA Glenn";
  }

  // Dilute gas: the library's transport at a vanishing density.
  void dilute(HelmholtzEquationOfStateVLE& eos, const BaseTransportProperties& t, double T, double* eta,
              double* lambda) const {
    const double d = 1e-10 * eos.coefficients.CriticalDensityCalc_SI;
    double cp = 0, beta = 0, kappa = 0, cv = 0, cp0 = 0;
    eos.getState(d, T, nullptr, nullptr, nullptr, &cp, &beta, &kappa, nullptr, nullptr, nullptr, &cv, &cp0, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr);
    t.TransportProperties(d, T, cp, beta, kappa, cv, cp0, eta, lambda);
  }

  void gasTransport(int index, Record& r, HelmholtzEquationOfStateVLE& eos, const BaseTransportProperties& t) {
    const xtr::NasaTransport nasa = xtr::readNasaTransport(o_.data + "/nasa/trans.inp",
                                                           index == kAir ? std::string("Air") : nasaTransportName(r.m->formula));
    for (int which : {1, 2}) {
      Block& b = r.blocks[which];
      const Source source = which == 2 ? r.m->gasEta : r.m->gasLambda;
      double lo = r.Ttriple;
      if (source == Source::Nasa) {
        if (!nasa.found) throw std::runtime_error(std::string(r.m->key) + ": no NASA transport entry");
        lo = (which == 2 ? nasa.viscosity : nasa.conductivity)[0][0];
      }
      // The library's correlation up to the upper limit of its range, the
      // NASA fit beyond it where the species has one.
      double libraryMax = kTmaxGas;
      if (source == Source::Library && nasa.found) libraryMax = correlationLimit(index, eos, which == 2);
      auto nasaValue = [&](double temperature) {
        return which == 2 ? xtr::nasaViscosity(nasa, temperature) : xtr::nasaConductivity(nasa, temperature);
      };
      // Beyond the library's range the NASA curve, scaled to meet it there.
      double scale = 1.0;
      if (source == Source::Library && libraryMax < kTmaxGas) {
        double eta = 0, lambda = 0;
        dilute(eos, t, libraryMax, &eta, &lambda);
        scale = (which == 2 ? eta : lambda) / nasaValue(libraryMax);
      }
      std::vector<double> T = xtr::grid(lo, kTmaxGas, 400), v;
      for (double temperature : T) {
        if (source == Source::Nasa || temperature > libraryMax) {
          v.push_back(scale * nasaValue(temperature));
        } else {
          double eta = 0, lambda = 0;
          dilute(eos, t, temperature, &eta, &lambda);
          v.push_back(which == 2 ? eta : lambda);
        }
      }
      // A correlation taken beyond its range may turn over (ammonia's dilute
      // conductivity falls above about 1000 K): the data end where they stop rising.
      for (size_t i = 1; i < v.size(); ++i)
        if (!(v[i] > v[i - 1])) {
          T.resize(i);
          v.resize(i);
          break;
        }
      b.Tmin = 0.1 * r.Tc;
      b.Tmax = kTmaxGas;
      b.TminData = lo;
      b.TmaxData = T.back();
      char label[128];
      std::snprintf(label, sizeof label, "library dilute-gas transport to %.6g K, NASA Glenn beyond (x %.4f)",
                    libraryMax, scale);
      b.source = source == Source::Nasa        ? "NASA Glenn transport"
                 : libraryMax < kTmaxGas ? label
                                         : "library dilute-gas transport";
      const double yLo = b.Tmin / r.Tc, yHi = b.Tmax / r.Tc;
      // Rising everywhere from 0.1 Tc on: the slope is tested on a grid fine
      // enough (about 0.1 K) to catch a dip right at the lower limit.
      auto accept = [&](const double* c) {
        for (double y : xtr::grid(yLo, yHi, 30000)) {
          const double slope = c[1] + y * (2.0 * c[2] + y * 3.0 * c[3]) - c[4] / ((y + c[5]) * (y + c[5]));
          if (!(x6(c, y) > 0) || !(slope > 0)) return false;
        }
        return true;
      };
      if (!fitX6(b, T, v, r.Tc, yLo, yHi, false, accept))
        throw std::runtime_error(std::string(r.m->key) + ": no gas transport fit");
    }
  }

  // The upper end of the range of the library's viscosity or conductivity
  // correlation (water's: the IAPWS releases' 1173.15 K).
  static double correlationLimit(int index, const HelmholtzEquationOfStateVLE& eos, bool viscosity) {
    if (index == kWater) return 1173.15;
    const TransportCoefficientsSet* set = eos.coefficients.TransportProperties;
    double limit = 0;
    if (set && viscosity && set->Viscosity) limit = set->Viscosity->TemperatureMax;
    if (set && !viscosity && set->ThermalConductivity) limit = set->ThermalConductivity->TemperatureMax;
    return limit > 0 ? limit : kTmaxGas;
  }

  static std::string nasaTransportName(const std::string& formula) {
    if (formula == "AR") return "Ar";
    return formula;
  }

  // Saturated liquid values over the data range.
  struct LiquidData {
    std::vector<double> T, rho, cp, eta, lambda;
  };

  void liquid(int index, Record& r, HelmholtzEquationOfStateVLE& eos, const BaseTransportProperties& t) {
    double lo = r.Ttriple, hi = 0.9 * r.Tc;
    if (index == kWater) {
      lo = 274.1160579;
      hi = 577.458494;
    }
    LiquidData data;
    for (double T : xtr::grid(lo, hi, 200)) {
      StatePointData bubble, dew;
      if (!saturation(eos, T, &bubble, &dew, context_)) continue;
      double cp = 0, beta = 0, kappa = 0, cv = 0, cp0 = 0;
      eos.getState(bubble.d, T, nullptr, nullptr, nullptr, &cp, &beta, &kappa, nullptr, nullptr, nullptr, &cv, &cp0,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      double eta = 0, lambda = 0;
      t.TransportProperties(bubble.d, T, cp, beta, kappa, cv, cp0, &eta, &lambda);
      // Hydrogen's conductivity without its critical term, which needs a viscosity.
      if (index == kHydrogen)
        lambda = t.TCX1_diluteGasContribution(bubble.d, T, cp0) + t.TCX1_backgroundContribution(bubble.d, T, kappa, beta);
      data.T.push_back(T);
      data.rho.push_back(bubble.d);
      data.cp.push_back(cp);
      data.eta.push_back(eta);
      data.lambda.push_back(lambda);
    }
    if (data.T.size() < 150)
      throw std::runtime_error(std::string(r.m->key) + ": saturated liquid at " + std::to_string(data.T.size()) +
                               " of 200 points");
    const double validHi = index == kMethane ? 185.0 : r.Tc;
    for (int which : {3, 4}) {
      Block& b = r.blocks[which];
      b.Tmin = 0.1 * r.Tc;
      b.Tmax = validHi;
      b.TminData = data.T.front();
      b.TmaxData = data.T.back();
      b.source = "saturated liquid of the equation of state";
      const double yLo = b.Tmin / r.Tc, yHi = b.Tmax / r.Tc;
      auto positive = [&](const double* c) {
        for (double y : xtr::grid(yLo, yHi, 400))
          if (!(x6(c, y) > 0)) return false;
        return true;
      };
      // The heat capacity keeps its pole above the range: its entropy integral needs y + c5 < 0.
      if (!fitX6(b, data.T, which == 3 ? data.rho : data.cp, r.Tc, yLo, yHi, which == 4, positive))
        throw std::runtime_error(std::string(r.m->key) + ": no liquid fit");
    }
    for (int which : {5, 6}) {
      Block& b = r.blocks[which];
      const bool isEta = which == 6;
      const Source source = isEta ? r.m->liquidEta : r.m->liquidLambda;
      std::vector<double> T, values;
      if (source == Source::Library) {
        T = data.T;
        values = isEta ? data.eta : data.lambda;
        b.source = "library transport of the saturated liquid";
      } else if (source == Source::Ppds) {
        xtr::TableRow row;
        const std::string file = o_.data + "/vdi/chemicals/VDI PPDS " +
                                 (isEta ? "Dynamic viscosity of saturated liquids polynomials.tsv"
                                        : "Thermal conductivity of saturated liquids.tsv");
        if (!xtr::readTableRow(file, r.m->cas, &row)) throw std::runtime_error(std::string(r.m->key) + ": no PPDS row");
        for (double temperature : data.T) {
          T.push_back(temperature);
          values.push_back(isEta ? xtr::ppdsLiquidViscosity(row, temperature) : xtr::ppdsPolynomial(row, temperature));
        }
        b.source = "PPDS table of the VDI Heat Atlas";
      } else if (source == Source::VdiTable) {
        for (const auto& [temperature, value] :
             xtr::readSaturationTable(o_.data + "/vdi/chemicals/VDI Saturation Compounds Data.json", r.m->cas,
                                      isEta ? "Mu (l)" : "K (l)")) {
          if (temperature < lo || temperature > hi) continue;
          T.push_back(temperature);
          values.push_back(value);
        }
        b.source = "VDI Heat Atlas saturation table";
      } else {
        b.source = "no public data";
        continue;  // T_min = T_max = 0: no data
      }
      std::vector<double> gas;
      const Block& g = r.blocks[isEta ? 2 : 1];
      for (double temperature : T) gas.push_back(x6(g.c, temperature / r.Tc));
      b.Tmin = 0.1 * r.Tc;
      b.Tmax = kTmaxGas;
      b.TminData = T.front();
      b.TmaxData = T.back();
      if (!fitE6(b, T, values, gas, r.Tc, b.TmaxData / r.Tc, b.Tmax / r.Tc))
        throw std::runtime_error(std::string(r.m->key) + ": no liquid transport fit");
    }
  }

  // The equation's ideal part in the data set's form; dry air's generalized
  // Planck-Einstein term has no such form and is fitted with two more terms.
  void idealPart(int index, Record& r, HelmholtzEquationOfStateVLE& eos) {
    const IdealPartCoefficients& ip = eos.coefficients.selectedEquationOfState->IdealPart;
    if (ip.BaseModel != IDEAL_CPP) throw std::runtime_error(std::string(r.m->key) + ": ideal part not in cp0 form");
    const double Tcpp = ip.CPP_ReducingParameterForTemperature;
    r.cp0red = ip.CPP_ReducingParameterForCP0;
    r.Tred = index == kAmmonia ? Tcpp : 1.0;
    int k = 2;
    for (int i = 0; i < std::max(ip.NPOLY, 0); ++i, ++k) {
      r.n[r.nPol] = ip.n[k];
      r.a[r.nPol] = ip.a[k] * std::pow(r.Tred / Tcpp, ip.n[k]);
      ++r.nPol;
    }
    k += std::max(ip.NLOG, 0) + std::max(ip.NTAU, 0);
    for (int i = 0; i < std::max(ip.NEXP, 0); ++i, ++k) {
      r.n[r.nPol + r.nExp] = ip.n[k] / r.Tred;
      r.a[r.nPol + r.nExp] = ip.a[k];
      ++r.nExp;
    }
    const double Rs = r.cp0red / r.M;  // J/(kg K) per unit of the sum
    auto form = [&](double T) {
      const double tau = T / r.Tred;
      double s = 0;
      for (int i = 0; i < r.nPol; ++i) s += r.a[i] * std::pow(tau, r.n[i]);
      for (int j = r.nPol; j < r.nPol + r.nExp; ++j) {
        const double u = r.n[j] / tau;
        const double e = std::exp(-u);
        s += r.a[j] * u * u * e / ((1 - e) * (1 - e));
      }
      return Rs * s;
    };
    auto equation = [&](double T) {
      double cp0R = 0;
      eos.getState(1e-10, T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &cp0R, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      return cp0R * eos.coefficients.specificGasConstant;
    };
    std::vector<double> T = xtr::grid(std::max(r.Ttriple, 50.0), kTmaxGas, 300);
    if (index != kAir) {
      for (double t : T) r.refpropDeviation = std::max(r.refpropDeviation, std::fabs(form(t) / equation(t) - 1));
      r.refpropNote = "the equation's ideal part";
      return;
    }
    // Dry air: the generalized term from the public file, n ln(c + d exp(t tau)).
    std::ifstream in(o_.data + "/fluids/Air.json");
    rapidjson::IStreamWrapper stream(in);
    rapidjson::Document doc;
    doc.ParseStream(stream);
    double gn = 0, gt = 0, gc = 0, gd = 0, Tr = 0;
    for (const auto& term : doc["EOS"][0]["alpha0"].GetArray())
      if (std::strcmp(term["type"].GetString(), "IdealGasHelmholtzPlanckEinsteinGeneralized") == 0) {
        gn = term["n"][0].GetDouble();
        gt = term["t"][0].GetDouble();
        gc = term["c"][0].GetDouble();
        gd = term["d"][0].GetDouble();
      }
    Tr = doc["EOS"][0]["STATES"]["reducing"]["T"].GetDouble();
    auto full = [&](double t) {
      const double x = gt * Tr / t;
      const double e = gd * std::exp(x);
      return equation(t) + eos.coefficients.specificGasConstant * (-gn * x * x * gc * e / ((gc + e) * (gc + e)));
    };
    // Two more Planck-Einstein terms; their temperatures searched, every
    // coefficient refitted linearly.
    const int base = r.nPol + r.nExp;
    double bestError = std::numeric_limits<double>::infinity();
    std::vector<double> bestCoefficients;
    double best1 = 0, best2 = 0;
    for (double th1 = 2000; th1 <= 30000; th1 *= 1.15)
      for (double th2 = th1 * 1.3; th2 <= 60000; th2 *= 1.15) {
        std::vector<xtr::Row> rows;
        std::vector<double> y, w;
        for (double t : T) {
          xtr::Row row;
          for (int i = 0; i < r.nPol; ++i) row.push_back(Rs * std::pow(t, r.n[i]));
          for (int j = r.nPol; j < base; ++j) row.push_back(Rs * einstein(r.n[j] / t));
          row.push_back(Rs * einstein(th1 / t));
          row.push_back(Rs * einstein(th2 / t));
          rows.push_back(row);
          y.push_back(full(t));
          w.push_back(1.0 / full(t));
        }
        const xtr::MinimaxFit f = xtr::minimax(rows, y, w, 15);
        if (f.error < bestError) {
          bestError = f.error;
          bestCoefficients = f.c;
          best1 = th1;
          best2 = th2;
        }
      }
    for (int i = 0; i < base; ++i) r.a[i] = bestCoefficients[i];
    r.n[base] = best1;
    r.a[base] = bestCoefficients[base];
    r.n[base + 1] = best2;
    r.a[base + 1] = bestCoefficients[base + 1];
    r.nExp += 2;
    r.refpropDeviation = bestError;
    r.refpropNote = "least-squares form of the equation's ideal part (generalized term fitted)";
  }

  static double einstein(double u) {
    const double e = std::exp(-u);
    return u * u * e / ((1 - e) * (1 - e));
  }

  const Options& o_;
  CallbackFunctions* context_;
  double lastLiquid_ = -1, lastVapour_ = -1;
};

// ---- output -----------------------------------------------------------------------------------
std::string num(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void writeSource(const std::string& path, const std::vector<Record>& records) {
  std::ostringstream s;
  s << "// Generated by tools/generate_xtr_data.sh (tools/xtr_data) from the library's reference\n"
       "// equations and transport, the NASA Glenn data and the PPDS tables; see xtr_report.md.\n"
       "// Do not edit.\n// clang-format off\n#include \"gas/xtr_data.h\"\n\n"
       "const XTR_MediumData XTR_mediumData[XTR_NUMBER_OF_MEDIUMS] = {\n";
  for (const Record& r : records) {
    s << "    {" << quoted(r.m->key) << ", " << quoted(r.m->identifier) << ", " << quoted(r.m->display) << ",\n     "
      << quoted(r.description) << ",\n     " << quoted(r.m->formula) << ", " << num(r.omega) << ", " << num(r.Tc)
      << ", " << num(r.pc) << ", " << num(r.Ttriple) << ", " << num(r.ptriple) << ", " << num(r.M) << ", "
      << num(r.hF) << ",\n     " << num(r.dhv273) << ", " << num(r.dhv298) << ", " << num(r.pv273) << ", "
      << num(r.pv298) << ",\n     {";
    for (const Block& b : r.blocks) {
      s << "\n      {" << num(b.Tmin) << ", " << num(b.Tmax) << ", " << num(b.TminData) << ", " << num(b.TmaxData)
        << ", {";
      for (int k = 0; k < 8; ++k) s << (k ? ", " : "") << num(b.c[k]);
      s << "}, {" << num(b.deviation) << ", 0, 0, 0}},";
    }
    s << "}},\n";
  }
  s << "};\n\n";
  auto intArray = [&](const char* name, auto field) {
    s << "const int " << name << "[XTR_NUMBER_OF_REFPROP_MEDIUMS] = {";
    for (int i = 0; i < 11; ++i) s << (i ? ", " : "") << field(records[i]);
    s << "};\n";
  };
  auto doubleArray = [&](const char* name, auto field) {
    s << "const double " << name << "[XTR_NUMBER_OF_REFPROP_MEDIUMS] = {";
    for (int i = 0; i < 11; ++i) s << (i ? ", " : "") << num(field(records[i]));
    s << "};\n";
  };
  intArray("XTR_RefpropCPPModel_n_pol", [](const Record& r) { return r.nPol; });
  intArray("XTR_RefpropCPPModel_n_exp", [](const Record& r) { return r.nExp; });
  doubleArray("XTR_RefpropCPPModel_T_red", [](const Record& r) { return r.Tred; });
  doubleArray("XTR_RefpropCPPModel_cp0_red", [](const Record& r) { return r.cp0red; });
  for (const char* which : {"n", "a"}) {
    s << "const double XTR_RefpropCPPModel_" << which << "[XTR_NUMBER_OF_REFPROP_MEDIUMS][10] = {\n";
    for (int i = 0; i < 11; ++i) {
      s << "    {";
      for (int k = 0; k < 10; ++k) s << (k ? ", " : "") << num(which[0] == 'n' ? records[i].n[k] : records[i].a[k]);
      s << "},\n";
    }
    s << "};\n";
  }
  const std::string tmp = path + ".tmp";
  std::ofstream out(tmp);
  out << s.str();
  out.close();
  if (!out || std::rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

void writeReport(const std::string& path, const std::vector<Record>& records) {
  static const char* const kBlocks[] = {"gas cp",      "gas conductivity",     "gas viscosity",   "liquid density",
                                        "liquid cp",   "liquid conductivity", "liquid viscosity"};
  std::ostringstream s;
  s << "# XTR data set: sources and fits\n\nGenerated by tools/generate_xtr_data.sh. Per medium and block: the "
       "source, the range of the data\nthe fit was made on and the range of validity (K), and the largest relative "
       "deviation of the\nstored fit from the data (for the liquid transport blocks: of gas fit plus liquid term).\n\n";
  for (const Record& r : records) {
    char line[512];
    std::snprintf(line, sizeof line, "## %s\n- %s\n- Tc %.6g K, pc %.8g Pa, triple point %.6g K and %.8g Pa, M %.9g kg/mol, h_F %.8g J/kg\n",
                  r.m->key, r.description.c_str(), r.Tc, r.pc, r.Ttriple, r.ptriple, r.M, r.hF);
    s << line;
    std::snprintf(line, sizeof line, "- dh_v %.10g / %.10g J/kg, p %.10g / %.10g Pa at 273.15 / 298.15 K\n",
                  r.dhv273, r.dhv298, r.pv273, r.pv298);
    s << line;
    s << "\n| block | source | data | validity | max deviation |\n|---|---|---|---|---|\n";
    for (int k = 0; k < 7; ++k) {
      const Block& b = r.blocks[k];
      if (b.Tmax <= b.Tmin) {
        s << "| " << kBlocks[k] << " | " << b.source << " | - | - | no data |\n";
        continue;
      }
      std::snprintf(line, sizeof line, "| %s | %s | %.6g-%.6g | %.6g-%.6g | %.3g %% |\n", kBlocks[k], b.source.c_str(),
                    b.TminData, b.TmaxData, b.Tmin, b.Tmax, 100 * b.deviation);
      s << line;
    }
    if (!r.refpropNote.empty()) {
      std::snprintf(line, sizeof line, "\nIdeal-gas form: %s, %d power and %d Planck-Einstein terms, largest deviation of cp %.3g\n",
                    r.refpropNote.c_str(), r.nPol, r.nExp, r.refpropDeviation);
      s << line;
    }
    s << "\n";
  }
  const std::string tmp = path + ".tmp";
  std::ofstream out(tmp);
  out << s.str();
  out.close();
  if (!out || std::rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      o.data = argv[++i];
    } else if (a == "--scratch" && i + 1 < argc) {
      o.scratch = argv[++i];
    } else {
      positional.push_back(a);
    }
  }
  if (o.data.empty() || o.scratch.empty() || positional.size() != 2) {
    std::fprintf(stderr, "usage: %s --data DIR --scratch DIR <xtr_data.cpp> <xtr_report.md>\n", argv[0]);
    return 2;
  }
  o.source = positional[0];
  o.report = positional[1];
  CallbackFunctions* context = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(context, printMessage, printMessage, nullptr, nullptr);
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  try {
    Generator g(o, context);
    std::vector<Record> records;
    for (int i = 0; i < kMedia_count; ++i) {
      records.push_back(g.build(i));
      std::fprintf(stderr, "%s done\n", kMedia[i].key);
    }
    writeSource(o.source, records);
    writeReport(o.report, records);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_xtr_data: %s\n", e.what());
    context->destroy(context);
    return 1;
  }
  context->destroy(context);
  return 0;
}
