// Counts, for the table media of water and R134a, the faults the table tests
// sample only sparsely: (p,T) answers on the wrong side of a table's own
// saturation line, non-finite or failed (p,T) answers over the whole table,
// save/reload round trips that change an answer, the bicubic tables' error
// in the pressure cell that holds the critical pressure, and the surface
// tension above the critical pressure. Public C interface only; the tables
// are built from the library's own equations of state.
//
// Build and run with tools/spline_tables/check_tables.sh.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "korvella/korvella.h"

namespace {

struct Fluid {
  const char* name;   // the equation of state
  const char* range;  // P=..., H=..., NSTEPSAT=...
  const char* linearRange;
  double pMin, pMax, hMin, hMax;
};

const Fluid kFluids[] = {
    {"R134a", "P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200",
     "P=[1e5, 6e6, 60], H=[1.3e5, 4.6e5, 120]", 1e5, 6e6, 1.3e5, 4.6e5},
    {"Water", "P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200",
     "P=[1e4, 3e7, 60], H=[5e4, 3.6e6, 160]", 1e4, 3e7, 5e4, 3.6e6},
};

struct Kind {
  std::string label, name;
};

std::vector<Kind> kindsOf(const Fluid& f) {
  const std::string source = std::string(", MEDIUMNAME=") + f.name + ")";
  std::vector<Kind> kinds = {
      {"spline", std::string("INTERPOLATION.CREATESPLINE(") + f.range + source},
      {"bicubic", std::string("INTERPOLATION.CREATEBICUBICSPLINE(") + f.range + source},
      {"linear", std::string("INTERPOLATION.CREATELINEAR(") + f.linearRange + source},
  };
  if (std::string(f.name) == "R134a")
    kinds.push_back({"LOADSPLINE_C", "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)"});
  return kinds;
}

void* create(const std::string& name) {
  void* o = Korvella_VLEFluid_createExternalObject(name.c_str(), 7, nullptr, 1, "table check");
  if (!o) std::fprintf(stderr, "cannot create %s\n", name.c_str());
  return o;
}

struct Saturation {
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
};

Saturation saturationAt(void* o, double p) {
  Saturation s;
  Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, o, &s.dl, &s.hl, &s.pl, &s.sl, &s.Tl,
                                             &s.dv, &s.hv, &s.pv, &s.sv, &s.Tv);
  return s;
}

bool bad(double x) { return !std::isfinite(x) || x == -1.0; }

double criticalPressure(void* o) {
  double d, h, p, s, T;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, o, &d, &h, &p, &s, &T);
  return p;
}

// (p,T) within 0.05 K of the table's own saturation temperatures at p: an
// answer below both must be liquid, above both vapour, and never a mixture.
void nearSaturation(const Fluid& f, const Kind& k, int count) {
  void* sat = create(k.name);
  void* o = create(k.name);
  if (!sat || !o) return;
  const double pc = criticalPressure(sat);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> lnP(std::log(1.05 * f.pMin), std::log(0.999 * pc));
  std::uniform_real_distribution<double> dT(-0.05, 0.05);
  int contradictions = 0, nonFinite = 0, shown = 0;
  double widest = 0;
  for (int n = 0; n < count; ++n) {
    const double p = std::exp(lnP(random));
    const Saturation s = saturationAt(sat, p);
    const double lo = std::fmin(s.Tl, s.Tv), hi = std::fmax(s.Tl, s.Tv);
    widest = std::fmax(widest, hi - lo);
    const double T = (n % 2 ? s.Tl : s.Tv) + dT(random);
    double d, h, sOut;
    Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, &d, &h, &sOut);
    if (bad(d) || bad(h) || !std::isfinite(sOut)) {
      if (shown++ < 5)
        std::printf("    non-finite or failed at p=%.9g T=%.11g: d=%g h=%g\n", p, T, d, h);
      ++nonFinite;
      continue;
    }
    const double tol = 1e-9 * (std::fabs(s.hv) + std::fabs(s.hl));
    const bool liquid = h <= s.hl + tol, vapour = h >= s.hv - tol;
    bool wrong = !liquid && !vapour;
    if (T < lo && !liquid) wrong = true;
    if (T > hi && !vapour) wrong = true;
    if (wrong) {
      if (shown++ < 5)
        std::printf(
            "    contradiction at p=%.9g T=%.11g: h=%.9g (hl=%.9g Tl=%.9g, hv=%.9g Tv=%.9g)\n", p,
            T, h, s.hl, s.Tl, s.hv, s.Tv);
      ++contradictions;
    }
  }
  std::printf(
      "  %-13s near saturation: %d states, %d contradict the table's T_sat, %d non-finite "
      "or failed (widest Tl/Tv split %.3g K)\n",
      k.label.c_str(), count, contradictions, nonFinite, widest);
  Korvella_VLEFluid_destroyExternalObject(sat);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// Random (p,h) over the table, its T, and (p,T) back: finite, and for
