// Feeds arbitrary bytes to the configuration reader as file text and asks it
// for a few fixed keys and for the key named by the text's first line, in
// every lookup form, then sections and the section list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/config_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string firstKey = text.substr(0, std::min(text.find_first_of("\n= "), size_t{32}));
  const char* keys[] = {firstKey.c_str(), "rho", "T", "A", "Link", "Project"};

  CallbackFunctions* context = CallbackFunctions_construct();
  {
    CBuilderStructure reader(context);
    reader.Initialize(text.c_str());
    for (const char* key : keys) {
      for (int pass = 0; pass < 2; ++pass) {
        double value = 0;
        int integer = 0;
        char* string = nullptr;
        reader.SetFloat(key, value);
        reader.SetFloat(key, pass + 1, value);
        reader.SetInteger(key, integer);
        reader.SetInteger(key, pass + 1, integer);
        reader.SetDouble(key, value, 1.0);
        reader.SetString(key, string);
        reader.SetString(key, 2, string);
        if (string && std::strlen(string) > CBuilderStructure::maximumValueLength) std::abort();
        std::free(string);
        char* comment = nullptr;
        reader.GetActualComment(comment);
        if (comment && std::strlen(comment) > CBuilderStructure::maximumCommentLength) std::abort();
        std::free(comment);
        char buffer[8];
        char* const target = buffer;
        reader.SetString(key, target, sizeof buffer);
        reader.CheckString(key);
        reader.CheckPath(key);
      }
      double* list = nullptr;
      reader.SetFloatList(key, list, 0.0, "n");
      std::free(list);
      reader.SetPathDevice(key);
    }
    std::list<std::string> names;
    reader.GatherPathDevices(&names);
  }
  context->destroy(context);
  return 0;
}
