/*
 * Trims cell text and formats positioned messages, both as pure functions of their arguments.
 */
#include "list_text.h"

namespace tamberlo::prompts {

std::string Trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  // Text of blanks alone gives an empty string.
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string Located(const std::string& label, int line, std::size_t column, const std::string& what) {
  return label + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
}

}  // namespace tamberlo::prompts
