#pragma once

// A gain that clips, told in words: which recordings, how many samples,
// and what fixes it, the same from the command line and the window.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tamberlo/voice_bank.h"

namespace tamberlo {

// The recordings named one by one in the message; the rest are counted.
inline constexpr std::size_t kClippedRecordingsNamed = 10;

// The samples a gain clipped, gathered as the recordings are packed.
class GainClipping {
 public:
  // A recording packed: counted when the gain clipped any of its samples.
  // notPlain: packed byte for byte although it is no plain 8-bit mono WAV.
  void Add(const std::string& name, std::uint32_t clipped, bool notPlain);
  void Add(const PackedRecording& packed);
  bool Any() const { return samples_ > 0; }
  std::uint64_t Samples() const { return samples_; }

  // Where the user sets the gain, for the fix the message names.
  enum class Setting { kOption, kWindowField };
  // Empty when nothing clipped. prepared: the recordings were prepared
  // (converted) on their way in, at the prepared level unless gained.
  std::string Message(float gain, Setting setting, bool prepared) const;

 private:
  struct Clipped {
    std::string name;
    std::uint32_t samples = 0;
  };
  std::vector<Clipped> recordings_;
  std::vector<std::string> notPlain_;
  std::uint64_t samples_ = 0;
};

}  // namespace tamberlo
