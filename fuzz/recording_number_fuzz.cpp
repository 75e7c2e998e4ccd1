// The recording number of any name, checked against a plain reading of
// its leading digits.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tamberlo/errors.h"
#include "tamberlo/recording_number.h"

// Reads the number by hand from the leading digits and aborts when RecordingNumber returns another
// value, accepts a name with no digits or too large a number, or refuses one that fits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  long long expected = 0;
  bool fits = digits > 0;
  for (std::size_t i = 0; i < digits && fits; ++i) {
    expected = expected * 10 + (name[i] - '0');
    // Checked after each digit, so expected stops growing long before a long long could overflow.
    fits = expected <= 2147483647;
  }
  try {
    const std::int32_t number = tamberlo::RecordingNumber(name);
    if (!fits || number != expected) std::abort();
  } catch (const tamberlo::EConvertError&) {
    if (fits) std::abort();
  }
  return 0;
}
