#include "tamberlo/settings.h"

#include <cmath>
#include <sstream>

#include "tamberlo/errors.h"
#include "tamberlo/text.h"

namespace tamberlo {
namespace {

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Whole numbers as such, others with as many digits as they need.
std::string NumberText(double value) {
  std::ostringstream out;
  out.precision(15);
  out << value;
  return out.str();
}

const Language* FindLanguage(std::uint8_t code) {
  for (const Language& language : kLanguages) {
    if (language.code == code) return &language;
  }
  return nullptr;
}

const Language* FindLanguage(std::string_view word) {
  for (const Language& language : kLanguages) {
    if (SameWord(language.word, word)) return &language;
  }
  return nullptr;
}

const Language& LanguageOf(std::uint8_t code) {
  if (const Language* language = FindLanguage(code)) return *language;
  throw ERangeError("There is no language of code " + std::to_string(code));
}

float DefaultGain(bool prepared) { return GainFromText(prepared ? kPreparedGainText : kDefaultGainText, "."); }

bool Range::Contains(double value) const { return std::isfinite(value) && value >= min && value <= max; }

std::string Range::Text() const { return NumberText(min) + " to " + NumberText(max) + " " + unit; }

std::string Range::Problem(double value) const {
  if (Contains(value)) return {};
  std::string text = what;
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!std::isfinite(value)) return text + " must be a number from " + Text() + ", not " + NumberText(value);
  return text + " " + NumberText(value) + " " + unit + " is outside " + Text();
}

void Range::Check(double value) const {
  if (const std::string problem = Problem(value); !problem.empty()) throw ERangeError(problem);
}

}  // namespace tamberlo
