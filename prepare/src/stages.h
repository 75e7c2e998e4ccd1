#pragma once

// The stages a recording passes through once it is mono at the output rate,
// as levels from -1 to 1: each small enough to test on a hand-made signal.

#include <cstdint>
#include <span>
#include <vector>

#include "tamberlo/levels.h"
#include "tamberlo/loudness.h"

namespace tamberlo::prepare::stages {

// The 8-bit scale: the sound file library's own for 8-bit samples, so that
// an 8-bit recording at the device's rate comes out as it went in.
inline constexpr double kStepsPerFullScale = measure::kDeviceStepsPerFullScale;
inline constexpr double kLimiterWindowMs = 5.0;  // how early the limiter starts turning the gain down
// Far below the lowest voice (about 80 Hz): what lies under it is a
// microphone's offset and its drift, which hide silence from trimming and
// turn the fades into steps.
inline constexpr double kDcCutoffHz = 20.0;

// Levels and loudness are measured as every report measures them.
using measure::FromDb;
using measure::Loudness;
using measure::Peak;
using measure::ToDb;

// Removes a steady offset with a first-order high-pass at kDcCutoffHz,
// block by block, started as if the signal had always been at the mean of
// its first 1 / kDcCutoffHz seconds (as far as the first block goes), so
// that an offset from the start leaves no transient behind.
class DcRemover {
 public:
  explicit DcRemover(std::uint32_t rate);
  void Process(std::span<float> block);

 private:
  std::uint32_t rate_;
  double pole_;
  bool started_ = false;
  double previousIn_ = 0;
  double previousOut_ = 0;
};

// Samples from begin up to end.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const Stretch&) const = default;
};

// Shorter runs of zero samples happen within sound (at a zero crossing, in
// an 8-bit recording's quietest moments); a run this long is a pause of
// digital silence.
inline constexpr double kDigitalSilenceMs = 1.0;

// Finds the runs of digital silence (exact zeros, at least
// kDigitalSilenceMs long) in a signal read block by block.
class SilenceFinder {
 public:
  explicit SilenceFinder(std::uint32_t rate);
  void Process(std::span<const float> block);
  // The runs found, in samples from the start.
  std::vector<Stretch> Finish();

 private:
  std::size_t shortest_;
  std::size_t position_ = 0;
  std::size_t zerosSince_ = 0;  // where the zeros up to position_ began
  std::vector<Stretch> runs_;
};

// The samples at outputRate whose instants lie within the runs found at
// inputRate (the resampler keeps every instant where it was).
std::vector<Stretch> AtRate(std::span<const Stretch> runs, std::uint32_t inputRate, std::uint32_t outputRate);

// Makes the samples within the runs exactly 0 again, whatever a filter's
// tail or a resampler's ringing left there; offset is where the signal
// starts among the runs' samples (what trimming took from its start).
// Every later stage keeps a 0 a 0, and rounding makes it the zero level.
void KeepDigitalSilence(std::span<float> signal, std::span<const Stretch> runs, std::size_t offset);

struct Trimmed {
  std::size_t cutBefore = 0;  // samples taken from the start
  std::size_t cutAfter = 0;   // and from the end
};

// Keeps what lies between the first and the last sample at or above the
// threshold, and margin ms before and after it (as far as the signal
// goes). A signal that never reaches the threshold becomes empty.
Trimmed Trim(std::vector<float>& signal, double thresholdDbfs, double marginMs, std::uint32_t rate);

// Scales the signal by gain dB.
void Amplify(std::span<float> signal, double gainDb);

struct Limited {
  std::size_t samples = 0;  // turned down
  double deepestDb = 0;     // the most any sample was turned down, as a negative gain
};

// Gain reduction so that no sample passes ceiling (a level, not dB): the
// gain each sample needs, spread to its neighbours and then smoothed,
// which keeps it at or below what every sample needs.
Limited LimitPeaks(std::vector<float>& signal, double ceiling, std::uint32_t rate);

// Fades in and out over fadeMs (at most half the signal each way): the
// first and the last sample become exactly 0. Returns the fade's length in
// samples, each way.
std::size_t Fade(std::vector<float>& signal, double fadeMs, std::uint32_t rate);

struct Quantised {
  std::vector<std::uint8_t> samples;  // 8-bit unsigned, 128 the zero level
  std::uint64_t clipped = 0;          // samples held at 0 or 255 beyond the rounding's own half step
};

// Rounds to 8 bits. With dither, triangular noise of one step each way is
// added first, the same on every run and each sample's own, but never to
// digital silence (below -120 dBFS).
Quantised Quantise(std::span<const float> signal, bool dither);

// The 8-bit samples as levels again, for measuring what the device plays.
inline std::vector<float> Levels(std::span<const std::uint8_t> samples) { return measure::DeviceLevels(samples); }

}  // namespace tamberlo::prepare::stages
