#pragma once

// Numbers as every rendering of a report writes them: with a point, in any
// locale (a program that sets the user's, as Qt does, writes the same CSV,
// HTML and table as one that does not).

#include <charconv>
#include <cmath>
#include <string>

namespace tamberlo::report {

// "-12.3" with decimals places; "-inf" for silence's level, empty for
// nothing (as where a CSV cell has no number).
inline std::string Decimal(double value, int decimals, const char* infinite = "-inf") {
  if (!std::isfinite(value)) return value < 0 ? infinite : "";
  char text[400];  // the widest double in fixed notation
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  std::string out(text, end);
  // No minus before a zero that rounding made of a small negative value.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace tamberlo::report
