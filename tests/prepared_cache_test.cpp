// The cache's entries and its bound, in the library: an entry is read
// back as it was written, and any change to its bytes or key makes it no
// entry at all; the folder keeps the most recently used entries within
// its limit and sweeps what killed writers left.

#include "prepared_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "content_hash.h"
#include "fixtures.h"

namespace tamberlo::prompts {
namespace {

using testing::Bytes;

prepare::Prepared Example() {
  prepare::Prepared prepared;
  prepared.source = {"FLAC", "24-bit", 48000, 2, 1.25};
  prepared.samples = testing::Samples(300, 5);
  prepared.peakBeforeDbfs = -3.5;
  prepared.peakAfterDbfs = -std::numeric_limits<double>::infinity();
  prepared.loudnessBeforeLufs = -23.25;
  prepared.loudnessAfterLufs = -18;
  prepared.clippedSamples = 7;
  prepared.warnings = {"first", "second, with \xe4\xbd\xa0\n"};
  return prepared;
}

void ExpectSame(const prepare::Prepared& a, const prepare::Prepared& b) {
  EXPECT_EQ(a.source.container, b.source.container);
  EXPECT_EQ(a.source.encoding, b.source.encoding);
  EXPECT_EQ(a.source.rate, b.source.rate);
  EXPECT_EQ(a.source.channels, b.source.channels);
  EXPECT_EQ(a.source.seconds, b.source.seconds);
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_EQ(a.peakBeforeDbfs, b.peakBeforeDbfs);
  EXPECT_EQ(a.peakAfterDbfs, b.peakAfterDbfs);
  EXPECT_EQ(a.loudnessBeforeLufs, b.loudnessBeforeLufs);
  EXPECT_EQ(a.loudnessAfterLufs, b.loudnessAfterLufs);
  EXPECT_EQ(a.clippedSamples, b.clippedSamples);
  EXPECT_EQ(a.warnings, b.warnings);
}

TEST(CacheEntry, IsReadBackAsItWasWritten) {
  const Bytes entry = EntryBytes("the key", Example());
  const std::optional<prepare::Prepared> read = FromEntryBytes(entry, "the key");
  ASSERT_TRUE(read.has_value());
  ExpectSame(*read, Example());
}

// Every byte changed, any length cut, another key: none is an entry.
TEST(CacheEntry, ChangedInAnyByteOrCutShortIsNone) {
  const Bytes entry = EntryBytes("the key", Example());
  for (std::size_t at = 0; at < entry.size(); ++at) {
    Bytes changed = entry;
    changed[at] ^= 0x01;
    EXPECT_FALSE(FromEntryBytes(changed, "the key").has_value()) << "byte " << at;
  }
  for (std::size_t size = 0; size < entry.size(); ++size) {
    EXPECT_FALSE(FromEntryBytes(std::span(entry).first(size), "the key").has_value()) << size << " bytes";
  }
  EXPECT_FALSE(FromEntryBytes(entry, "the kez").has_value());
  EXPECT_FALSE(FromEntryBytes(entry, "the key ").has_value());
}

void Age(const std::filesystem::path& file, std::chrono::minutes age) {
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
}

TEST(PreparedCache, KeepsTheMostRecentlyUsedWithinItsLimit) {
  testing::TempDir dir;
  const std::uint64_t entryBytes = EntryBytes("key 0", Example()).size();
  PreparedCache cache(dir.path(), 3 * entryBytes);
  // Used 50, 40, ... 10 minutes ago, key 0 longest ago; key 1 then used now.
  for (int i = 0; i < 5; ++i) {
    const std::string key = "key " + std::to_string(i);
    cache.Store(key, Example());
    Age(dir / (HashOf(key).Hex() + ".prepared"), std::chrono::minutes(50 - 10 * i));
  }
  ASSERT_TRUE(cache.Find("key 1").has_value());
  // What is not the cache's stays; a writer's leftover from long ago goes,
  // a writer's file of now stays.
  testing::WriteText(dir / "notes.txt", "mine");
  testing::WriteText(dir / ".0123.99-1.part", "killed long ago");
  Age(dir / ".0123.99-1.part", std::chrono::minutes(120));
  testing::WriteText(dir / ".4567.99-2.part", "being written");
  cache.Trim();
  EXPECT_FALSE(cache.Find("key 0").has_value());
  EXPECT_FALSE(cache.Find("key 2").has_value());
  for (const char* kept : {"key 1", "key 3", "key 4"}) EXPECT_TRUE(cache.Find(kept).has_value()) << kept;
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".0123.99-1.part"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".4567.99-2.part"));
  EXPECT_EQ(cache.Problem(), "");
}

