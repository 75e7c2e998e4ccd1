/*
 * Builds and judges WAV headers of one plain shape: a single PCM channel behind a 44-byte header
 * whose fields sit at fixed offsets. One side makes such a header, or a whole file around samples.
 * The other takes the start of a file with the size of the whole and tells how it departs from
 * that shape, by looking at fixed offsets or by walking the chunks with ReadWavLayout. Reads at
 * fixed offsets check no bounds, so a length test must come before them.
 */
#include "tamberlo/wav_format.h"

#include <algorithm>
#include <cstring>

#include "tamberlo/little_endian.h"
#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"
#include "tamberlo/utf8.h"

namespace tamberlo {
namespace {

// Compares exactly four bytes, so the space in "fmt " counts and the tag's terminator does not.
// Bounds are not checked: at + 4 must lie within bytes.
bool TagAt(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag) {
  return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

}  // namespace

std::uint32_t WavDataSize(std::span<const std::uint8_t> header) {
  return le::Read(header.data() + kWavDataSizeOffset, 4);
}

std::array<std::uint8_t, kWavHeaderSize> MonoPcmWavHeader(std::uint32_t dataSize, std::uint32_t sampleRate,
                                                          std::uint16_t bitsPerSample) {
  const std::uint32_t frameBytes = bitsPerSample / 8u;
  std::array<std::uint8_t, kWavHeaderSize> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own tag and size field, 8 bytes: 44 - 8 = 36, so 1000 bytes of
  // samples give 1036.
  le::Write(&h[4], 36 + dataSize, 4);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  le::Write(&h[16], 16, 4);                       // fmt chunk size
  le::Write(&h[20], 1, 2);                        // PCM
  le::Write(&h[22], 1, 2);                        // mono
  le::Write(&h[24], sampleRate, 4);               // samples per second
  le::Write(&h[28], sampleRate * frameBytes, 4);  // bytes per second
  le::Write(&h[32], frameBytes, 2);               // bytes per sample frame
  le::Write(&h[34], bitsPerSample, 2);            // bits per sample
  std::memcpy(&h[36], "data", 4);
  le::Write(&h[kWavDataSizeOffset], dataSize, 4);
  return h;
}

std::array<std::uint8_t, kWavHeaderSize> CanonicalWavHeader(std::uint32_t dataSize, std::uint32_t sampleRate) {
  return MonoPcmWavHeader(dataSize, sampleRate, 8);
}

std::vector<std::uint8_t> PlainWavFile(std::span<const std::uint8_t> samples, std::uint32_t sampleRate) {
  const auto header = CanonicalWavHeader(static_cast<std::uint32_t>(samples.size()), sampleRate);
  std::vector<std::uint8_t> file(header.size() + samples.size());
  std::copy(header.begin(), header.end(), file.begin());
  std::copy(samples.begin(), samples.end(), file.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return file;
}

// Past the length test it gathers problems instead of stopping at the first; an empty result means
// plain. file may hold just the start, as long as that covers the header, while fileSize is the
// size of the whole.
std::vector<std::string> PlainWavProblems(std::span<const std::uint8_t> file, std::uint64_t fileSize) {
  if (fileSize < kWavHeaderSize || file.size() < kWavHeaderSize) {
    return {"shorter than the 44-byte header (" + std::to_string(fileSize) + " bytes)"};
  }
  std::vector<std::string> problems;
  if (!TagAt(file, 0, "RIFF")) problems.emplace_back("no \"RIFF\" tag at byte 0");
  if (!TagAt(file, 8, "WAVE")) problems.emplace_back("no \"WAVE\" tag at byte 8");
  if (!TagAt(file, 12, "fmt ")) {
    problems.emplace_back("no \"fmt \" chunk at byte 12");
  } else {
    const std::uint32_t chunkSize = le::Read(&file[16], 4);
    const std::uint32_t format = le::Read(&file[20], 2);
    const std::uint32_t channels = le::Read(&file[22], 2);
    const std::uint32_t bits = le::Read(&file[34], 2);
    if (chunkSize != 16) problems.push_back("\"fmt \" chunk of " + std::to_string(chunkSize) + " bytes, not 16");
    if (format != 1) problems.push_back("format " + std::to_string(format) + ", not 1 (PCM)");
    if (channels != 1) problems.push_back(std::to_string(channels) + " channels, not 1");
    if (bits != 8) problems.push_back(std::to_string(bits) + " bits per sample, not 8");
  }
  if (!TagAt(file, 36, "data")) {
    problems.emplace_back("no \"data\" chunk at byte 36 (the samples do not start at byte 44)");
  }
  // Cannot wrap below zero, as smaller files were turned away above. A file of 1044 bytes must
  // declare a data size of 1000.
  const std::uint64_t follows = fileSize - kWavHeaderSize;
  const std::uint32_t dataSize = WavDataSize(file);
  if (dataSize != follows) {
    problems.push_back("data size " + std::to_string(dataSize) + " is not the " + std::to_string(follows) +
                       " bytes that follow the header");
  }
  return problems;
}

namespace {

constexpr std::uint32_t kPcmFormat = 1;
constexpr std::uint32_t kFloatFormat = 3;
constexpr std::uint32_t kExtensibleFormat = 0xFFFE;  // names its format further on, PCM or not

// The sample formats, other than PCM, that recorders and telephony write.
std::string EncodingName(std::uint32_t format) {
  // Names start with a space because they are put straight after "8-bit"; PCM and the extensible
  // format add nothing.
  switch (format) {
    case kPcmFormat:
    case kExtensibleFormat:
      return "";
    case kFloatFormat:
      return " float";
    case 2:
      return " ADPCM";
    case 6:
      return " A-law";
    case 7:
      return " \u03bc-law";
    case 17:
      return " IMA ADPCM";
    default:
      return " format " + std::to_string(format);
  }
}

// Wants "fmt " as the first chunk, at byte 12. The size tests come before the tags, and once this
// holds the fields within the first 44 bytes can be read.
bool IsWav(std::span<const std::uint8_t> file, std::uint64_t fileSize) {
  return fileSize >= kWavHeaderSize && file.size() >= kWavHeaderSize && TagAt(file, 0, "RIFF") &&
         TagAt(file, 8, "WAVE") && TagAt(file, 12, "fmt ");
}

std::string ChunkNames(const std::vector<std::string>& ids) {
  std::string text;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Three ids read as "a", "b" and "c". They are raw bytes from a file, hence the sanitizing
    // before they are quoted.
    text += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + Quoted(Utf8Sanitized(ids[i]));
  }
  return text + (ids.size() == 1 ? " chunk" : " chunks");
}

}  // namespace

std::string WavFormatText(std::span<const std::uint8_t> file, std::uint64_t fileSize) {
  if (fileSize == 0) return "an empty file";
  if (!IsWav(file, fileSize)) return "not a WAV file";
  const std::uint32_t format = le::Read(&file[20], 2);
  const std::uint32_t channels = le::Read(&file[22], 2);
  const std::uint32_t rate = le::Read(&file[24], 4);
  const std::uint32_t bits = le::Read(&file[34], 2);
  std::string text = std::to_string(bits) + "-bit" + EncodingName(format);
  text += ", " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
  return text + ", " + std::to_string(rate) + " Hz";
}

// Empty both when no reason was found and when the file is no WAV at all, so the result alone does
// not tell these apart. The layout adds at most one reason, from the first branch that fits.
std::vector<std::string> NotPlainReasons(std::span<const std::uint8_t> start, std::uint64_t fileSize) {
  if (!IsWav(start, fileSize)) return {};
  std::vector<std::string> reasons;
  const std::uint32_t format = le::Read(&start[20], 2);
  if (format != kPcmFormat && format != kFloatFormat && format != kExtensibleFormat) reasons.emplace_back("not PCM");
  // Serves reads from the bytes at hand, while ReadWavLayout is told the size of the whole file. A
  // chunk header past the end of start comes back short, which ends the walk without a layout.
  const ReadAt readAt = [start](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
    if (offset >= start.size()) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), start.size() - offset));
    std::memcpy(into.data(), start.data() + offset, n);
    return n;
  };
  const std::optional<WavLayout> layout = ReadWavLayout(readAt, fileSize);
  if (layout && !layout->chunksBefore.empty()) {
    reasons.push_back("a " + ChunkNames(layout->chunksBefore) + " before its samples");
  } else if (layout && layout->dataOffset != kWavHeaderSize) {
    // No other chunk comes first, yet the samples start elsewhere: a "fmt " chunk of 18 bytes puts
    // them at 12 + 8 + 18 + 8 = 46.
    reasons.push_back("a " + std::to_string(layout->dataOffset) + "-byte header, not the plain " +
                      std::to_string(kWavHeaderSize));
  } else if (!layout && le::Read(&start[16], 4) == 16 && !TagAt(start, 36, "data")) {
    // Its chunks reach past what was read: the first is named.
    reasons.push_back("a " + ChunkNames({std::string(reinterpret_cast<const char*>(&start[36]), 4)}) +
                      " before its samples");
  } else if (!layout) {
    reasons.emplace_back("no \"data\" chunk where its samples should start");
  } else if (layout->dataSize != fileSize - kWavHeaderSize) {
    reasons.push_back("a data size of " + std::to_string(layout->dataSize) + " bytes where " +
                      std::to_string(fileSize - kWavHeaderSize) + " follow the header");
  }
  return reasons;
}

