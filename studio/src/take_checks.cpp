/*
 * Judges a recorded take from its 16-bit samples. They are turned into float levels, and the
 * stretch from the first to the last sample at or above the trim level counts as the sound, whose
 * place and length the later checks use. CheckTake adds its findings in a fixed order, while
 * SoundSeconds measures a placeholder by the same stretch, so that the two lengths can be
 * compared. Nothing is kept between calls.
 */
#include "tamberlo/take_checks.h"

#include "tamberlo/levels.h"
#include "tamberlo/settings.h"

namespace tamberlo::takes {
namespace {

struct SoundSpan {
  std::size_t first = 0;
  std::size_t last = 0;
};

std::optional<SoundSpan> SoundIn(std::span<const float> signal, double trimDbfs) {
  const double level = measure::FromDb(trimDbfs);
  const std::optional<std::size_t> first = measure::FirstAtOrAbove(signal, level);
  if (!first) return std::nullopt;
  // The last is read without a test: a first sample at this same level exists, so at least that
  // one is found again.
  return SoundSpan{*first, *measure::LastAtOrAbove(signal, level)};
}

double SecondsOf(const SoundSpan& sound, std::uint32_t rate) {
  // Both ends belong to the sound, hence the 1: samples 100 to 899 are 800, or 0.1 s at 8000 a
  // second.
  return measure::Seconds(sound.last - sound.first + 1, rate);
}

}  // namespace

const char* FindingWord(Finding finding) {
  switch (finding) {
    case Finding::kClipped:
      return "clipped";
    case Finding::kTooQuiet:
      return "too quiet";
    case Finding::kEmpty:
      return "empty";
    case Finding::kStartedTooLate:
      return "started too late";
    case Finding::kNoisyRoom:
      return "noisy room";
    case Finding::kTooLong:
      return "too long";
    case Finding::kTooShort:
      return "too short";
  }
  // Reached only by a value that is none of the enumerators. Without a default case, compilers can
  // warn of one left out.
  return "";
}

std::string FindingsText(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding finding : findings) text += (text.empty() ? "" : ", ") + std::string(FindingWord(finding));
  return text;
}

double SoundSeconds(std::span<const std::int16_t> samples, std::uint32_t rate, double trimDbfs) {
  const std::vector<float> signal = measure::Pcm16Levels(samples);
  const std::optional<SoundSpan> sound = SoundIn(signal, trimDbfs);
  return sound ? SecondsOf(*sound, rate) : 0.0;
}

TakeCheck CheckTake(std::span<const std::int16_t> samples, std::uint32_t rate, double trimDbfs,
                    std::optional<double> placeholderSeconds) {
  TakeCheck check;
  const std::vector<float> signal = measure::Pcm16Levels(samples);
  if (measure::FindClippingRuns(samples).runs > 0) check.findings.push_back(Finding::kClipped);
  const std::optional<SoundSpan> sound = SoundIn(signal, trimDbfs);
  // Nothing to speak of: too quiet says less than empty does.
  if (!sound) {
    check.findings.push_back(Finding::kEmpty);
    return check;
  }
  if (measure::Peak(signal) < measure::FromDb(kTooQuietDbfs)) check.findings.push_back(Finding::kTooQuiet);
  // Sound this near the first sample suggests that the voice was already speaking when the
  // recording began.
  if (sound->first < measure::SamplesIn(kLateStartMs, rate)) check.findings.push_back(Finding::kStartedTooLate);
  // The room before the voice, without its onset: the margin the trim
  // keeps before the first sound.
  const std::size_t onset = measure::SamplesIn(kTrimMarginMs, rate);
  // With the first sound at sample 1000 and a margin of 160, the first 840 are the room. A sound
  // within the margin leaves none, and the room is not judged.
  const std::span<const float> before = std::span(signal).first(sound->first > onset ? sound->first - onset : 0);
  if (!before.empty() && measure::Peak(before) > measure::FromDb(kNoisyRoomDbfs)) {
    check.findings.push_back(Finding::kNoisyRoom);
  }
  check.seconds = SecondsOf(*sound, rate);
  if (placeholderSeconds && *placeholderSeconds > 0) {
    // Were the factor 2, a placeholder of 3 s would allow takes from 1.5 s to 6 s, both included.
    // A placeholder of 0 s, which SoundSeconds gives for silence, is not compared.
    if (check.seconds > *placeholderSeconds * kLengthFactor) check.findings.push_back(Finding::kTooLong);
    if (check.seconds < *placeholderSeconds / kLengthFactor) check.findings.push_back(Finding::kTooShort);
  }
  return check;
}

MeterLevel MeterLevelOf(std::span<const std::int16_t> samples) {
  const std::vector<float> signal = measure::Pcm16Levels(samples);
  return {measure::ToDb(measure::Peak(signal)), measure::ToDb(measure::Rms(signal))};
}

}  // namespace tamberlo::takes
