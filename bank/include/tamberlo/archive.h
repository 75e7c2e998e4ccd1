#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/errors.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo {

// An archive that is cut off or whose index points outside it.
class EArchiveError : public Exception {
 public:
  using Exception::Exception;
};

struct ArchiveEntry {
  std::int32_t number = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct ArchiveSummary {
  std::uint8_t language = 0;
  std::vector<ArchiveEntry> entries;  // the entries in use, by number
  std::uint64_t dataSize = 0;         // the bytes after the index
};

// Reads an archive's header and index. An entry is in use when its byte 3
// is 0 and its byte 7 is 0xFF, as the pack leaves it. label names the
// archive in messages. Throws EArchiveError when the archive is shorter
// than its header and index or an entry in use points outside its data.
ArchiveSummary InspectArchive(std::span<const std::uint8_t> archive, const std::string& label);

// The canonical 44-byte header of 8-bit unsigned mono PCM.
std::array<std::uint8_t, kWavHeaderSize> CanonicalWavHeader(std::uint32_t dataSize, std::uint32_t sampleRate);

// What keeps a recording from being a plain 44-byte 8-bit mono PCM WAV:
// one line per problem, none when it is plain. file holds at least the
// first kWavHeaderSize bytes when fileSize allows.
std::vector<std::string> PlainWavProblems(std::span<const std::uint8_t> file, std::uint64_t fileSize);

}  // namespace tamberlo
