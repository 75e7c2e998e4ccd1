/*
 * Lists a recording folder, puts its entries in order of recording number and describes the
 * outcome as listing text and warnings. ScanRecordingFolder opens the listing file first;
 * ListRecordings then searches the folder without that file, sorts the names and gathers the
 * warnings, and the listing is written last, from the sorted names. A folder that cannot be read
 * throws, as does a name without a usable number unless such names are being collected. Trouble
 * with the listing file is only reported in the result.
 */
#include "tamberlo/scan.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform.h"
#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"
#include "tamberlo/recording_number.h"

namespace tamberlo {
namespace {

std::vector<std::string> QuotedNames(std::span<const std::filesystem::path> names) {
  std::vector<std::string> quoted;
  for (const auto& name : names) quoted.push_back(Quoted(EscapedName(name)));
  return quoted;
}

}  // namespace

FolderSearch SearchRecordingFolder(const std::filesystem::path& folder, const std::filesystem::path& skip) {
  FolderSearch search;
  bool openFailed = false;
  std::string error;
  const bool ok = platform::ListFolder(
      folder,
      [&](std::filesystem::path name) {
        // An empty skip leaves nothing out. The skipped entry is dropped before the limit is
        // tested, so it neither takes a place nor counts as left out.
        if (!skip.empty() && name == skip) return;
        if (search.names.size() < kMaxScanEntries) {
          search.names.push_back(std::move(name));
          return;
        }
        // Past the limit: taken only to be named in a warning.
        ++search.leftOutCount;
        if (search.leftOut.size() < kMostNamedInAMessage) search.leftOut.push_back(std::move(name));
      },
      openFailed, error);
  if (!ok) {
    throw openFailed ? EFolderError::CannotOpen(EscapedAbsolutePath(folder), error)
                     : EFolderError::CannotRead(EscapedAbsolutePath(folder), error);
  }
  return search;
}

std::filesystem::path ListingFileEntry(const std::filesystem::path& folder, const std::filesystem::path& listingFile) {
  const std::optional<FileKey> listingFolder = KeyOf(listingFile.parent_path());
  // The first test matters because two missing keys would compare equal and pass for the same
  // folder. The empty path returned here tells SearchRecordingFolder to skip nothing.
  if (!listingFolder || KeyOf(folder) != listingFolder) return {};
  return listingFile.filename();
}

RecordingNames OrderByRecordingNumber(std::span<const std::filesystem::path> searchOrder,
                                      const std::filesystem::path& folder) {
  // All names are parsed before any sorting, so one bad name stops the whole ordering, with an
  // error that says which entry it was.
  std::vector<std::int32_t> numbers;
  numbers.reserve(searchOrder.size());
  for (const auto& name : searchOrder) {
    try {
      numbers.push_back(RecordingNumber(name));
    } catch (const EConvertError& e) {
      std::string detail = "entry " + Quoted(EscapedName(name));
      if (!folder.empty()) detail += " in folder " + Quoted(EscapedAbsolutePath(folder));
      throw EConvertError(e.Message(), detail);
    }
  }

  std::vector<std::size_t> order(searchOrder.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Positions are sorted, so that numbers and searchOrder keep matching. The sort must be stable:
  // names with equal numbers stay in search order, and the last of them is the one ScanWarnings
  // reports as indexed. Numbers 7, 2, 7 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });

  RecordingNames ordered;
  ordered.reserve(order.size());
  for (std::size_t i : order) ordered.push_back(searchOrder[i]);
  return ordered;
}

std::string ListingText(std::span<const std::filesystem::path> names) {
  std::string text;
  for (std::size_t rank = 0; rank < names.size(); ++rank) {
    // The rank counts from zero and is not the recording number: "12.wav" in first place gives
    // "Record 0,12.wav".
    text += "Record " + std::to_string(rank) + "," + EscapedName(names[rank]) + "\r\n";
  }
  return text;
}

std::vector<std::string> ScanWarnings(const std::filesystem::path& folder, const FolderSearch& search,
                                      std::span<const std::filesystem::path> ordered) {
  std::vector<std::string> warnings;
  if (search.leftOutCount > 0) {
    warnings.push_back(
        "Folder " + Quoted(EscapedAbsolutePath(folder)) + " has " +
        std::to_string(kMaxScanEntries + search.leftOutCount) + " entries; only the first " +
        std::to_string(kMaxScanEntries) + " the system returned take part, and " + std::to_string(search.leftOutCount) +
        " are left out: " + NameList(QuotedNames(search.leftOut), kMostNamedInAMessage, search.leftOutCount));
  }
  // Needs the names in number order, since only neighbours are compared. Each pass takes one run
  // of equal numbers from first up to, but not including, end: numbers 3, 5, 5, 8 make runs of 1,
  // 2 and 1 names, and only the middle run gives a warning.
  for (std::size_t first = 0; first < ordered.size();) {
    const std::int32_t number = RecordingNumber(ordered[first]);
    std::size_t end = first + 1;
    while (end < ordered.size() && RecordingNumber(ordered[end]) == number) ++end;
    if (end - first > 1) {
      const auto shared = ordered.subspan(first, end - first);
      warnings.push_back("Recordings " + NameList(QuotedNames(shared)) + " share recording number " +
                         std::to_string(number) + ": each is packed, but index entry " + std::to_string(number) +
                         " points only at the last, " + Quoted(EscapedName(shared.back())));
    }
    first = end;
  }
  return warnings;
}

RecordingList ListRecordings(const std::filesystem::path& folder, const std::filesystem::path& listingFile,
                             Unnumbered unnumbered) {
  const FolderSearch search = SearchRecordingFolder(folder, ListingFileEntry(folder, listingFile));
  RecordingList list;
  RecordingNames numbered;
  if (unnumbered == Unnumbered::kCollect) {
    for (const auto& name : search.names) {
      try {
        // Called only to see whether it throws; OrderByRecordingNumber parses the accepted names
        // again.
        RecordingNumber(name);
        numbered.push_back(name);
      } catch (const EConvertError&) {
        list.unnumbered.push_back(name);
      }
    }
  }
  list.names = OrderByRecordingNumber(unnumbered == Unnumbered::kCollect ? numbered : search.names, folder);
  list.warnings = ScanWarnings(folder, search, list.names);
  return list;
}

ScanResult ScanRecordingFolder(const std::filesystem::path& folder, RecordingNames& items,
                               const std::filesystem::path& listingFile) {
  ScanResult result;
  platform::File listing;
  std::string error;
  // A failure here is noted and the scan goes on, because the caller still needs the items.
  if (!listing.Open(listingFile, platform::File::Mode::kListing, error)) {
    result.listingFailure = EFCreateError(EscapedAbsolutePath(listingFile), error).Message();
  }
  // Emptied before the search, so that no names of an earlier scan remain if ListRecordings
  // throws.
  items.clear();

  RecordingList list = ListRecordings(folder, listingFile);
  items = std::move(list.names);
  result.count = static_cast<std::int32_t>(items.size());
  result.warnings = std::move(list.warnings);

  if (listing.IsOpen()) {
    const std::string text = ListingText(items);
    const bool written = listing.WriteAll(text.data(), text.size(), error);
    const bool closed = listing.Close();
    // A failed write has already set error; a failed close gives no reason, so one is supplied.
    if (written && !closed) error = "the file could not be closed";
    if (!written || !closed) {
      result.listingFailure =
          EWriteError("writing " + Quoted(EscapedAbsolutePath(listingFile)) + ": " + error).MessageWithDetail();
    }
  }
  return result;
}

}  // namespace tamberlo