// one-phase states the enthalpy found again.
void randomPT(const Fluid& f, const Kind& k, int count) {
  void* o = create(k.name);
  void* back = create(k.name);
  if (!o || !back) return;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> lnP(std::log(1.05 * f.pMin), std::log(0.97 * f.pMax));
  std::uniform_real_distribution<double> hs(f.hMin + 0.03 * (f.hMax - f.hMin),
                                            f.hMax - 0.03 * (f.hMax - f.hMin));
  int nonFinite = 0, missed = 0, onephase = 0, shown = 0;
  double worst = 0;
  for (int n = 0; n < count; ++n) {
    const double p = std::exp(lnP(random)), h = hs(random);
    int phase = -1;
    Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, o, &phase);
    const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o);
    if (phase == 1 || bad(T)) continue;
    ++onephase;
    double d, h2, s;
    Korvella_VLEFluid_properties_pTxi(p, T, nullptr, back, &d, &h2, &s);
    if (bad(d) || bad(h2) || !std::isfinite(s)) {
      if (shown++ < 5) std::printf("    non-finite or failed at p=%.9g T=%.11g: d=%g\n", p, T, d);
      ++nonFinite;
      continue;
    }
    const double e = std::fabs(h2 - h);
    if (e > worst && std::getenv("TABLE_CHECK_VERBOSE"))
      std::printf("    worst so far: p=%.12g h=%.12g T=%.12g -> h %.12g\n", p, h, T, h2);
    worst = std::fmax(worst, e);
    if (e > 1e-6 * (f.hMax - f.hMin)) {
      if (shown++ < 5) std::printf("    h not found again at p=%.9g h=%.9g: %.9g\n", p, h, h2);
      ++missed;
    }
  }
  std::printf(
      "  %-13s random (p,T): %d one-phase states, %d non-finite or failed, %d miss h "
      "(worst %.3g J/kg)\n",
      k.label.c_str(), onephase, nonFinite, missed, worst);
  Korvella_VLEFluid_destroyExternalObject(o);
  Korvella_VLEFluid_destroyExternalObject(back);
}

// Answers of two tables at the same random states, (p,h) and (p,T): a and b
// answer (p,h), aT and bT (p,T) at the temperature a gave, so that neither
// (p,T) call finds its inputs in the object's cache.
int differences(const Fluid& f, void* a, void* b, void* aT, void* bT, int count, double* worst) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> lnP(std::log(1.05 * f.pMin), std::log(0.97 * f.pMax));
  std::uniform_real_distribution<double> hs(f.hMin, f.hMax);
  int n = 0;
  auto differ = [&](double x, double y) {
    const double e = std::fabs(x - y) / std::fmax(std::fabs(y), 1e-300);
    if (!(e <= 1e-12)) {
      *worst = std::fmax(*worst, std::isfinite(e) ? e : 1e300);
      return true;
    }
    return false;
  };
  for (int k = 0; k < count; ++k) {
    const double p = std::exp(lnP(random)), h = hs(random);
    double da, sa, Ta, db, sb, Tb;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, a, &da, &sa, &Ta);
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, b, &db, &sb, &Tb);
    bool any = differ(da, db) || differ(sa, sb) || differ(Ta, Tb);
    double ha, hb;
    Korvella_VLEFluid_properties_pTxi(p, Ta, nullptr, aT, &da, &ha, &sa);
    Korvella_VLEFluid_properties_pTxi(p, Ta, nullptr, bT, &db, &hb, &sb);
    any = any || differ(da, db) || differ(ha, hb);
    if (any && n < 3 && std::getenv("TABLE_CHECK_VERBOSE"))
      std::printf(
          "    differ at p=%.9g h=%.9g: T %.12g / %.12g, d %.12g / %.12g, h(p,T) %.12g / %.12g\n",
          p, h, Ta, Tb, da, db, ha, hb);
    n += any;
  }
  return n;
}