TEST(PreparedCache, TrimsNothingWhenNothingWasStored) {
  testing::TempDir dir;
  PreparedCache first(dir.path());
  first.Store("a", Example());
  first.Store("b", Example());
  PreparedCache tiny(dir.path(), 1);
  ASSERT_TRUE(tiny.Find("a").has_value());
  tiny.Trim();  // only a build that kept something trims
  EXPECT_TRUE(tiny.Find("b").has_value());
}

std::size_t EntriesIn(const std::filesystem::path& dir) {
  std::size_t entries = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir)) entries += file.path().extension() == ".prepared";
  return entries;
}

// Builds one after another, each storing one entry: the folder never holds
// more than its limit after a build, though few of them look through it,
// and the most recently used stay.
TEST(PreparedCache, KeepsItsLimitOverBuildsThatEachStoreLittle) {
  testing::TempDir dir;
  const std::uint64_t entryBytes = EntryBytes("key 0", Example()).size();
  for (int i = 0; i < 8; ++i) {
    PreparedCache build(dir.path(), 3 * entryBytes);
    const std::string key = "key " + std::to_string(i);
    build.Store(key, Example());
    Age(dir / (HashOf(key).Hex() + ".prepared"), std::chrono::minutes(100 - i));
    build.Trim();
    EXPECT_LE(EntriesIn(dir.path()), 3u) << "after build " << i;
  }
  PreparedCache last(dir.path(), 3 * entryBytes);
  for (const char* kept : {"key 5", "key 6", "key 7"}) EXPECT_TRUE(last.Find(kept).has_value()) << kept;
}

// Entries the count does not know of (another program's copy, a writer
// killed before it counted): trusted while the count is fresh, looked
// through once it is old or cannot be read.
struct CountCase {
  const char* label;
  std::function<void(const std::filesystem::path& count)> change;
  bool lookedThrough;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.label; }

class PreparedCacheCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(PreparedCacheCount, IsLookedThroughWhenItCannotBeTrusted) {
  testing::TempDir dir;
  const std::uint64_t entryBytes = EntryBytes("key 0", Example()).size();
  PreparedCache first(dir.path(), 4 * entryBytes);
  first.Store("key F", Example());
  first.Trim();
  ASSERT_TRUE(std::filesystem::exists(dir / ".count"));
  for (int i = 0; i < 6; ++i) {
    const std::string key = "key " + std::to_string(i);
    testing::WriteFile(dir / (HashOf(key).Hex() + ".prepared"), EntryBytes(key, Example()));
  }
  GetParam().change(dir / ".count");
  PreparedCache next(dir.path(), 4 * entryBytes);
  next.Store("key N", Example());
  next.Trim();
  EXPECT_EQ(EntriesIn(dir.path()), GetParam().lookedThrough ? 4u : 8u);
}

// A count looked at hours ago (negative: later than now), with lines after.
void WriteCount(const std::filesystem::path& count, int hoursAgo, const std::string& after = "") {
  const auto at = std::chrono::system_clock::now() - std::chrono::hours(hoursAgo);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  testing::WriteText(count, std::to_string(seconds) + " 0\n" + after);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PreparedCacheCount,
    ::testing::Values(
        CountCase{"fresh", [](const std::filesystem::path&) {}, false},
        CountCase{"two_days_old", [](const std::filesystem::path& count) { WriteCount(count, 48); }, true},
        CountCase{"from_the_future", [](const std::filesystem::path& count) { WriteCount(count, -2); }, true},
        CountCase{"damaged", [](const std::filesystem::path& count) { testing::WriteText(count, "settings=1\n"); },
                  true},
        CountCase{"past_any_folder",
                  [](const std::filesystem::path& count) { WriteCount(count, 0, "+18446744073709551615\n+2\n"); },
                  true},
        CountCase{"gone", [](const std::filesystem::path& count) { std::filesystem::remove(count); }, true}),
    testing::CaseLabel());

}  // namespace
}  // namespace tamberlo::prompts
