#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/archive_format.h"
#include "tamberlo/errors.h"
#include "tamberlo/settings.h"

namespace tamberlo {

// An archive that is cut off, damaged or whose index points outside it.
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

// Reads an archive's header and index. label names the archive in
// messages. Throws EArchiveError when the archive is shorter than its
// header and index, an entry is neither in use nor unused (damage), or an
// entry in use points outside its data.
ArchiveSummary InspectArchive(std::span<const std::uint8_t> archive, const std::string& label);

// Reads an archive file. A file longer than any archive is refused before
// it is read.
std::vector<std::uint8_t> ReadArchiveFile(const std::filesystem::path& path);

// InspectArchive of an archive file, named by its full path.
ArchiveSummary InspectArchiveFile(const std::filesystem::path& path);

struct UnpackResult {
  std::vector<ArchiveEntry> entries;  // written as folder/<number>.wav
};

struct UnpackOptions {
  std::uint32_t rate = kDefaultUnpackRate;  // written into each header; within kUnpackRateRange
  bool replaceExisting = false;
};

// Writes each recording of an archive file as a plain WAV, folder/N.wav,
// making the folder if needed. Every file or none is written. Unless
// replaceExisting, a folder that already holds any of those names is
// refused (EWouldReplaceError) before anything is written.
UnpackResult UnpackArchive(const std::filesystem::path& archiveFile, const std::filesystem::path& folder,
                           const UnpackOptions& options = {});

struct EntryChange {
  enum class Kind { kAdded, kRemoved, kChanged };
  Kind kind = Kind::kChanged;
  std::int32_t number = 0;
  std::uint32_t lengthBefore = 0;  // 0 when added
  std::uint32_t lengthAfter = 0;   // 0 when removed
};

struct ArchiveDiff {
  std::uint8_t languageBefore = 0;
  std::uint8_t languageAfter = 0;
  std::vector<EntryChange> changes;  // by number
  bool bytesDiffer = false;          // anywhere, the header and unused bytes included
  bool Identical() const { return !bytesDiffer; }
};

// How archive after differs from archive before: the language, and which
// entries were added, removed or changed (other samples or length). Both
// are inspected first (see InspectArchive).
ArchiveDiff DiffArchives(std::span<const std::uint8_t> before, const std::string& beforeLabel,
                         std::span<const std::uint8_t> after, const std::string& afterLabel);
// The same of two archive files, named by their full paths.
ArchiveDiff DiffArchiveFiles(const std::filesystem::path& before, const std::filesystem::path& after);

}  // namespace tamberlo
