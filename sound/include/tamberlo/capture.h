#pragma once

// Takes from the sound input: the input runs from the moment a list is
// open, so that a take can reach back before the key that starts it (the
// first syllable is never lost), through a ring buffer held only in
// memory. What a level meter shows comes from here too.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tamberlo/sound_input.h"

namespace tamberlo::sound {

// A take starts this long before the key that starts it (and the input's
// own lag of a block or two before that): a voice that begins with the
// key keeps its first syllable, and the build's trim removes the silence.
inline constexpr std::uint32_t kPreRollMilliseconds = 500;
// What a level meter shows: the peak and loudness of the last this long.
inline constexpr std::uint32_t kMeterMilliseconds = 50;
// A take stops by itself after this long: a prompt lasts seconds, ten
// minutes is a take left running, and memory stays bounded (55 MiB).
inline constexpr std::uint32_t kLongestTakeSeconds = 600;

struct Take {
  std::vector<std::int16_t> samples;  // 16-bit mono, the pre-roll first
  std::uint32_t rate = 0;
  std::size_t preRollSamples = 0;  // of them from before the take began
  std::string interruption;        // why it ended by itself (the input stopped, too long), as a sentence
};

class Capture {
 public:
  using Opener = std::function<std::unique_ptr<SoundInput>(std::uint32_t rate, InputCallbacks callbacks)>;
  explicit Capture(Opener open = OpenSoundInput);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Starts the input, or starts it again when it ended; one that runs is
  // left alone. Problem says why it does not run.
  void Open();
  // Empty while the input runs or is starting; otherwise why it does not,
  // as a sentence ("There is no sound input: Connection refused").
  std::string Problem() const;
  std::uint32_t Rate() const;
  // The input records: what is said from now on arrives.
  bool Listening() const;

  // Starts a take with what the ring buffer holds of the last
  // kPreRollMilliseconds.
  void BeginTake();
  bool Recording() const;
  // A take that ended by itself (the input stopped, or it ran too long):
  // EndTake hands it over with its interruption.
  bool TakeEnded() const;
  // Everything that arrived since the take began, its pre-roll before it.
  Take EndTake();
  void AbandonTake();

  // The last kMeterMilliseconds of input, and whether the take in progress
  // (or the last one) clipped, as the take checks count clipping (see
  // measure::kClippingRunLength): a clip light stays lit for the take.
  std::vector<std::int16_t> Recent() const;
  bool Clipped() const;
  // Every sample that arrived since the input started, for waiting on.
  std::uint64_t SamplesArrived() const;

 private:
  void Listen();
  void Arrived(std::span<const std::int16_t> samples);
  void Ended(const std::string& why);
  void RingFor(std::uint32_t rate);  // empties the ring, sized for rate
  void Keep(std::int16_t sample);
  std::vector<std::int16_t> Latest(std::size_t count) const;  // from the ring, oldest first

  Opener open_;
  std::unique_ptr<SoundInput> input_;
  mutable std::mutex mutex_;  // guards what follows, which the input's thread writes
  std::uint32_t rate_ = kCaptureRate;
  std::string problem_;
  bool listening_ = false;
  std::vector<std::int16_t> ring_;  // the last kPreRollMilliseconds, circular
  std::size_t ringNext_ = 0;
  std::size_t ringFilled_ = 0;
  std::uint64_t arrived_ = 0;
  bool recording_ = false;
  Take take_;
  std::size_t fullScaleRun_ = 0;
  bool clipped_ = false;
};

}  // namespace tamberlo::sound
