#pragma once

// Levels of a signal held in memory: peak, RMS and mean, runs of samples at
// full scale, the noise floor, and where sound begins and ends. A signal
// is a span of levels from -1 to 1 (full scale); device samples (8-bit
// unsigned, 128 the zero level) and 16-bit samples convert to it, and
// clipping is counted on the samples themselves, whose full scale is exact.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tamberlo::measure {

// The 8-bit scale: 128 steps to full scale, as the sound file library reads
// 8-bit samples, so that a device sample and its level convert both ways.
inline constexpr double kDeviceStepsPerFullScale = 128.0;
inline constexpr double kPcm16StepsPerFullScale = 32768.0;
// Fewer samples in a row at full scale happen in a loud waveform's peaks;
// this many are a waveform cut flat.
inline constexpr std::size_t kClippingRunLength = 3;
// The noise floor is the level of the quietest stretch this long: longer
// than a pause between syllables, shorter than one between words.
inline constexpr double kNoiseWindowMs = 100.0;

double ToDb(double amplitude);  // -inf for 0
double FromDb(double db);

std::vector<float> DeviceLevels(std::span<const std::uint8_t> samples);
std::vector<float> Pcm16Levels(std::span<const std::int16_t> samples);

double Peak(std::span<const float> signal);  // 0 for nothing
double Rms(std::span<const float> signal);   // 0 for nothing
double Mean(std::span<const float> signal);  // the offset; 0 for nothing

struct ClippingRuns {
  std::size_t runs = 0;     // of kClippingRunLength or more samples in a row at one end of the scale
  std::size_t samples = 0;  // in those runs
};
// At 0 or 255 for device samples, at -32768 or 32767 for 16-bit ones.
ClippingRuns FindClippingRuns(std::span<const std::uint8_t> samples);
ClippingRuns FindClippingRuns(std::span<const std::int16_t> samples);

// The RMS of the quietest kNoiseWindowMs of the signal (of all of it when
// it is shorter); 0 for nothing.
double NoiseFloor(std::span<const float> signal, std::uint32_t rate);

// The first and the last sample at or above level (as a trim finds them);
// nothing when none is.
std::optional<std::size_t> FirstAtOrAbove(std::span<const float> signal, double level);
std::optional<std::size_t> LastAtOrAbove(std::span<const float> signal, double level);

// The samples of ms at the start or the end of the signal (all of it when
// it is shorter).
std::span<const float> Head(std::span<const float> signal, double ms, std::uint32_t rate);
std::span<const float> Tail(std::span<const float> signal, double ms, std::uint32_t rate);

// Samples to seconds and back at rate.
double Seconds(std::size_t samples, std::uint32_t rate);
std::size_t SamplesIn(double ms, std::uint32_t rate);

}  // namespace tamberlo::measure
