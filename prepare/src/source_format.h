#pragma once

// A recording's format as users know it (container, encoding, rate,
// channels, length), from what the sound file library read of its header.

#include <sndfile.h>

#include "tamberlo/prepare.h"

namespace tamberlo::prepare {

// The library's length of a stream whose header gives none (a FLAC whose
// total of samples is 0, as an encoder writing to a pipe leaves it).
inline constexpr sf_count_t kUnknownFrames = SF_COUNT_MAX;

SourceFormat DescribeFormat(const SF_INFO& info);

}  // namespace tamberlo::prepare
