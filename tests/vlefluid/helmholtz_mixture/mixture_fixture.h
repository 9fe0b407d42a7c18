// What the mixture tests share: a data folder of their own (the ammonia
// saturation table and any table the tests write are cached there, not in
// the source tree) and one equation of state built once per program.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/helmholtz/mixture_equation_of_state.h"

namespace korvella::test {

// The data folder of this program; holds a copy of the committed mixture
// table so that the models that need it can be built.
inline TempFolder& mixtureDataFolder() {
  static TempFolder* folder = [] {
    auto* f = new TempFolder();
    const std::filesystem::path table =
        std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat";
    if (std::filesystem::exists(table)) std::filesystem::copy_file(table, f->path() / "AmWa.dat");
    return f;
  }();
  return *folder;
}

inline void useMixtureDataFolder() {
  static std::string path = mixtureDataFolder().path().string();
  const char* paths[] = {path.c_str()};
  Gb_setDataPaths(paths, 1);
}

inline const Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState& sharedMixtureEquation() {
  static auto* eos = [] {
    useMixtureDataFolder();
    return new Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState("WATERAMMONIA", nullptr, false);
  }();
  return *eos;
}

// sweep(out) run on two threads at once gives what it gives on one.
template <class Sweep>
void expectOneThreadResults(Sweep sweep) {
  std::vector<double> expected, a, b;
  sweep(expected);
  std::thread t1([&] { sweep(a); });
  std::thread t2([&] { sweep(b); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

inline double relativeDifference(double a, double b) {
  return std::fabs(a - b) / std::fmax(std::fabs(b), 1e-300);
}

}  // namespace korvella::test
