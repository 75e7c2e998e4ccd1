#include "shape.h"

#include <cmath>
#include <optional>

#include "messages.h"

namespace tamberlo::prepare {

Shaped Shape(std::vector<float>& signal, const Options& options, const std::string& label) {
  Shaped shaped;
  if (options.trimDbfs && !signal.empty()) {
    shaped.trimmed = stages::Trim(signal, *options.trimDbfs, kTrimMarginMs, options.rate);
    if (signal.empty()) {
      shaped.warnings.push_back(RecordingName(label) + " lies wholly below the trim level of " +
                                Decibels(*options.trimDbfs) + " dBFS: nothing of it is left");
    }
  }
  // Measured on the mono signal at the output rate: what the device plays
  // before the level changes.
  shaped.loudnessBeforeLufs = stages::Loudness(signal, options.rate);
  if (options.loudnessLufs && std::isfinite(shaped.loudnessBeforeLufs)) {
    shaped.gainDb = *options.loudnessLufs - shaped.loudnessBeforeLufs;
    stages::Amplify(signal, shaped.gainDb);
  }
  if (options.loudnessLufs || options.peakDbfs) {
    shaped.limited =
        stages::LimitPeaks(signal, stages::FromDb(options.peakDbfs.value_or(kDefaultPeakDbfs)), options.rate);
  }
  return shaped;
}

namespace {

// A recording that gives samples, every one of them the zero level: digital
// silence from the start, or sound too quiet for 8 bits.
std::optional<std::string> SilenceWarning(std::span<const float> signal, double peakPlayed, const Options& options,
                                          const std::string& label) {
  if (peakPlayed > 0 || signal.empty()) return std::nullopt;
  const double peak = stages::Peak(signal);
  if (peak == 0) {
    return RecordingName(label) + " comes out as pure silence: every sample it gives is exactly the zero level";
  }
  const std::string why =
      options.loudnessLufs ? "at the loudness of " + Decibels(*options.loudnessLufs) + " LUFS its " : "its ";
  return RecordingName(label) + " comes out as pure silence: " + why + "peak of " + Decibels(stages::ToDb(peak)) +
         " dBFS is below half of the smallest step 8 bits hold, so every sample rounds to the zero level";
}

}  // namespace

Rounded Round(std::vector<float>& signal, std::span<const stages::Stretch> silence, std::size_t offset,
              const Options& options, const std::string& label) {
  Rounded rounded;
  stages::KeepDigitalSilence(signal, silence, offset);
  rounded.fadeSamples = stages::Fade(signal, options.fadeMs, options.rate);
  rounded.quantised = stages::Quantise(signal, options.dither);
  const std::vector<float> played = stages::Levels(rounded.quantised.samples);
  const double peakPlayed = stages::Peak(played);
  rounded.peakAfterDbfs = stages::ToDb(peakPlayed);
  rounded.loudnessAfterLufs = stages::Loudness(played, options.rate);
  if (std::optional<std::string> warning = SilenceWarning(signal, peakPlayed, options, label)) {
    rounded.warnings.push_back(std::move(*warning));
  }
  return rounded;
}

}  // namespace tamberlo::prepare
