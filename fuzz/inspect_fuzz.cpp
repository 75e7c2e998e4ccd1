// Reading any bytes as an archive.

#include <cstdint>
#include <cstdlib>

#include "tamberlo/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const tamberlo::ArchiveSummary summary = tamberlo::InspectArchive({data, size}, "fuzz");
    // The data area must run from kDataStart exactly to the end of the input.
    if (summary.dataSize + tamberlo::kDataStart != size) std::abort();
    for (const auto& entry : summary.entries) {
      // Widening before the addition keeps a large offset plus length from wrapping round and
      // passing the check.
      if (entry.offset < tamberlo::kDataStart || std::uint64_t{entry.offset} + entry.length > size) std::abort();
    }
  } catch (const tamberlo::EArchiveError&) {
  }
  return 0;
}
