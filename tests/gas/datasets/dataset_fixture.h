// Helpers of the data-set gas tests.
#pragma once

#include <string>
#include <vector>

namespace korvella::test {

// Whether one of the recorded texts contains part.
inline bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace korvella::test
