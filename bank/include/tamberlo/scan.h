#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/voice_bank.h"

namespace tamberlo {

inline constexpr std::size_t kMaxScanEntries = 500;  // later entries of a folder are not read
inline constexpr const char* kListingFileName = "Record-wav.txt";

struct FolderSearch {
  RecordingNames names;            // at most kMaxScanEntries, in the order the system returns them
  std::uint64_t leftOutCount = 0;  // entries past that limit, which take no part
  RecordingNames leftOut;          // the first kMostNamedInAMessage of those
};

// The folder search: the names of folder's entries of every kind, except
// ".", ".." and skip, in the order the system returns them. Throws
// EFolderError, naming the folder and the system's reason, when the folder
// cannot be opened or read to its end.
FolderSearch SearchRecordingFolder(const std::filesystem::path& folder, const std::filesystem::path& skip = {});

// The entry name the scan leaves out of folder: the listing file, when it
// is written into that folder.
std::filesystem::path ListingFileEntry(const std::filesystem::path& folder, const std::filesystem::path& listingFile);

// Orders names given in the folder search's order by recording number;
// names that share a number keep their search order. The first name, in
// search order, whose number does not convert throws EConvertError (its
// detail names the entry and folder).
RecordingNames OrderByRecordingNumber(std::span<const std::filesystem::path> searchOrder,
                                      const std::filesystem::path& folder = {});

// The listing file's content for names in list order: one line
// "Record <rank>,<name>" per name, UTF-8, each ending in CR LF.
std::string ListingText(std::span<const std::filesystem::path> names);

// What the user should know about a folder whose scan succeeded: entries
// past the limit that take no part, and names that share a number (each
// is packed, but the index points only at the last).
std::vector<std::string> ScanWarnings(const std::filesystem::path& folder, const FolderSearch& search,
                                      std::span<const std::filesystem::path> ordered);

// What to do with an entry whose name has no valid recording number.
enum class Unnumbered {
  kRefuse,   // throw EConvertError at the first in search order, as the scan does
  kCollect,  // set them aside, so that a check can name every one
};

struct RecordingList {
  RecordingNames names;               // in recording-number order
  RecordingNames unnumbered;          // set aside by Unnumbered::kCollect, in search order
  std::vector<std::string> warnings;  // see ScanWarnings
};

// A folder's recordings as every part of the tool takes them: the folder
// search, without the listing file where it is written into that folder,
// in recording-number order.
RecordingList ListRecordings(const std::filesystem::path& folder,
                             const std::filesystem::path& listingFile = kListingFileName,
                             Unnumbered unnumbered = Unnumbered::kRefuse);

struct ScanResult {
  std::int32_t count = 0;
  // Why the listing file could not be written, as the message says it
  // ("Cannot create file ..."); empty when it was written. The list is
  // complete all the same; the caller reports this after taking it.
  std::string listingFailure;
  std::vector<std::string> warnings;  // see ScanWarnings
};

// Lists the recordings of folder (see ListRecordings) into items, and
// writes the listing file. A folder that cannot be searched throws EFolderError, a
// name without a valid recording number EConvertError; either leaves items
// empty and the listing file empty.
ScanResult ScanRecordingFolder(const std::filesystem::path& folder, RecordingNames& items,
                               const std::filesystem::path& listingFile = kListingFileName);

}  // namespace tamberlo
