// The gain text: any bytes, with the decimal separator chosen by the first.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tamberlo/decimal_text.h"
#include "tamberlo/errors.h"
#include "tamberlo/gain.h"

// Only EConvertError is an accepted refusal; another exception escapes and counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::string_view kSeparators[] = {".", ",", "\xd9\xab", ""};
  // The divisor must equal the number of separators: a first byte of 5 picks index 1, the comma.
  const std::string_view separator = kSeparators[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const float gain = tamberlo::GainFromText(text, separator);
    if (!std::isfinite(gain)) std::abort();
    const double wide = tamberlo::StrToFloat(text, separator);
    // Unlike the gain, this wider result may be infinite; only NaN fails.
    if (std::isnan(wide)) std::abort();
  } catch (const tamberlo::EConvertError& e) {
    // The message must repeat the input byte for byte, embedded NULs included.
    if (e.Message() != "'" + std::string(text) + "' is not a valid floating point value") std::abort();
  }
  return 0;
}
