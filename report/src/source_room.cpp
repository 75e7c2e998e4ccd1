#include "source_room.h"

#include <algorithm>
#include <cmath>

#include "tamberlo/voice_bank.h"

namespace tamberlo::report {

std::uint64_t SourceBytes(const std::filesystem::path& file, const prepare::Options& options) {
  prepare::SourceFormat format;
  try {
    format = prepare::ReadFormat(file);
  } catch (const Exception&) {
    return 0;
  }
  // What the source's reading takes at most: a recording as long as one
  // may be at the output rate.
  const double most = static_cast<double>(kMaxRecordingData) * format.rate / options.rate;
  const double frames = format.seconds > 0 ? std::min(std::ceil(format.seconds * format.rate), most) : most;
  return static_cast<std::uint64_t>(frames) * sizeof(float);
}

}  // namespace tamberlo::report