std::uint32_t PlaybackRate(std::span<const std::uint8_t> file, std::uint64_t fileSize) {
  // The rate is believed only in a file without problems; that test also ensures byte 24 can be
  // read.
  if (!PlainWavProblems(file, fileSize).empty()) return kFallbackPlaybackRate;
  const std::uint32_t rate = le::Read(&file[24], 4);
  return kPreparedRateRange.Contains(rate) ? rate : kFallbackPlaybackRate;
}

// Walks the chunks from byte 12 to the first "data". Its size is returned as declared, not
// compared with fileSize. nullopt means a missing RIFF or WAVE tag, a short read, or no "data"
// chunk found in the walk.
std::optional<WavLayout> ReadWavLayout(const ReadAt& readAt, std::uint64_t fileSize) {
  constexpr std::size_t kChunkHeader = 8;
  constexpr int kMostChunks = 4096;  // a file with more chunks before its samples is not taken for one
  std::array<std::uint8_t, 12> riff{};
  if (readAt(0, riff) != riff.size() || !TagAt(riff, 0, "RIFF") || !TagAt(riff, 8, "WAVE")) {
    return std::nullopt;
  }
  WavLayout layout;
  std::uint64_t at = riff.size();
  // A chunk of size 0 moves on by just 8 bytes, so the count bounds the reads a long file can
  // cause.
  for (int chunks = 0; chunks < kMostChunks && at + kChunkHeader <= fileSize; ++chunks) {
    std::array<std::uint8_t, kChunkHeader> header{};
    if (readAt(at, header) != header.size()) return std::nullopt;
    const std::uint64_t size = le::Read(header.data() + 4, 4);
    if (TagAt(header, 0, "data")) {
      layout.dataOffset = at + kChunkHeader;
      layout.dataSize = size;
      return layout;
    }
    // Bytes 4 to 7 of the chunk hold the rate. When they cannot be had, sampleRate stays as it was
    // and the walk goes on.
    if (TagAt(header, 0, "fmt ") && size >= 8) {
      std::array<std::uint8_t, 8> format{};
      if (readAt(at + kChunkHeader, format) == format.size()) layout.sampleRate = le::Read(format.data() + 4, 4);
    } else if (!TagAt(header, 0, "fmt ")) {
      layout.chunksBefore.emplace_back(reinterpret_cast<const char*>(header.data()), 4);
    }
    // A chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += kChunkHeader + size + (size & 1);  // chunks are padded to an even length
  }
  return std::nullopt;
}

}  // namespace tamberlo
