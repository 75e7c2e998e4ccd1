/*
 * Turns text and 32-bit values into pieces of C source.
 */
#include "c_text.h"

#include <cstdio>

#include "tamberlo/message_text.h"

namespace tamberlo::prompts {

std::string CommentText(const std::string& text) {
  std::string out;
  for (const char c : EscapeControlCharacters(text)) {
    if ((c == '/' && !out.empty() && out.back() == '*') || (c == '*' && !out.empty() && out.back() == '/') ||
        (c == '?' && !out.empty() && out.back() == '?')) {
      out += ' ';
    }
    out += c;
  }
  return out;
}

std::string HexConstant(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08XUL", static_cast<unsigned>(value));
  return text;
}

}  // namespace tamberlo::prompts
