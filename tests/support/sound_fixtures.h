#pragma once

// Recordings in formats only a sound library writes, made by libsndfile
// itself rather than by the code under test.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tamberlo::testing {

// A 16-bit mono FLAC: each level (-1 to 1) is one sample at rate.
void WriteFlac(const std::filesystem::path& path, const std::vector<double>& levels, int rate);

}  // namespace tamberlo::testing
