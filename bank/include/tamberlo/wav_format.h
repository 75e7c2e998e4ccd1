#pragma once

// The one WAV layout the device plays and the pack reads: the canonical
// 44-byte header of 8-bit unsigned mono PCM, then the samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/settings.h"

namespace tamberlo {

inline constexpr std::size_t kWavHeaderSize = 44;      // the canonical header; samples follow it
inline constexpr std::size_t kWavDataSizeOffset = 40;  // little-endian 32-bit data size
inline constexpr std::uint8_t kZeroLevel = 128;        // 8-bit unsigned silence

// The data size field of a header (at least kWavHeaderSize bytes).
std::uint32_t WavDataSize(std::span<const std::uint8_t> header);

// The 44-byte header of mono PCM at bitsPerSample (8: unsigned, 16:
// signed little-endian) for dataSize bytes of samples.
std::array<std::uint8_t, kWavHeaderSize> MonoPcmWavHeader(std::uint32_t dataSize, std::uint32_t sampleRate,
                                                          std::uint16_t bitsPerSample);

// The header the device's recordings have: 8-bit unsigned mono.
std::array<std::uint8_t, kWavHeaderSize> CanonicalWavHeader(std::uint32_t dataSize, std::uint32_t sampleRate);

// A whole plain WAV file: the canonical header, then samples.
std::vector<std::uint8_t> PlainWavFile(std::span<const std::uint8_t> samples, std::uint32_t sampleRate);

// What keeps a recording from being a plain 44-byte 8-bit mono PCM WAV:
// one line per problem, none when it is plain. file holds at least the
// first kWavHeaderSize bytes when fileSize allows.
std::vector<std::string> PlainWavProblems(std::span<const std::uint8_t> file, std::uint64_t fileSize);

// What a recording is, for the user: "16-bit, 2 channels, 44100 Hz" or
// "8-bit μ-law, 1 channel, 8000 Hz" from the fields of the 44-byte header,
// "not a WAV file" when it has no RIFF WAVE header with a "fmt " chunk where
// the plain header has it, "an empty file". file holds its first bytes (at
// least kWavHeaderSize when fileSize allows).
std::string WavFormatText(std::span<const std::uint8_t> file, std::uint64_t fileSize);

// Why a WAV whose format reads like the device's may still not be plain,
// each in words that follow its WavFormatText: "not PCM", "a "LIST" chunk
// before its samples", "a 46-byte header, not the plain 44", a data size
// that is not what follows the header. None for a file that is no WAV, or
// whose format says it all. start holds the file's first bytes: as many as
// reach its data chunk (see ReadWavLayout) name every chunk before it.
std::vector<std::string> NotPlainReasons(std::span<const std::uint8_t> start, std::uint64_t fileSize);

// The rate a plain recording's header names, and the device's for any
// other (or for a rate no sound has).
inline constexpr std::uint32_t kFallbackPlaybackRate = kDeviceRate;
std::uint32_t PlaybackRate(std::span<const std::uint8_t> file, std::uint64_t fileSize);

// Any RIFF WAVE file, as far as its chunks say: where its samples begin and
// how many bytes its data chunk claims, and the rate its fmt chunk names.
struct WavLayout {
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;  // as the data chunk's size field says, whatever the file holds
  std::optional<std::uint32_t> sampleRate;
  std::vector<std::string> chunksBefore;  // the ids of the chunks between "fmt " and "data", in file order
};

// Reads up to into.size() bytes at offset; returns how many it read.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// Walks the chunks of a file of fileSize bytes to its data chunk. nullopt
// when it is not RIFF WAVE or its chunks end before a data chunk.
std::optional<WavLayout> ReadWavLayout(const ReadAt& readAt, std::uint64_t fileSize);

}  // namespace tamberlo
