#pragma once

#include <cctype>
#include <string>

namespace tamberlo::sound {

// Words that follow a colon ("there is no sound output") as a sentence.
inline std::string AsSentence(std::string words) {
  if (!words.empty()) words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  return words;
}

}  // namespace tamberlo::sound
