// The one JSON parse of the library: nesting up to the limit is read, one
// level more is refused with a reason, and so is any syntax error.
#include <gtest/gtest.h>

#include <string>

#include "foundation/rapidjson_checked.h"

namespace {

std::string nested(unsigned depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

}  // namespace

TEST(JsonDepth, LimitIsTheLastAcceptedDepth) {
  struct Case {
    std::string text;
    bool accepted;
    const char* reason;
  };
  const Case cases[] = {
      {nested(korvella_json::kMaxDepth), true, ""},
      {nested(korvella_json::kMaxDepth + 1), false, "nest deeper than 64 levels"},
      // Objects count as levels too, mixed with arrays.
      {"{\"a\": " + nested(korvella_json::kMaxDepth - 1) + "}", true, ""},
      {"{\"a\": " + nested(korvella_json::kMaxDepth) + "}", false, "nest deeper than 64 levels"},
      {"{\"a\": [1,}", false, "Invalid value. (9)"},
  };
  for (const Case& c : cases) {
    rapidjson::Document document;
    std::string why;
    EXPECT_EQ(korvella_json::parseDocument(document, c.text.data(), c.text.size(), &why), c.accepted)
        << c.text.size();
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    if (c.accepted) {
      EXPECT_FALSE(document.IsNull());
    }
  }
}