// Create and save, load, save again under a new name (spline tables) and
// load that: every answer the same to 1e-12.
void roundTrips(const Fluid& f, int count) {
  const std::string source = std::string(", MEDIUMNAME=") + f.name;
  struct Case {
    std::string label, create, load, reload;
  };
  const std::string tag = f.name;
  std::vector<Case> cases;
  for (const char* format : {"", "V6", "V4"}) {
    const std::string file = "rt_" + tag + "_spline" + format + ".dat";
    const std::string save = std::string(*format ? ", SAVEFORMAT=" : "") + format;
    cases.push_back({std::string("spline ") + format,
                     std::string("INTERPOLATION.CREATESPLINE(") + f.range + source +
                         ", FILENAME=\"" + file + "\"" + save + ")",
                     "INTERPOLATION.LOADSPLINE(FILENAME=\"" + file + "\", NEWFILENAME=\"2" + file +
                         "\"" + save + ")",
                     "INTERPOLATION.LOADSPLINE(FILENAME=\"2" + file + "\")"});
  }
  {
    const std::string file = "rt_" + tag + "_bicubic.dat";
    cases.push_back({"bicubic",
                     std::string("INTERPOLATION.CREATEBICUBICSPLINE(") + f.range + source +
                         ", FILENAME=\"" + file + "\")",
                     "INTERPOLATION.LOADBICUBICSPLINE(FILENAME=\"" + file + "\")", ""});
  }
  for (const char* format : {"", "V1"}) {
    const std::string file = "rt_" + tag + "_linear" + format + ".dat";
    cases.push_back({std::string("linear ") + format,
                     std::string("INTERPOLATION.CREATELINEAR(") + f.linearRange + source +
                         ", FILENAME=\"" + file + "\"" + (*format ? ", SAVEFORMAT=V1" : "") + ")",
                     "INTERPOLATION.LOADLINEAR(FILENAME=\"" + file + "\")", ""});
  }
  for (const Case& c : cases) {
    void* made = create(c.create);
    void* loaded = made ? create(c.load) : nullptr;
    void* reloaded = loaded && !c.reload.empty() ? create(c.reload) : nullptr;
    if (!loaded) continue;
    void* madeT = create(c.create);
    void* loadedT = create(c.load);
    void* reloadedT = reloaded ? create(c.reload) : nullptr;
    double w1 = 0, w2 = 0;
    const int d1 = differences(f, made, loaded, madeT, loadedT, count, &w1);
    const int d2 = reloaded ? differences(f, loaded, reloaded, loadedT, reloadedT, count, &w2) : 0;
    std::printf("  round trip %-10s made/loaded %d of %d states differ (worst %.3g)",
                c.label.c_str(), d1, count, w1);
    if (reloaded) std::printf(", loaded/re-saved %d (worst %.3g)", d2, w2);
    std::printf("\n");
    for (void* o : {made, loaded, reloaded, madeT, loadedT, reloadedT})
      if (o) Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// T of a table against the equation of state in the pressure cell of the
// table grid that holds the critical pressure (the requested grid of
// pressure knots, equally spaced in ln p), outside the near-critical box
// |h - hc| < 0.15 (h_max - h_min).
void criticalCell(const Fluid& f, const Kind& k, int rows, int count) {
  void* table = create(k.name);
  void* eos = create(f.name);
  if (!table || !eos) return;
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, eos, &dc, &hc, &pc, &sc, &Tc);
  const double step = (std::log(f.pMax) - std::log(f.pMin)) / (rows - 1);
  const int i = static_cast<int>(std::floor((std::log(pc) - std::log(f.pMin)) / step));
  const double pLow = std::exp(std::log(f.pMin) + i * step);
  const double pHigh = std::exp(std::log(f.pMin) + (i + 1) * step);
  std::mt19937 random(9);
  // Not in the outermost enthalpy cells of the spline grid, where states are
  // bent back onto the grid.
  const double cell = (f.hMax - f.hMin) / 79;
  std::uniform_real_distribution<double> ps(pLow, pHigh), hs(f.hMin + cell, f.hMax - cell);
  double worst = 0, worstP = 0, worstH = 0;
  int n = 0;
  while (n < count) {
    const double p = ps(random), h = hs(random);
    if (std::fabs(h - hc) < 0.15 * (f.hMax - f.hMin)) continue;
    int phase = -1;
    Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, eos, &phase);
    if (phase == 1) continue;
    ++n;
    const double e =
        std::fabs(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table) -
                  Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, eos));
    if (!(e <= worst)) {
      worst = std::isfinite(e) ? e : 1e300;
      worstP = p;
      worstH = h;
    }
  }
  std::printf(
      "  %-13s cell [%.6g, %.6g] Pa holding pc: worst |T - T_eos| %.3g K at p=%.6g, "
      "h=%.6g (%d states)\n",
      k.label.c_str(), pLow, pHigh, worst, worstP, worstH, n);
  Korvella_VLEFluid_destroyExternalObject(table);
  Korvella_VLEFluid_destroyExternalObject(eos);
}

