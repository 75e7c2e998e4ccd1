/*
 * Converts text to numbers and makes names and paths fit to show in a message. StrToFloat takes a
 * DecimalReader through sign, mantissa and exponent, GainFromText narrows the result to a float,
 * and RecordingNumber reads the digits a name starts with; all three throw EConvertError on
 * failure. DisplayText first turns a path into well-formed UTF-8 and then escapes its control
 * characters, in that order because the escaping recognizes characters by their UTF-8 bytes.
 */
#include "tamberlo/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "tamberlo/errors.h"

namespace tamberlo {
namespace {

// Reads the leading ASCII digits and ignores what follows: "007_a.wav" gives 7. A name that starts
// with anything else throws. As a template it serves both narrow and wide path names without
// converting them first.
template <typename Char>
std::int32_t RecordingNumberOf(std::basic_string_view<Char> name) {
  std::size_t len = 0;
  while (len < name.size() && name[len] >= Char('0') && name[len] <= Char('9')) {
    ++len;
  }
  std::string prefix;
  prefix.reserve(len);
  for (std::size_t i = 0; i < len; ++i) prefix += static_cast<char>(name[i]);

  if (prefix.empty()) throw EConvertError::InvalidInteger(prefix);
  std::int64_t value = 0;
  for (char digit : prefix) {
    value = value * 10 + (digit - '0');
    // Tested after each digit, so the 64-bit value stays below about 2.2e10 and cannot overflow,
    // however long the digits run. 2147483647 still passes, 2147483648 throws.
    if (value > std::numeric_limits<std::int32_t>::max()) {
      throw EConvertError::InvalidInteger(prefix);
    }
  }
  return static_cast<std::int32_t>(value);
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The lead byte holds the top bits and each further byte six more: U+00E9 gives C3 A9. c must be a
// code point up to 10FFFF and no surrogate, which the callers see to, as nothing is checked here.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Called only in the Windows branch of DisplayText, hence the attribute.
[[maybe_unused]] std::string Utf16ToUtf8(std::wstring_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t unit = static_cast<char16_t>(units[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
      char32_t low = static_cast<char16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half of a pair carries ten bits: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600,
        // all in hexadecimal.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate that gets here has no partner. Only this one unit is used up, so the next one is
    // still read for itself.
    AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacementCharacter : unit);
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t RecordingNumber(std::string_view name) { return RecordingNumberOf(name); }
std::int32_t RecordingNumber(std::wstring_view name) { return RecordingNumberOf(name); }
std::int32_t RecordingNumber(const std::filesystem::path& name) {
  return RecordingNumberOf(std::basic_string_view<std::filesystem::path::value_type>(name.native()));
}

namespace {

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
  // The steps must be called in the order sign, mantissa, exponent, since each goes on from at_,
  // where the one before stopped.
  explicit DecimalReader(std::string_view body) : body_(body) {}

  void ReadSign() {
    // The sign stays out of normal_, because from_chars accepts no leading plus; Value puts it
    // back at the end.
    if (At('+') || At('-')) negative_ = body_[at_++] == '-';
  }
  // Digits with at most one separator; false when there is no digit.
  bool ReadMantissa(std::string_view separator) {
    bool seenSeparator = false;
    for (; at_ < body_.size(); ++at_) {
      if (IsDigit(body_[at_])) {
        if (body_[at_] != '0') seenSignificant_ = true;
        // Zeros count on both sides of the separator: "0.005" has one integer digit and three
        // leading zeros.
        if (!seenSignificant_) ++leadingZeros_;
        (seenSeparator ? fractionDigits_ : integerDigits_)++;
        normal_ += body_[at_];
      } else if (!seenSeparator && !separator.empty() && body_.substr(at_, separator.size()) == separator) {
        seenSeparator = true;
        normal_ += '.';
        // The loop's own ++at_ steps over the separator's last byte, so a separator may be longer
        // than one byte.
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
      // The cap keeps a very long exponent from overflowing. It affects only the estimate in
      // Value, since normal_ still receives every digit.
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
    // from_chars reports too large and too small with the same code and leaves value unchanged, so
    // the side is worked out from the counts. "1e400" has magnitude 1 - 0 + 400 = 401 and becomes
    // infinity; "1e-400" has 1 - 0 - 400 = -399 and becomes 0.
    if (ec == std::errc::result_out_of_range) {
      // Out of range either way: the value is about 10^magnitude.
      const std::int64_t magnitude =
          static_cast<std::int64_t>(integerDigits_) - static_cast<std::int64_t>(leadingZeros_) + exponent_;
      value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != normal_.data() + normal_.size()) {
      return std::nullopt;
    }
    // Negating last keeps the sign of a zero as well: "-0" gives -0.0.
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
  // The chain stops at the first step that fails. AtEnd refuses a number with something behind it,
  // such as "1.5x".
  if (reader.ReadMantissa(decimalSeparator) && reader.ReadExponent() && reader.AtEnd()) value = reader.Value();
  if (!value) throw EConvertError::InvalidFloat(std::string(text));
  return *value;
}

float GainFromText(std::string_view text, std::string_view decimalSeparator) {
  const double value = StrToFloat(text, decimalSeparator);
  // Magnitudes from here on round to infinity as a float (2^128 - 2^103).
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  // Written as a negated comparison, so that a NaN would be refused along with the infinity
  // StrToFloat returns for "1e400".
  if (!(std::fabs(value) < kFloatOverflow)) {
    throw EConvertError::InvalidFloat(std::string(text));
  }
  return static_cast<float>(value);
}

std::string Utf8Sanitized(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Well-formed sequences per Unicode table 3-7; an ill-formed one is
    // replaced by one U+FFFD for its longest valid beginning.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads that no branch takes keep length 0: 80 to BF only continue a sequence, C0 and C1 could
    // only begin overlong forms, and F5 and up lie beyond Unicode.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // Four leads narrow the range of the second byte: E0 and F0 to keep out overlong forms, ED
      // to keep out surrogates, F4 to keep out code points above 10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      AppendUtf8(out, kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      const unsigned char min = taken == 1 ? low : 0x80;
      const unsigned char max = taken == 1 ? high : 0xBF;
      // The byte that does not fit is not used up and may begin the next character: E2 82 41 gives
      // one U+FFFD and then "A".
      if (next < min || next > max) break;
      ++taken;
    }
    if (taken == length) {
      out.append(bytes.substr(i, length));
    } else {
      AppendUtf8(out, kReplacementCharacter);
    }
    i += taken;
  }
  return out;
}

// Besides the ASCII controls and DEL, this escapes U+0080 to U+009F and the separators U+2028 and
// U+2029. A backslash already in the text stays as it is, so the result is meant for reading, not
// for decoding back.
std::string EscapeControlCharacters(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    // Past the end this gives 0, which matches none of the tests below, so a sequence cut off at
    // the end is copied as it stands.
    const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    char32_t escaped = 0;
    std::size_t length = 0;
    if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      // After the lead C2 the second byte equals the code point: C2 85 is U+0085.
      escaped = next(1);
      length = 2;
    } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      // For E2 80 A8 this gives 2000 + A8 - 80 = 2028 in hexadecimal.
      escaped = 0x2000 + next(2) - 0x80;
      length = 3;
    }
    if (length == 0) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u{";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(escaped >> shift) & 0xF];
    out += '}';
    i += length - 1;
  }
  return out;
}

// Counts characters, not bytes, so the cut falls in front of a whole UTF-8 sequence. With a limit
// of 3, "abcdef" becomes "abc... (6 bytes)", while "abc" stays as it is.
std::string ShortenedText(std::string_view text, std::size_t maxCharacters) {
  std::size_t characters = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a sequence
    if (characters == maxCharacters) {
      cut = i;
      break;
    }
    ++characters;
  }
  if (cut == 0) return std::string(text);
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string DisplayText(const std::filesystem::path& path) {
#ifdef _WIN32
  return EscapeControlCharacters(Utf16ToUtf8(path.native()));
#else
  return EscapeControlCharacters(Utf8Sanitized(path.native()));
#endif
}

std::string FullPathText(const std::filesystem::path& path) {
  std::error_code ec;
  // An empty path, like ".", is the current folder.
  std::filesystem::path full = std::filesystem::absolute(path.empty() ? std::filesystem::path(".") : path, ec);
  // A message still has to name the path, so the one given is used when it cannot be made
  // absolute.
  if (ec) full = path;
  // Works on the text alone: "/a/./b/../c" becomes "/a/c" without asking the file system, so
  // symbolic links are not resolved.
  full = full.lexically_normal();
  // "folder/." and "folder/" name the folder itself.
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  return DisplayText(full);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace tamberlo
