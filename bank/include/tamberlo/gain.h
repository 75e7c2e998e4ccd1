#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tamberlo {

// The gain applied to one 8-bit unsigned sample (128 is the zero level): its
// distance from 128 is multiplied by the gain in double precision, cut to
// tenths, rounded with halves toward zero, and clamped to 0-255.
std::uint8_t GainedSample(std::uint8_t sample, float gain);

// Whether GainedSample had to clamp the result to 0 or 255.
bool GainClips(std::uint8_t sample, float gain);

// Every output depends only on the sample byte and the gain, so a pass over
// many samples looks results up in a table computed once.
struct GainTable {
  explicit GainTable(float gain);
  std::array<std::uint8_t, 256> output{};
  std::array<std::uint8_t, 256> clips{};
};

// The gain as the archive uses it: the text converted by StrToFloat and
// stored as the nearest 32-bit float. Text that converts to a value outside
// the float range is refused like text that does not convert.
float GainFromText(std::string_view text, std::string_view decimalSeparator);

// Scales count samples in place.
void ApplyGain(std::uint8_t* samples, std::uint32_t count, float gain);

// How many of the samples the gain would clamp; changes nothing.
std::uint32_t CountClippedSamples(std::span<const std::uint8_t> samples, float gain);

}  // namespace tamberlo
