#include "tamberlo/scan.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform.h"
#include "tamberlo/errors.h"
#include "tamberlo/text.h"

namespace tamberlo {
RecordingNames SearchRecordingFolder(const std::filesystem::path& folder) {
  RecordingNames names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  const std::filesystem::directory_iterator end;
  while (!ec && it != end && names.size() < kMaxScanEntries) {
    names.push_back(it->path().filename());
    it.increment(ec);
  }
  return names;
}

RecordingNames OrderByRecordingNumber(std::span<const std::filesystem::path> searchOrder) {
  std::vector<std::int32_t> numbers;
  numbers.reserve(searchOrder.size());
  for (const auto& name : searchOrder) numbers.push_back(RecordingNumber(name));

  std::vector<std::size_t> order(searchOrder.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });

  RecordingNames ordered;
  ordered.reserve(order.size());
  for (std::size_t i : order) ordered.push_back(searchOrder[i]);
  return ordered;
}

std::string ListingText(std::span<const std::filesystem::path> names) {
  std::string text;
  for (std::size_t rank = 0; rank < names.size(); ++rank) {
    text += "Record " + std::to_string(rank) + "," + DisplayText(names[rank]) + "\r\n";
  }
  return text;
}

ScanResult ScanRecordingFolder(const std::filesystem::path& folder, RecordingNames& items,
                               const std::filesystem::path& listingFile) {
  ScanResult result;
  platform::File listing;
  std::string error;
  if (!listing.Open(listingFile, platform::File::Mode::kCreateTruncate, error)) {
    result.listingFailure = std::make_exception_ptr(EFCreateError(FullPathText(listingFile), error));
  }
  items.clear();

  items = OrderByRecordingNumber(SearchRecordingFolder(folder));
  result.count = static_cast<std::int32_t>(items.size());

  if (listing.IsOpen()) {
    const std::string text = ListingText(items);
    const bool written = listing.WriteAll(text.data(), text.size());
    if (!listing.Close() || !written) result.listingFailure = std::make_exception_ptr(EWriteError());
  }
  return result;
}

}  // namespace tamberlo
