#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tamberlo::prompts {

// Voice names are matched as the speech engines match them: in any
// capitals.
inline bool SameVoiceName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace tamberlo::prompts
