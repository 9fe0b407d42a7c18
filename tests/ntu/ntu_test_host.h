// Creating NTU objects the way a host does, with its messages recorded.
#pragma once

#include <string>
#include <vector>

#include "foundation/message.h"
#include "korvella/korvella.h"
#include "support/recording_host.h"

namespace korvella::test {

// One side of an exchanger as a host describes it.
struct NtuSide {
  const char* fluidType;
  const char* mediumName;
  int flags = 0;
  const double* xi = nullptr;
  int nc = 1;
  int condensingIndex = 0;
  int gasFlags = 0;
};

// Records fatal and error messages for the scope of a test.
class NtuHost {
 public:
  NtuHost() { Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE); clearRecordedMessages(); }
  void* create(const NtuSide& a, const NtuSide& b, int type, const char* name = "ntu") {
    return Korvella_NTU_createExternalObject_errorInterface(
        a.fluidType, a.mediumName, a.flags, a.xi, a.nc, a.condensingIndex, a.gasFlags, b.fluidType, b.mediumName,
        b.flags, b.xi, b.nc, b.condensingIndex, b.gasFlags, type, name, recordFormatMessage, recordFormatError,
        nullptr, nullptr);
  }
  std::vector<std::string> take() {
    std::vector<std::string> texts = recordedTexts();
    clearRecordedMessages();
    return texts;
  }

 private:
  MessageStateGuard guard_;
};

}  // namespace korvella::test
