#pragma once

// Numbers as every rendering of a report writes them.

#include <cmath>
#include <cstdio>
#include <string>

namespace tamberlo::report {

// "-12.3" with decimals places; "-inf" for silence's level, empty for
// nothing (as where a CSV cell has no number).
inline std::string Decimal(double value, int decimals, const char* infinite = "-inf") {
  if (!std::isfinite(value)) return value < 0 ? infinite : "";
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // No minus before a zero that rounding made of a small negative value.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace tamberlo::report
