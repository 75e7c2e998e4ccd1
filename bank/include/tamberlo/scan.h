#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>

#include "tamberlo/voice_bank.h"

namespace tamberlo {

inline constexpr std::size_t kMaxScanEntries = 500;  // later entries of a folder are not read
inline constexpr const char* kListingFileName = "Record-wav.txt";

// The folder search: the names of folder's entries of every kind, except
// "." and "..", in the order the system returns them, at most
// kMaxScanEntries of them. A folder that cannot be searched has none.
RecordingNames SearchRecordingFolder(const std::filesystem::path& folder);

// Orders names given in the folder search's order by recording number;
// names that share a number keep their search order. The first name, in
// search order, whose number does not convert throws EConvertError.
RecordingNames OrderByRecordingNumber(std::span<const std::filesystem::path> searchOrder);

// The listing file's content for names in list order: one line
// "Record <rank>,<name>" per name, UTF-8, each ending in CR LF.
std::string ListingText(std::span<const std::filesystem::path> names);

struct ScanResult {
  std::int32_t count = 0;
  // Set when the listing file could not be written. The list is complete
  // all the same; the caller reports this after taking it.
  std::exception_ptr listingFailure;
};

// Lists the entries of folder (every kind, except "." and "..", at most
// kMaxScanEntries of them in the search's order) ordered by recording
// number into items, and writes the listing file. A folder that cannot be
// searched gives an empty list. A name without a valid recording number
// throws EConvertError and leaves items empty and the listing file empty.
ScanResult ScanRecordingFolder(const std::filesystem::path& folder, RecordingNames& items,
                               const std::filesystem::path& listingFile = kListingFileName);

}  // namespace tamberlo
