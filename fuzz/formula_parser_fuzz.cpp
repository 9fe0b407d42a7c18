// Feeds arbitrary bytes to the formula evaluator as a formula with 0 to 11
// variables (the first byte chooses how many), in both preparation forms. A
// formula either gives a finite number or fails with the failure value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/formula_parser.h"

namespace {

void check(CParser& parser, double value) {
  if (parser.GetCheckFlag() == 1) {
    if (!std::isfinite(value) || parser.GetStatus() != FormulaStatus::ok) std::abort();
  } else if (value != CParser::failedValue || parser.GetStatus() == FormulaStatus::ok) {
    std::abort();
  }
  if (std::string(parser.GetFormula()).size() > static_cast<size_t>(CParser::maximumFormulaLength))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int dim = data[0] % 12;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  double values[12];
  for (int i = 0; i < 12; ++i) values[i] = 0.5 * i - 1.0;

  CallbackFunctions* context = CallbackFunctions_construct();
  {
    CParser parser(context);
    parser.SetFormular(text.c_str(), dim);
    check(parser, parser.F());
    check(parser, parser.F(values));
    parser.SetFormular(text.c_str());
    check(parser, parser.F(values));
  }
  context->destroy(context);
  return 0;
}
