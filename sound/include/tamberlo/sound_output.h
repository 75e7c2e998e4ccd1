#pragma once

// The system's sound output, played through until the sound ends: on Linux
// the desktop's sound server, on Windows the wave output.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tamberlo/errors.h"

namespace tamberlo::sound {

// Nothing to play on: no sound server answers, or the system has no
// output device. The detail is the system's reason.
class ENoSoundOutputError : public Exception {
 public:
  explicit ENoSoundOutputError(std::string detail);
};

// The sound output refused the sound, or failed while it played.
class ESoundOutputError : public Exception {
 public:
  using Exception::Exception;
};

// Why nothing plays where the system has no sound output, as words that
// follow a colon (the window's warning); ENoSoundOutputError's message is
// the same words as a sentence.
inline constexpr const char* kNoSoundOutputText = "there is no sound output";

// How often the output is looked at while it plays: a stop is heard within
// about this long.
inline constexpr std::uint32_t kWriteMilliseconds = 20;
// What a sound server is handed ahead of what is heard: a machine too busy
// to run the player for less than this long leaves no gap in the sound
// (100 ms left one in a test run). A stop while writing drops it all at
// once; one during the last of a sound waits for its end, this long at most.
inline constexpr std::uint32_t kAheadMilliseconds = 400;

// The samples (one byte each, 8-bit mono) that last milliseconds at rate;
// at least one.
inline std::uint32_t SamplesIn(std::uint32_t milliseconds, std::uint32_t rate) {
  const auto samples = static_cast<std::uint32_t>(std::uint64_t{rate} * milliseconds / 1000);
  return samples > 0 ? samples : 1;
}

enum class Played { kWhole, kStopped };

// Plays 8-bit unsigned mono samples (128 the zero level) at rate on the
// system's default sound output and returns once they have been heard; or,
// soon after stop becomes true, drops what is queued and returns kStopped.
// stop may be set from a signal handler. onOpened hears that the output
// took the sound, before the first sample is written.
Played PlayAndWait(std::span<const std::uint8_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened = {});
// The same for 16-bit signed mono samples: a take as it was recorded.
Played PlayAndWait(std::span<const std::int16_t> samples, std::uint32_t rate, const std::atomic<bool>& stop,
                   const std::function<void()>& onOpened = {});

}  // namespace tamberlo::sound
