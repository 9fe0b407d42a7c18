// Tabulates the water-ammonia mixture table with the older mixture model's
// bubble-point iteration on the mixture equation of state and writes it as
// AmWa.dat: generate_mixture_table <target folder> [PMIN PMAX STEPSP STEPSPSAT STEPSTREL].
// The table is computed in a scratch data folder and moved into the target
// folder only when every pressure level kept at least 10 nodes.
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "vlefluid/helmholtz/old_mixture_model.h"

namespace {
int printMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(stderr, format, args);
  va_end(args);
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 7) {
    std::fprintf(stderr, "usage: %s <target folder> [PMIN PMAX STEPSP STEPSPSAT STEPSTREL]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path target = argv[1];
  std::string options = "TABULATE=TRUE";
  if (argc == 7)
    options += std::string(",PMIN=") + argv[2] + ",PMAX=" + argv[3] + ",STEPSP=" + argv[4] + ",STEPSPSAT=" + argv[5] +
               ",STEPSTREL=" + argv[6];
  char pattern[] = "/tmp/korvella_mixture_table_XXXXXX";
  if (!mkdtemp(pattern)) {
    std::fprintf(stderr, "cannot make a scratch folder\n");
    return 1;
  }
  const std::filesystem::path scratch = pattern;
  const std::string scratchText = scratch.string();
  const char* paths[] = {scratchText.c_str()};
  Gb_setDataPaths(paths, 1);

  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  CallbackFunctions_setCallbackFunctions(&context, printMessage, printMessage, nullptr, nullptr);
  const std::string name = "KORVELLAOLD.WATER(" + options + ")|KORVELLAOLD.AMMONIA";
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name.c_str(), &context);
  int status = 1;
  if (info && info->processParameters(info, &context)) {
    // The applicability test wants the file this program makes: the model is
    // built directly.
    info->ncAutodetect = 2;
    const double xi[2] = {0.5, 0.5};
    info->setXiUserDefined(info, xi, 2, &context);
    const auto start = std::chrono::steady_clock::now();
    auto model = std::make_unique<Korvella::HelmholtzMixture::Old_HelmholtzMixtureModel>(info, &context);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool complete = model->constructionSucceeded() && model->hasTables();
    for (int k = 0; complete && k < model->nPressureLevels; ++k)
      if (model->nNodes[k] < 10) {
        std::fprintf(stderr, "pressure level %d (%g Pa) kept %d nodes\n", k, model->pressureLevels[k],
                     model->nNodes[k]);
        complete = false;
      }
    const std::filesystem::path table = scratch / "AmWa.dat";
    if (complete && std::filesystem::exists(table)) {
      std::error_code error;
      std::filesystem::copy_file(table, target / "AmWa.dat.new", std::filesystem::copy_options::overwrite_existing,
                                 error);
      if (!error) std::filesystem::rename(target / "AmWa.dat.new", target / "AmWa.dat", error);
      if (!error) {
        std::fprintf(stderr, "AmWa.dat: %d levels, %d saturation nodes, %d composition nodes, %.1f s\n",
                     model->nPressureLevels, model->nSaturationNodes, model->nCompositionNodes, seconds);
        status = 0;
      } else {
        std::fprintf(stderr, "cannot write into %s\n", target.c_str());
      }
    }
  }
  if (info) info->destroy(info);
  std::filesystem::remove_all(scratch);
  return status;
}
