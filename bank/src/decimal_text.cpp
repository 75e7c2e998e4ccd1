#include "tamberlo/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "tamberlo/errors.h"

namespace tamberlo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view WithoutBlanksAround(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

// Reads decimal text from left to right, rewriting it into the form
// std::from_chars reads whatever the separator, and noting what tells an
// out-of-range value's side (too large or too small).
class DecimalReader {
 public:
  explicit DecimalReader(std::string_view body) : body_(body) {}

  void ReadSign() {
    if (At('+') || At('-')) negative_ = body_[at_++] == '-';
  }
  // Digits with at most one separator; false when there is no digit.
  bool ReadMantissa(std::string_view separator) {
    bool seenSeparator = false;
    for (; at_ < body_.size(); ++at_) {
      if (IsDigit(body_[at_])) {
        if (body_[at_] != '0') seenSignificant_ = true;
        if (!seenSignificant_) ++leadingZeros_;
        (seenSeparator ? fractionDigits_ : integerDigits_)++;
        normal_ += body_[at_];
      } else if (!seenSeparator && !separator.empty() && body_.substr(at_, separator.size()) == separator) {
        seenSeparator = true;
        normal_ += '.';
        at_ += separator.size() - 1;
      } else {
        break;
      }
    }
    return integerDigits_ + fractionDigits_ > 0;
  }
  // An optional exponent; false when it has no digits.
  bool ReadExponent() {
    if (!At('e') && !At('E')) return true;
    normal_ += 'e';
    ++at_;
    bool negativeExponent = false;
    if (At('+') || At('-')) {
      negativeExponent = body_[at_] == '-';
      normal_ += body_[at_++];
    }
    std::size_t digits = 0;
    for (; at_ < body_.size() && IsDigit(body_[at_]); ++at_, ++digits) {
      exponent_ = std::min<std::int64_t>(exponent_ * 10 + (body_[at_] - '0'), 1'000'000'000);
      normal_ += body_[at_];
    }
    if (negativeExponent) exponent_ = -exponent_;
    return digits > 0;
  }
  bool AtEnd() const { return at_ == body_.size(); }
  // The value read; nullopt when from_chars takes it otherwise.
  std::optional<double> Value() const {
    double value = 0.0;
    const auto [ptr, ec] =
        std::from_chars(normal_.data(), normal_.data() + normal_.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      // Out of range either way: the value is about 10^magnitude.
      const std::int64_t magnitude =
          static_cast<std::int64_t>(integerDigits_) - static_cast<std::int64_t>(leadingZeros_) + exponent_;
      value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != normal_.data() + normal_.size()) {
      return std::nullopt;
    }
    return negative_ ? -value : value;
  }

 private:
  bool At(char c) const { return at_ < body_.size() && body_[at_] == c; }

  std::string_view body_;
  std::size_t at_ = 0;
  std::string normal_;
  bool negative_ = false;
  bool seenSignificant_ = false;
  std::size_t integerDigits_ = 0;
  std::size_t fractionDigits_ = 0;
  std::size_t leadingZeros_ = 0;  // zeros before the first significant digit
  std::int64_t exponent_ = 0;
};

}  // namespace

double StrToFloat(std::string_view text, std::string_view decimalSeparator) {
  DecimalReader reader(WithoutBlanksAround(text));
  reader.ReadSign();
  std::optional<double> value;
  if (reader.ReadMantissa(decimalSeparator) && reader.ReadExponent() && reader.AtEnd()) value = reader.Value();
  if (!value) throw EConvertError::InvalidFloat(std::string(text));
  return *value;
}

}  // namespace tamberlo
