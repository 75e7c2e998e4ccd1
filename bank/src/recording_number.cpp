/*
 * Turns the digits at the start of a recording's name into its number, with one template serving
 * narrow, wide and native path text.
 */
#include "tamberlo/recording_number.h"

#include <limits>
#include <string>

#include "tamberlo/errors.h"

namespace tamberlo {
namespace {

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
    // Tested after each digit: value was at most 2147483647 before, so one more step reaches at
    // most 21474836479 and cannot overflow 64 bits. "0012b.wav" gives 12; a name without a leading
    // digit was refused above.
    if (value > std::numeric_limits<std::int32_t>::max()) {
      throw EConvertError::InvalidInteger(prefix);
    }
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t RecordingNumber(std::string_view name) { return RecordingNumberOf(name); }
std::int32_t RecordingNumber(std::wstring_view name) { return RecordingNumberOf(name); }
std::int32_t RecordingNumber(const std::filesystem::path& name) {
  return RecordingNumberOf(std::basic_string_view<std::filesystem::path::value_type>(name.native()));
}

}  // namespace tamberlo
