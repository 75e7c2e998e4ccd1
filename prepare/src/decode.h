#pragma once

// Decoding: a recording read in blocks, mixed to mono (or one channel
// taken), its offset removed and resampled to the output rate, with what
// the user should know about the input itself.

#include <sndfile.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sound_file.h"
#include "stages.h"
#include "tamberlo/prepare.h"

namespace tamberlo::prepare {

// A recording's signal kept in memory between the stages that read it, at
// most (512 KiB: 16 s at the device's rate, longer than most prompts). A
// longer one is decoded again for each stage after the first reading, so
// that memory stays within a few MiB whatever its length.
inline constexpr std::size_t kSamplesHeldAtMost = 128 * 1024;

// What the first reading learnt of the recording.
struct Decoded {
  double peak = 0;     // of the loudest channel taken, before resampling
  double mixPeak = 0;  // of the mono signal before resampling
  sf_count_t framesRead = 0;
  std::size_t length = 0;  // samples of the signal at the output rate
  // Where the input was digital silence, in samples of the signal.
  std::vector<stages::Stretch> silence;
  // A length its header does not give, channels that cancel in the mix,
  // nothing to convert.
  std::vector<std::string> warnings;
};

// The recording as one mono signal at the output rate: read in blocks,
// mixed to mono (or one channel taken), its offset removed, resampled. It
// is read once by Decode, and again block by block by every stage after
// it: from memory while it is short (heldAtMost), decoded again from the
// recording when it is longer.
class MonoSignal {
 public:
  using OnBlock = std::function<void(std::span<const float>)>;

  MonoSignal(const OpenedSound& sound, const Options& options, std::size_t heldAtMost = kSamplesHeldAtMost);

  // The first reading; onBlock hears every block of the signal as it is
  // made, and onLetGo what was held of it at the moment it is let go for
  // being too long to hold (the blocks after it are heard as before).
  // Throws EPrepareError when the recording is cut short or damaged, lacks
  // the channel asked for, or passes what one recording may hold.
  Decoded Decode(const OnBlock& onBlock, const OnBlock& onLetGo = {});

  // The samples from begin to end again, block by block. Throws
  // EPrepareError when the recording no longer gives them (it changed).
  void Replay(std::size_t begin, std::size_t end, const OnBlock& onBlock) const;

  // The whole signal while it is held in memory; nothing once it is not.
  std::optional<std::span<const float>> Held() const;

 private:
  // Reads sound from its start, handing each block of the signal on.
  // onInput hears each block of the recording as it is read, and says
  // whether to read more.
  void Read(const OpenedSound& sound, Decoded& decoded, const std::function<bool(std::span<float>)>& onInput,
            const OnBlock& onBlock) const;

  const OpenedSound& sound_;
  const Options& options_;
  std::size_t heldAtMost_;
  std::vector<float> held_;
  bool holds_ = true;
  std::size_t length_ = 0;
};

// The recording at its own rate as Decode reads it, before any stage:
// refused as Decode refuses it, and once it passes what one recording may
// hold at the output rate.
std::vector<float> ReadSourceSignal(const OpenedSound& sound, const Options& options);

// A WAV whose data chunk claims more than the file holds has lost its end:
// refused, as the pack refuses it, rather than prepared shorter.
void RefuseCutWav(const OpenedSound& sound);

}  // namespace tamberlo::prepare
