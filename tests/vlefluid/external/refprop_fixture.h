// A data folder with the REFPROP test library in Refprop/linux64 and fluid
// files beside it, the library's control functions, and helpers of the
// REFPROP bridge tests.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "support/fld_fixture_writer.h"
#include "support/refprop_double/refprop_double.h"
#include "support/recording_context.h"
#include "vlefluid/core/vle_model_registry.h"

namespace korvella::test {

// The test library's control functions, from the same loaded file the
// bridge uses (a symbolic link to one file is one library).
struct RefpropDouble {
  explicit RefpropDouble(const char* file = KORVELLA_REFPROP_DOUBLE) {
    handle = dlopen(file, RTLD_NOW);
    reset = reinterpret_cast<RefpropDouble_reset_t>(dlsym(handle, "refpropDouble_reset"));
    logLength = reinterpret_cast<RefpropDouble_logLength_t>(dlsym(handle, "refpropDouble_logLength"));
    logEntry = reinterpret_cast<RefpropDouble_logEntry_t>(dlsym(handle, "refpropDouble_logEntry"));
    count = reinterpret_cast<RefpropDouble_count_t>(dlsym(handle, "refpropDouble_count"));
    inject = reinterpret_cast<RefpropDouble_inject_t>(dlsym(handle, "refpropDouble_inject"));
    setLogging = reinterpret_cast<RefpropDouble_setLogging_t>(dlsym(handle, "refpropDouble_setLogging"));
    reset();
  }
  ~RefpropDouble() { dlclose(handle); }
  RefpropDouble(const RefpropDouble&) = delete;
  RefpropDouble& operator=(const RefpropDouble&) = delete;
  // Log entries of one routine, in order.
  std::vector<std::string> entries(const std::string& routine) const {
    std::vector<std::string> out;
    for (int i = 0; i < logLength(); ++i) {
      const std::string e = logEntry(i);
      if (e.compare(0, routine.size() + 1, routine + " ") == 0 || e == routine) out.push_back(e);
    }
    return out;
  }
  void* handle;
  RefpropDouble_reset_t reset;
  RefpropDouble_logLength_t logLength;
  RefpropDouble_logEntry_t logEntry;
  RefpropDouble_count_t count;
  RefpropDouble_inject_t inject;
  RefpropDouble_setLogging_t setLogging;
};

// A temporary data folder: <root>/Refprop holds the fluid files and
// linux64/librefprop.so (a link to the test library).
class RefpropDataFolder {
 public:
  explicit RefpropDataFolder(const std::vector<std::string>& fluidFiles =
                                 {"R134A.FLD", "WATER.FLD", "CO2.FLD", "ANALYTICA.FLD",
                                  "ANALYTICB.FLD", "ANALYTICC.FLD", "R404A.PPF"},
                             const char* library = KORVELLA_REFPROP_DOUBLE) {
    char pattern[] = "/tmp/korvella_refprop_XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(refprop() / "linux64");
    if (library) std::filesystem::create_symlink(library, refprop() / "linux64" / "librefprop.so");
    // Fluid files of compiled-in fluids carry their data: the stand-in
    // library reads none of them, the fluid-file reader does.
    for (const std::string& f : fluidFiles) {
      const std::string stem = f.substr(0, f.rfind('.'));
      write(f, fluidFileText((f.ends_with(".PPF") ? stem + "PPF" : stem).c_str()));
    }
    const char* paths[] = {root_.c_str()};
    Gb_setDataPaths(paths, 1);
  }
  ~RefpropDataFolder() {
    Korvella::ModelMap::freeAllMemory();
    Gb_setDataPaths(nullptr, -1);
    std::filesystem::remove_all(root_);
  }
  RefpropDataFolder(const RefpropDataFolder&) = delete;
  RefpropDataFolder& operator=(const RefpropDataFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path refprop() const { return root_ / "Refprop"; }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(refprop() / name) << content;
  }

 private:
  std::filesystem::path root_;
};

inline double relative(double value, double reference) {
  return std::fabs(value - reference) / std::fmax(std::fabs(reference), 1e-300);
}

}  // namespace korvella::test
