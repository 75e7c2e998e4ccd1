#pragma once

// What was spoken and prepared, kept between builds outside the list's
// folder, each entry a file of its own named by its key's hash. An entry
// holds its whole key and a checksum: one that is cut short, damaged or
// another program's is a miss, never another prompt's samples. Entries
// take their names whole (a kill leaves at most a hidden temporary file,
// swept later), so the cache survives a kill at any moment. A folder that
// cannot be read or written, or is full, is done without: the first
// problem is kept for one warning, and nothing else changes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tamberlo/prepare.h"

namespace tamberlo::prompts {

// What the cache holds at most: about two hours of speech at 8000 Hz, far
// more than every language of the largest list; the oldest used entries
// go first.
inline constexpr std::uint64_t kCacheLimitBytes = 256ull << 20;

class PreparedCache {
 public:
  explicit PreparedCache(std::filesystem::path folder, std::uint64_t limitBytes = kCacheLimitBytes);

  // The entry of key, marked as used now; nullopt when there is none or
  // it is not whole.
  std::optional<prepare::Prepared> Find(const std::string& key);
  // Keeps prepared as key's entry. Safe to call from several threads, as
  // Find is.
  void Store(const std::string& key, const prepare::Prepared& prepared);
  // The same for a text (what an engine lists, say).
  std::optional<std::string> FindText(const std::string& key);
  void StoreText(const std::string& key, const std::string& text);
  // Takes away the oldest used entries until the rest fit the limit, and
  // temporary files that killed writers left; only when something was
  // stored since it was made. The folder is looked through only when the
  // count kept beside the entries (what the last look found, and what was
  // stored since) passes the limit, or that count is old or unreadable:
  // a cache holds thousands of entries, and most builds store few.
  void Trim();

  // The first problem met, for a warning; empty when none.
  std::string Problem() const;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path EntryPath(const std::string& key) const;
  // The bytes of key's entry file; nullopt, noted as a problem when it is
  // one, when there is none.
  std::optional<std::vector<std::uint8_t>> EntryFile(const std::string& key);
  // Marks key's entry as used now, once its bytes were found whole.
  void Used(const std::string& key);
  void NoteDamaged(const std::string& key);
  void StoreEntry(const std::string& key, std::span<const std::uint8_t> bytes);
  // Trims the folder as Trim says, looking at every file; the bytes its
  // entries hold after.
  std::uint64_t LookThrough();
  void NoteProblem(const std::string& what);

  std::filesystem::path folder_;
  std::uint64_t limitBytes_;
  mutable std::mutex mutex_;
  std::string problem_;
  bool writable_ = true;  // false once a write failed: later ones would too
  bool stored_ = false;
  std::uint64_t storedBytes_ = 0;
};

// How long the count beside the entries is trusted without the folder
// looked through again: what it cannot know of (entries taken away by
// hand, a killed writer's leftovers) waits no longer.
inline constexpr auto kCountTrustedFor = std::chrono::hours(24);

// The user's cache folder for tamberlo: XDG_CACHE_HOME (when it is an
// absolute path) or ~/.cache on Linux, %LOCALAPPDATA% on Windows, and
// "tamberlo/prepared" in it. Empty, with why, when there is none.
std::filesystem::path UserCacheFolder(std::string& why);

// The bytes of an entry and back: exposed for the tests.
std::vector<std::uint8_t> EntryBytes(const std::string& key, const prepare::Prepared& prepared);
std::optional<prepare::Prepared> FromEntryBytes(std::span<const std::uint8_t> bytes, const std::string& key);
std::vector<std::uint8_t> TextEntryBytes(const std::string& key, const std::string& text);
std::optional<std::string> FromTextEntryBytes(std::span<const std::uint8_t> bytes, const std::string& key);

}  // namespace tamberlo::prompts
