#pragma once

// What a speaking process hands over to the one that asked it (a forked
// child to its parent, tamberlo-speak.exe to tamberlo-cli.exe): the rate
// its engine spoke at, then the samples.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "speech_types.h"
#include "tamberlo/little_endian.h"

namespace tamberlo::prompts::engine {

// The rate as 4 bytes little-endian (Flite's voices have their own), then
// the samples, 16-bit little-endian.
inline constexpr std::size_t kRateBytes = 4;
inline constexpr std::size_t kMaxBytes = kRateBytes + kMaxSamples * sizeof(std::int16_t);
inline constexpr std::size_t kMaxVoiceListBytes = 1024 * 1024;  // a few hundred voices of a line each
// tamberlo-speak.exe's first argument for ListVoices rather than Speak: no
// voice is named so.
inline constexpr const char* kListVoicesFlag = "--list-voices";

// Rates a speech engine speaks at; anything else is no engine's hand-over.
inline constexpr std::uint32_t kLowestSpeechRate = 8000;
inline constexpr std::uint32_t kHighestSpeechRate = 48000;

inline std::vector<std::uint8_t> HandedOver(const Speech& speech) {
  std::vector<std::uint8_t> bytes(kRateBytes + speech.samples.size() * sizeof(std::int16_t));
  le::Write(bytes.data(), static_cast<std::uint32_t>(speech.rate), static_cast<int>(kRateBytes));
  // The samples in this machine's order, which is little-endian on every
  // machine this builds for.
  if (!speech.samples.empty()) std::memcpy(bytes.data() + kRateBytes, speech.samples.data(), bytes.size() - kRateBytes);
  return bytes;
}

struct HandedSpeech {
  std::uint32_t rate = 0;
  std::span<const std::uint8_t> samples;  // 16-bit little-endian
};

// What HandedOver gave, read back; nullopt for bytes no engine hands over.
inline std::optional<HandedSpeech> ReadHandedOver(std::span<const std::uint8_t> handed) {
  if (handed.size() < kRateBytes || (handed.size() - kRateBytes) % 2 != 0) return std::nullopt;
  const std::uint32_t rate = le::Read(handed.data(), static_cast<int>(kRateBytes));
  if (rate < kLowestSpeechRate || rate > kHighestSpeechRate) return std::nullopt;
  return HandedSpeech{rate, handed.subspan(kRateBytes)};
}

}  // namespace tamberlo::prompts::engine
