#pragma once

// The system's sound input, read as it arrives: on Linux the desktop's
// sound server (PulseAudio's API, which PipeWire serves too), on Windows
// the wave input.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "tamberlo/errors.h"

namespace tamberlo::sound {

// Nothing to record from: no sound server answers, or it has no input.
// The detail is the system's reason.
class ENoSoundInputError : public Exception {
 public:
  explicit ENoSoundInputError(std::string detail);
};

// The sound input could not even be started.
class ESoundInputError : public Exception {
 public:
  using Exception::Exception;
};

// Why nothing records where the system has no sound input, as words that
// follow a colon; ENoSoundInputError's message is the same words as a
// sentence.
inline constexpr const char* kNoSoundInputText = "there is no sound input";
// What an input that ended while it was read says, as a sentence.
inline constexpr const char* kSoundInputStoppedText = "The sound input stopped";

// The rate takes are recorded at unless the input offers only another: a
// studio's own, far above what any device plays.
inline constexpr std::uint32_t kCaptureRate = 48000;
// How much arrives at a time: a level meter moves at least 20 times a
// second, and the input lags what is said by about this much.
inline constexpr std::uint32_t kCaptureBlockMilliseconds = 10;

// What the input says, on a thread of its own: that it records (once the
// system took the stream), 16-bit mono samples as they arrive, and once,
// why it ended when it ends by itself (a full sentence,
// kNoSoundInputText's or kSoundInputStoppedText's with the system's
// reason). None is called once the input is destroyed.
struct InputCallbacks {
  std::function<void()> started;
  std::function<void(std::span<const std::int16_t>)> samples;
  std::function<void(const std::string& why)> ended;
};

class SoundInput {
 public:
  virtual ~SoundInput() = default;
  // Samples per second of what it hands over.
  virtual std::uint32_t Rate() const = 0;
};

// Starts reading the system's default sound input, 16-bit mono at rate,
// and returns at once: a server that does not answer, or has no input,
// ends it through callbacks.ended, so that a hung server never holds up
// the caller. Throws ESoundInputError when nothing can even be started.
std::unique_ptr<SoundInput> OpenSoundInput(std::uint32_t rate, InputCallbacks callbacks);

// "There is no sound input: REASON", as the input's end says it.
std::string NoSoundInputSentence(const std::string& reason);

}  // namespace tamberlo::sound
