// Ordering and listing of arbitrary names (any bytes, UTF-8 or not),
// separated by NUL.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tamberlo/errors.h"
#include "tamberlo/recording_number.h"
#include "tamberlo/scan.h"
#include "tamberlo/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamberlo::RecordingNames names;
  std::string current;
  for (std::size_t i = 0; i < size && names.size() < tamberlo::kMaxScanEntries; ++i) {
    if (data[i] == 0) {
      names.emplace_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  try {
    const tamberlo::RecordingNames ordered = tamberlo::OrderByRecordingNumber(names);
    if (ordered.size() != names.size()) std::abort();
    if (!std::is_permutation(ordered.begin(), ordered.end(), names.begin())) std::abort();
    for (std::size_t i = 1; i < ordered.size(); ++i) {
      if (tamberlo::RecordingNumber(ordered[i - 1]) > tamberlo::RecordingNumber(ordered[i])) std::abort();
    }
    const std::string listing = tamberlo::ListingText(ordered);
    // The listing is valid UTF-8: sanitising it again changes nothing.
    if (tamberlo::Utf8Sanitized(listing) != listing) std::abort();
  } catch (const tamberlo::EConvertError&) {
  }
  return 0;
}