// Above the critical pressure the source's surface tension is that of its
// saturation line at T below T_c and 0 from T_c on; a table must not give
// the end of its line (or anything else) where the source gives 0.
void surfaceTensionAbovePc(const Fluid& f, const Kind& k) {
  void* o = create(k.name);
  void* eos = create(f.name);
  if (!o || !eos) return;
  const double pc = criticalPressure(o);
  int nonZero = 0, zeros = 0, n = 0;
  double worst = 0, worstBelowTc = 0;
  for (double p : {1.0001 * pc, 1.05 * pc, 1.3 * pc})
    for (int j = 1; j < 40; ++j) {
      const double h = f.hMin + j * (f.hMax - f.hMin) / 40;
      double Pr, lambda, eta, sigma, sigmaSource;
      Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, o, &Pr, &lambda, &eta, &sigma);
      Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, eos, &Pr, &lambda, &eta,
                                                 &sigmaSource);
      ++n;
      if (sigmaSource == 0.0) {
        ++zeros;
        if (sigma != 0.0) {
          if (nonZero++ < 3 && std::getenv("TABLE_CHECK_VERBOSE"))
            std::printf("    p=%g h=%g: sigma %g\n", p, h, sigma);
          worst = std::fmax(worst, std::fabs(sigma));
        }
      } else {
        worstBelowTc = std::fmax(worstBelowTc, std::fabs(sigma - sigmaSource));
      }
    }
  std::printf(
      "  %-13s sigma above pc: %d of %d states where the source gives 0 are not 0 (largest "
      "%.3g N/m); elsewhere (T < Tc) largest difference %.3g N/m\n",
      k.label.c_str(), nonZero, zeros, worst, worstBelowTc);
  (void)n;
  Korvella_VLEFluid_destroyExternalObject(o);
  Korvella_VLEFluid_destroyExternalObject(eos);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: table_check DATA_FOLDER [saturation|random|roundtrip|critical|sigma]... "
                 "[count=N]\n");
    return 2;
  }
  const char* paths[1] = {argv[1]};
  Korvella_setDataPaths(paths, 1);
  std::vector<std::string> checks;
  int count = 100000;
  for (int a = 2; a < argc; ++a) {
    const std::string s = argv[a];
    if (s.rfind("count=", 0) == 0)
      count = std::atoi(s.c_str() + 6);
    else
      checks.push_back(s);
  }
  if (checks.empty()) checks = {"saturation", "random", "roundtrip", "critical", "sigma"};
  for (const Fluid& f : kFluids) {
    std::printf("%s\n", f.name);
    const std::vector<Kind> kinds = kindsOf(f);
    for (const std::string& check : checks) {
      if (check == "roundtrip") roundTrips(f, count < 2000 ? count : 2000);
      for (const Kind& k : kinds) {
        if (check == "saturation") nearSaturation(f, k, count);
        if (check == "random") randomPT(f, k, count);
        if (check == "sigma") surfaceTensionAbovePc(f, k);
        if (check == "critical" && (k.label == "bicubic" || k.label == "spline"))
          criticalCell(f, k, 40, count < 20000 ? count : 20000);
      }
    }
  }
  Korvella_freeAllMemory();
  return 0;
}
