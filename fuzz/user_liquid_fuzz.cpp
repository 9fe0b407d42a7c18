// Feeds arbitrary bytes to the user-liquid readers: the first byte chooses a
// JSON document or configuration text and, with the next, the length of a
// table name taken from the end. An accepted liquid is evaluated by every
// operation at its limits and beyond and exported under the fuzzed name into
// a temporary data folder; identifiers must stay C-safe and no file may
// appear outside that folder.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/globals.h"
#include "liquid/user_liquid.h"

namespace {

std::string root, data;

int entries(const std::string& folder) {
  int n = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    closedir(dir);
  }
  return n;
}

void clearData() {
  if (DIR* dir = opendir(data.c_str())) {
    while (dirent* e = readdir(dir)) unlink((data + "/" + e->d_name).c_str());
    closedir(dir);
  }
}

void setUp() {
  if (!root.empty()) return;
  char pattern[] = "/tmp/korvella_user_liquid_fuzz_XXXXXX";
  root = mkdtemp(pattern);
  data = root + "/data";
  mkdir(data.c_str(), 0700);
  const char* paths[1] = {data.c_str()};
  Gb_setDataPaths(paths, 1);
}

void evaluate(PureLiquidModel* m) {
  const double limits[6] = {m->T_min, m->T_max, m->T_min - 50, m->T_max + 50, 0.5 * m->T_min, 2 * m->T_max};
  volatile double sink = 0;
  for (double T : limits) {
    const double rho = m->rho(m, T);
    const double eta = m->eta(m, T, rho);
    sink = sink + rho + m->cp(m, T) + m->h(m, T) + m->s(m, T) + eta + m->detadT(m, T, rho, m->drhodT(m, T), eta) +
           m->lambda(m, T) + m->dlambdadT(m, T) + m->beta(m, T, rho) + m->d2rhodT2(m, T) + m->dcpdT(m, T);
  }
  LiquidInfoStruct info;
  m->getInfoStruct(&info, m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  setUp();
  if (size < 2) return 0;
  const bool json = bytes[0] & 1;
  size_t nameLength = bytes[1] % 24;
  if (nameLength > size - 2) nameLength = size - 2;
  const std::string text(reinterpret_cast<const char*>(bytes) + 2, size - 2 - nameLength);
  const std::string tableName(reinterpret_cast<const char*>(bytes) + size - nameLength, nameLength);

  CallbackFunctions* context = CallbackFunctions_construct();
  PLM_UserLiquid* r = PLM_UserLiquid_create();
  bool ok;
  try {
    ok = json ? PLM_UserLiquid_loadJSONString(text.c_str(), r, context)
              : PLM_UserLiquid_loadCFGText(text.c_str(), "fuzz.cfg", r, context);
  } catch (...) {
    ok = false;  // the constructor's catch-all turns these into a refusal
  }
  if (ok && PLM_UserLiquid_prepare(r, context)) {
    evaluate(&r->base);
    const std::string source = PLM_UserLiquid_sourceCode(tableName.c_str(), r);
    const std::string marker = "setup_KorvellaUserLiquid_";
    const size_t at = source.find(marker);
    if (!source.empty()) {
      size_t end = at + marker.size();
      while (end < source.size() && source[end] != '(') {
        const unsigned char c = static_cast<unsigned char>(source[end]);
        if (!std::isalnum(c) && c != '_') std::abort();
        ++end;
      }
      if (end == at + marker.size()) std::abort();
    }
    PLM_UserLiquid_exportSourceCode(tableName.c_str(), r, context);
    if (entries(root) != 1 || entries(data) > 1) std::abort();
    clearData();
  }
  PLM_UserLiquid_destroy(&r->base);
  context->destroy(context);
  return 0;
}
