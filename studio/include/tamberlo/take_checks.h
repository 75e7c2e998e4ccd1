#pragma once

// What a take is checked for as soon as it is made, said in words beside
// the prompt. A take with a problem is kept like any other: the user
// decides.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamberlo::takes {

enum class Finding {
  kClipped,         // a run of samples at full scale
  kTooQuiet,        // its peak below kTooQuietDbfs
  kEmpty,           // nothing above the trim level
  kStartedTooLate,  // sound above the trim level within its first kLateStartMs, which the pre-roll should keep silent
  kNoisyRoom,       // the level before its first sound (and the trim's margin) above kNoisyRoomDbfs
  kTooLong,         // its sound more than kLengthFactor times a placeholder of the same text
  kTooShort,        // less than 1 / kLengthFactor times: a repeated or a missing phrase
};
// "clipped", "too quiet", "empty", "started too late", "noisy room",
// "too long", "too short".
const char* FindingWord(Finding finding);
// The words of findings, joined by ", "; "" for none.
std::string FindingsText(const std::vector<Finding>& findings);

// A voice read for a recording peaks far above this.
inline constexpr double kTooQuietDbfs = -30.0;
// A quiet room stays below this while nobody speaks; its loudest moment
// before the voice counts (the trim level itself lies above it).
inline constexpr double kNoisyRoomDbfs = -50.0;
inline constexpr double kLateStartMs = 20.0;
inline constexpr double kLengthFactor = 2.0;

struct TakeCheck {
  std::vector<Finding> findings;  // in the order of Finding
  double seconds = 0;             // the take's sound, from its first to its last sample above the trim level
};

// Checks 16-bit mono samples at rate against the trim level the build
// uses (dBFS) and, when known, the seconds a placeholder of the same text
// takes (measured as the take is: its sound from first to last above the
// trim level).
TakeCheck CheckTake(std::span<const std::int16_t> samples, std::uint32_t rate, double trimDbfs,
                    std::optional<double> placeholderSeconds);

// The seconds of sound in samples, as CheckTake measures them: 0 for none
// above the trim level.
double SoundSeconds(std::span<const std::int16_t> samples, std::uint32_t rate, double trimDbfs);

// What a level meter shows of the latest samples: their peak and RMS in
// dBFS (-inf for silence).
struct MeterLevel {
  double peakDbfs = 0;
  double rmsDbfs = 0;
};
MeterLevel MeterLevelOf(std::span<const std::int16_t> samples);

}  // namespace tamberlo::takes
