/*
 * Checks numbers given as text or as values, words the complaint when they do not fit, and looks
 * up languages by code or word. The problem methods return an empty string for acceptable input.
 * Range::FromText and Range::Check turn any other answer into an ERangeError, so asking and
 * enforcing share one wording.
 */
#include "tamberlo/settings.h"

#include <cmath>
#include <sstream>

#include "tamberlo/ascii_case.h"
#include "tamberlo/decimal_text.h"
#include "tamberlo/errors.h"
#include "tamberlo/gain.h"
#include "tamberlo/message_text.h"

namespace tamberlo {
namespace {

std::string Capitalized(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for the negative values a
  // plain char may hold.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::string_view TrimmedBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  // Some non-blank exists by now, so the backward search cannot fail. "  12 " begins at 2 and ends
  // at 3, which gives a length of 2.
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// An optional sign and digits, nothing else: no separator, no exponent.
bool IsWholeNumberText(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// " Hz" after a number; nothing for a count without a unit.
std::string UnitAfterNumber(const Range& range) { return *range.unit == '\0' ? "" : " " + std::string(range.unit); }

std::string OutsideText(const Range& range, const std::string& shown) {
  return Capitalized(range.what) + " " + shown + UnitAfterNumber(range) + " is outside " + range.Text();
}

}  // namespace

// Whole numbers as such, others with as many digits as they need.
std::string NumberText(double value) {
  std::ostringstream out;
  // The stream's default of six digits would show 1234567 as 1.23457e+06.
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
    if (SameInAnyCase(language.word, word)) return &language;
  }
  return nullptr;
}

const Language& LanguageOf(std::uint8_t code) {
  if (const Language* language = FindLanguage(code)) return *language;
  throw ERangeError("There is no language of code " + std::to_string(code));
}

float DefaultGain(bool prepared) { return GainFromText(prepared ? kPreparedGainText : kDefaultGainText, "."); }

std::string GainTextProblem(std::string_view text) {
  const std::string shown = EscapedEcho(text);
  try {
    GainFromText(text, ".");
    return {};
  } catch (const EConvertError&) {
  }
  // GainFromText has refused the text, and a second parse tells why: if StrToFloat can read it, it
  // is a number, but one no gain can hold.
  try {
    StrToFloat(text, ".");
  } catch (const EConvertError&) {
    return "'" + shown + "' is not a number";
  }
  return "The gain " + shown + " is beyond what a gain can be (a 32-bit float, at most about 3.4e38)";
}

bool Range::Contains(double value) const { return std::isfinite(value) && value >= min && value <= max; }

std::string Range::Text() const { return NumberText(min) + " to " + NumberText(max) + UnitAfterNumber(*this); }

std::string Range::Problem(double value) const {
  if (Contains(value)) return {};
  if (!std::isfinite(value))
    return Capitalized(what) + " must be a number from " + Text() + ", not " + NumberText(value);
  return OutsideText(*this, NumberText(value));
}

std::string Range::TextProblem(std::string_view text) const {
  const std::string shown = EscapedEcho(text);
  double value = 0;
  try {
    value = StrToFloat(text, ".");
  } catch (const EConvertError&) {
    return "'" + shown + "' is not a number";
  }
  // Judged by the text, not the value: "5.0" and "1e3" are refused although their values are
  // whole, while " +5 " passes once its blanks are trimmed.
  if (whole && !IsWholeNumberText(TrimmedBlanks(text))) {
    return Capitalized(what) + " is a whole number" + (*unit == '\0' ? "" : " of " + std::string(unit)) + ", not " +
           shown;
  }
  // NaN makes both comparisons false, so without its own test it would be accepted.
  if (std::isnan(value) || value < min || value > max) return OutsideText(*this, shown);
  return {};
}

double Range::FromText(std::string_view text) const {
  if (const std::string problem = TextProblem(text); !problem.empty()) throw ERangeError(problem);
  // This second parse reads the same text that TextProblem has just parsed without an error.
  return StrToFloat(text, ".");
}

void Range::Check(double value) const {
  if (const std::string problem = Problem(value); !problem.empty()) throw ERangeError(problem);
}

}  // namespace tamberlo
