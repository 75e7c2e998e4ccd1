#include "path_entry.h"

#include <algorithm>
#include <vector>

#include "tamberlo/ascii_case.h"
#include "tamberlo/errors.h"

namespace tamberlo {
namespace {

constexpr wchar_t kSeparator = L';';

struct Entry {
  std::size_t begin;
  std::size_t length;
};

// Every entry of a non-empty value, empty ones included; an empty value has none.
std::vector<Entry> Entries(std::wstring_view path) {
  std::vector<Entry> entries;
  if (path.empty()) return entries;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = path.find(kSeparator, begin);
    if (end == std::wstring_view::npos) {
      entries.push_back({begin, path.size() - begin});
      return entries;
    }
    entries.push_back({begin, end - begin});
    // After a trailing separator begin equals the size, so "a;" yields {0,1} and the empty entry
    // {2,0}.
    begin = end + 1;
  }
}

std::wstring_view WithoutTrailingBackslash(std::wstring_view entry) {
  if (!entry.empty() && entry.back() == L'\\') entry.remove_suffix(1);
  return entry;
}

std::optional<std::size_t> LastEntryNaming(std::wstring_view path, const std::vector<Entry>& entries,
                                           std::wstring_view folder) {
  // The test comes before the decrement, so the unsigned index stops at zero and an empty list is
  // skipped.
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (SamePathEntry(path.substr(entries[i].begin, entries[i].length), folder)) return i;
  }
  return std::nullopt;
}

void CheckIsEntry(std::wstring_view folder) {
  // A lone backslash is refused too, since it would compare equal to empty entries.
  if (WithoutTrailingBackslash(folder).empty()) throw Exception("An empty folder cannot be put on PATH");
  if (folder.find(kSeparator) != std::wstring_view::npos) {
    throw Exception("A folder whose name holds a semicolon cannot be put on PATH");
  }
}

}  // namespace

bool SamePathEntry(std::wstring_view a, std::wstring_view b) {
  a = WithoutTrailingBackslash(a);
  b = WithoutTrailingBackslash(b);
  return SameInAnyCase(a, b);
}

std::optional<std::wstring> PathWithEntry(std::wstring_view path, std::wstring_view folder) {
  CheckIsEntry(folder);
  if (LastEntryNaming(path, Entries(path), folder)) return std::nullopt;
  std::wstring changed(path);
  // A trailing separator is kept: "a;" plus "b" gives "a;;b", and removing "b" restores "a;".
  if (!changed.empty()) changed += kSeparator;
  changed += folder;
  if (changed.size() > kMaxPathValueLength) {
    throw ELimitError("PATH would grow past the " + std::to_string(kMaxPathValueLength) +
                      " characters an environment variable can hold");
  }
  return changed;
}

std::optional<std::wstring> PathWithoutEntry(std::wstring_view path, std::wstring_view folder) {
  CheckIsEntry(folder);
  const std::vector<Entry> entries = Entries(path);
  const std::optional<std::size_t> found = LastEntryNaming(path, entries, folder);
  if (!found) return std::nullopt;
  const Entry& entry = entries[*found];
  std::wstring changed(path);
  // An empty string, unlike nothing, still counts as a change.
  if (entries.size() == 1) return std::wstring();
  // The separator before the entry goes with it; the first entry takes the one after it.
  if (*found == 0) {
    changed.erase(0, entry.length + 1);
  } else {
    // In "a;bc;d", "bc" begins at 2 with length 2, so erasing 3 characters from 1 leaves "a;d".
    changed.erase(entry.begin - 1, entry.length + 1);
  }
  return changed;
}

}  // namespace tamberlo
