#include "tamberlo/archive.h"

#include <cstring>

namespace tamberlo {
namespace {

std::uint32_t Read24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16;
}

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint32_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
}

void Put32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put16(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

bool TagAt(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag) {
  return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

}  // namespace

ArchiveSummary InspectArchive(std::span<const std::uint8_t> archive, const std::string& label) {
  const std::string name = "Archive \"" + label + "\"";
  if (archive.size() < kDataStart) {
    throw EArchiveError(name + " is " + std::to_string(archive.size()) + " bytes long, shorter than the " +
                        std::to_string(kDataStart) + " bytes of its header and index");
  }
  ArchiveSummary summary;
  summary.language = archive[0];
  summary.dataSize = archive.size() - kDataStart;
  for (std::size_t k = 0; k < kIndexEntries; ++k) {
    const std::uint8_t* entry = archive.data() + kHeaderSize + k * kIndexEntrySize;
    if (entry[3] != 0 || entry[7] != 0xFF) continue;
    const ArchiveEntry found{static_cast<std::int32_t>(k), Read24(entry), Read24(entry + 4)};
    const std::uint64_t end = std::uint64_t{found.offset} + found.length;
    if (found.offset < kDataStart || end > archive.size()) {
      throw EArchiveError(name + ": index entry " + std::to_string(k) + " points at bytes " +
                          std::to_string(found.offset) + " to " + std::to_string(end) +
                          ", outside the sample data from byte " + std::to_string(kDataStart) + " to " +
                          std::to_string(archive.size()));
    }
    summary.entries.push_back(found);
  }
  return summary;
}

std::array<std::uint8_t, kWavHeaderSize> CanonicalWavHeader(std::uint32_t dataSize, std::uint32_t sampleRate) {
  std::array<std::uint8_t, kWavHeaderSize> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], 36 + dataSize);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  Put32(&h[16], 16);          // fmt chunk size
  Put16(&h[20], 1);           // PCM
  Put16(&h[22], 1);           // mono
  Put32(&h[24], sampleRate);  // samples per second
  Put32(&h[28], sampleRate);  // bytes per second: one byte a sample
  Put16(&h[32], 1);           // bytes per sample frame
  Put16(&h[34], 8);           // bits per sample
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], dataSize);
  return h;
}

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
    if (Read32(file, 16) != 16)
      problems.push_back("\"fmt \" chunk of " + std::to_string(Read32(file, 16)) + " bytes, not 16");
    if (Read16(file, 20) != 1) problems.push_back("format " + std::to_string(Read16(file, 20)) + ", not 1 (PCM)");
    if (Read16(file, 22) != 1) problems.push_back(std::to_string(Read16(file, 22)) + " channels, not 1");
    if (Read16(file, 34) != 8) problems.push_back(std::to_string(Read16(file, 34)) + " bits per sample, not 8");
  }
  if (!TagAt(file, 36, "data")) {
    problems.emplace_back("no \"data\" chunk at byte 36 (the samples do not start at byte 44)");
  }
  const std::uint64_t follows = fileSize - kWavHeaderSize;
  if (Read32(file, 40) != follows) {
    problems.push_back("data size " + std::to_string(Read32(file, 40)) + " is not the " + std::to_string(follows) +
                       " bytes that follow the header");
  }
  return problems;
}

}  // namespace tamberlo
