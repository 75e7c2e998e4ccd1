// Many recordings at once: folders prepared into folders (what is refused
// before anything is written), the hand-off of outcomes in order, and the
// bank's budget.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "prepare_signals.h"
#include "scratch_mount.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/processors.h"

namespace tamberlo::prepare {
namespace {

using namespace signals;
using testing::Bytes;
using testing::CaseLabel;
using testing::MessageOf;
using testing::TempDir;

// A folder of count recordings 0.wav, 1.wav ...: seconds of a 300 Hz tone
// at 8000 Hz each.
void WriteTones(const std::filesystem::path& folder, int count, double seconds) {
  std::filesystem::create_directory(folder);
  WriteSound(folder / "0.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, seconds, Sine(300, 0.5));
  for (int i = 1; i < count; ++i) std::filesystem::copy_file(folder / "0.wav", folder / (std::to_string(i) + ".wav"));
}

struct BadCase {
  const char* label;
  Bytes bytes;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

Bytes ZeroChannels() {
  Bytes wav = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 0, 0,
               0x40, 0x1F, 0,   0,   0x80, 0x3E, 0, 0, 2,   0,   16,  0,   'd', 'a', 't', 'a', 4,  0, 0, 0, 1, 2, 3, 4};
  return wav;
}

Bytes CutHeader() {
  Bytes wav = ZeroChannels();
  wav[22] = 1;
  wav.resize(20);
  return wav;
}

class BadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, IsRefusedNamingTheFileAndWritesNothing) {
  TempDir dir;
  testing::WriteFile(dir / "bad.wav", GetParam().bytes);
  const FolderReport report = PrepareToFolder(std::vector{dir / "bad.wav"}, dir / "out", Options());
  ASSERT_EQ(report.failures, 1u);
  EXPECT_EQ(report.recordings[0].error.rfind("Cannot read recording \"" + (dir / "bad.wav").string() + "\": ", 0), 0u)
      << report.recordings[0].error;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));  // made for nothing, so taken away
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest,
                         ::testing::Values(BadCase{"not_audio", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
                                           BadCase{"zero_length", Bytes{}},
                                           BadCase{"cut_inside_the_header", CutHeader()},
                                           BadCase{"zero_channels_claimed", ZeroChannels()}),
                         CaseLabel());

TEST(Prepare, RefusesAnOutputFolderThatHoldsAnInput) {
  TempDir dir;
  WriteSound(dir / "1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1, Sine(300, 0.5));
  const Bytes before = testing::ReadFile(dir / "1.wav");
  EXPECT_THROW(PrepareToFolder(std::vector{dir.path()}, dir.path(), Options()), EPrepareError);
  EXPECT_EQ(testing::ReadFile(dir / "1.wav"), before);
}

// No input is ever overwritten, whatever name or link leads to it, and a
// refusal leaves no folder behind.
class PrepareRefusalTest : public ::testing::Test {
 protected:
  PrepareRefusalTest() {
    std::filesystem::create_directories(dir_ / "studio");
    WriteSound(dir_ / "studio" / "1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1, Sine(300, 0.5));
    original_ = testing::ReadFile(dir_ / "studio" / "1.wav");
  }
  void ExpectRefused(std::span<const std::filesystem::path> inputs, const std::filesystem::path& output,
                     const std::string& message) {
    EXPECT_EQ(MessageOf([&] { PrepareToFolder(inputs, output, Options()); }), message);
    EXPECT_EQ(testing::ReadFile(dir_ / "studio" / "1.wav"), original_);
  }
  TempDir dir_;
  Bytes original_;
};

TEST_F(PrepareRefusalTest, TwoInputsOfOneStemAndNoFolderIsMade) {
  std::filesystem::create_directories(dir_ / "other");
  std::filesystem::copy_file(dir_ / "studio" / "1.wav", dir_ / "other" / "1.wav");
  const std::vector<std::filesystem::path> inputs = {dir_ / "studio" / "1.wav", dir_ / "other" / "1.wav"};
  ExpectRefused(inputs, dir_ / "new",
                "Two inputs would both be written as \"" + (dir_ / "new" / "1.wav").string() + "\"; the second is \"" +
                    (dir_ / "other" / "1.wav").string() + "\"");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new"));
}

#ifndef _WIN32
TEST_F(PrepareRefusalTest, InputThatLinksIntoTheOutputFolder) {
  std::filesystem::create_directories(dir_ / "links");
  std::filesystem::create_symlink(dir_ / "studio" / "1.wav", dir_ / "links" / "7.wav");
  const std::vector<std::filesystem::path> inputs = {dir_ / "links" / "7.wav"};
  ExpectRefused(inputs, dir_ / "studio",
                "The output folder \"" + (dir_ / "studio").string() + "\" holds the input \"" +
                    (dir_ / "studio" / "1.wav").string() + "\" (which \"" + (dir_ / "links" / "7.wav").string() +
                    "\" leads to); choose a folder of its own so that no input is overwritten");
}

TEST_F(PrepareRefusalTest, OutputThatLinksToAnInput) {
  std::filesystem::create_directories(dir_ / "out");
  std::filesystem::create_symlink(dir_ / "studio" / "1.wav", dir_ / "out" / "1.wav");
  const std::vector<std::filesystem::path> inputs = {dir_ / "studio" / "1.wav"};
  ExpectRefused(inputs, dir_ / "out",
                "Writing \"" + (dir_ / "out" / "1.wav").string() + "\" would overwrite the input \"" +
                    (dir_ / "studio" / "1.wav").string() + "\", which it leads to; nothing was written");
}
#endif

// What the output folder already holds under an output's name (a file, a
// link to a file not yet there) is named and left alone unless replacing
// is asked for; the other files there are never touched.
TEST_F(PrepareRefusalTest, NamesWhatTheOutputFolderHoldsAndReplacesItOnlyWhenAsked) {
  std::filesystem::create_directories(dir_ / "out");
  for (const char* name : {"2.wav", "3.wav"})
    std::filesystem::copy_file(dir_ / "studio" / "1.wav", dir_ / "studio" / name);
  const Bytes own = {'m', 'i', 'n', 'e'};
  testing::WriteFile(dir_ / "out" / "1.wav", own);
  testing::WriteFile(dir_ / "out" / "1.txt", own);
  const std::vector<std::filesystem::path> inputs = {dir_ / "studio"};
#ifndef _WIN32
  std::filesystem::create_symlink(dir_ / "elsewhere.wav", dir_ / "out" / "3.wav");
  const std::string taken = "\"1.wav\" and \"3.wav\"";
#else
  const std::string taken = "\"1.wav\"";
#endif
  EXPECT_EQ(MessageOf([&] { PrepareToFolder(inputs, dir_ / "out", Options()); }),
            "Folder \"" + (dir_ / "out").string() + "\" already holds " + taken +
                ", which the prepare would replace; nothing was written");
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "1.wav"), own);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "2.wav"));
  EXPECT_THROW(PrepareToFolder(inputs, dir_ / "out", Options()), EWouldReplaceError);

  FolderWriting replacing;
  replacing.replaceExisting = true;
  const FolderReport report = PrepareToFolder(inputs, dir_ / "out", Options(), replacing);
  EXPECT_EQ(report.failures, 0u);
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "1.wav").size(), 44u + 800u);
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "1.txt"), own);
}

// Each recording's samples are let go once written or packed: the report keeps what
// was said of them, not their memory.
TEST(PrepareFolder, KeepsNoRecordingsSamplesOnceWritten) {
  TempDir dir;
  WriteTones(dir / "in", 20, 0.5);
  const FolderReport report = PrepareToFolder(std::vector{dir / "in"}, dir / "out", Options());
  ASSERT_EQ(report.recordings.size(), 20u);
  for (const Outcome& outcome : report.recordings) {
    EXPECT_EQ(outcome.sampleBytes, 4000u);
    EXPECT_EQ(outcome.prepared.samples.capacity(), 0u);
  }
  // And once packed.
  VoiceBank bank;
  const PreparedPack packed = PackPreparedFolder(bank, dir / "in", PackOptions(), Options(), {}, dir / "listing.txt");
  ASSERT_EQ(packed.recordings.size(), 20u);
  for (const Outcome& outcome : packed.recordings) EXPECT_EQ(outcome.prepared.samples.capacity(), 0u);
}

TEST(PrepareFolder, NamesUpToTwentyEntriesLeftOutOfAFolderOverTheLimit) {
  TempDir dir;
  // 525 entries: 500 take part, 25 are left out, 20 of them named.
  WriteTones(dir / "in", 525, 0.01);
  const FolderReport report = PrepareToFolder(std::vector{dir / "in"}, dir / "out", Options());
  EXPECT_EQ(report.recordings.size(), 500u);
  ASSERT_EQ(report.warnings.size(), 1u);
  const std::string& warning = report.warnings[0];
  EXPECT_NE(warning.find("has 525 entries; only the first 500 the system returned take part, and 25 are left out: "),
            std::string::npos)
      << warning;
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '"') - 2, 40) << warning;  // 20 quoted names
  EXPECT_NE(warning.find(" and 5 more"), std::string::npos) << warning;
}

// The workers follow the processors the process may use, not all the
// machine has: given one, one thread converts.
class OneProcessor {
 public:
  OneProcessor() {
#ifdef _WIN32
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &before_, &system);
    SetProcessAffinityMask(GetCurrentProcess(), before_ & (~before_ + 1));  // its lowest processor
#else
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof one, &one);
#endif
  }
  ~OneProcessor() {
#ifdef _WIN32
    SetProcessAffinityMask(GetCurrentProcess(), before_);
#else
    sched_setaffinity(0, sizeof before_, &before_);
#endif
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
#ifdef _WIN32
  DWORD_PTR before_ = 0;
#else
  cpu_set_t before_{};
#endif
};

TEST(PrepareAll, ConvertsOnAsManyThreadsAsTheProcessMayUse) {
  TempDir dir;
  WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.05, Sine(300, 0.5));
  const std::vector<std::filesystem::path> files(16, dir / "tone.wav");
  const OneProcessor one;
  EXPECT_EQ(UsableProcessors(), 1u);
  std::mutex mutex;
  std::set<std::thread::id> workers;
  std::size_t handed = 0;
  PrepareAll(
      files, Options(), [&](Outcome&) { ++handed; },
      [&](Outcome&) {
        const std::lock_guard lock(mutex);
        workers.insert(std::this_thread::get_id());
      });
  EXPECT_EQ(handed, 16u);
  EXPECT_EQ(workers.size(), 1u);
  EXPECT_EQ(OutcomesHeldAtMost(files.size()), 2u);
}

#ifndef _WIN32
// A disk that fills up part way (files are written by the workers and
// flushed and named in the background, 64 at a time): the recordings that
// did not fit are named as failures, every file written is whole, and no
// temporary file stays behind.
TEST(PrepareFolder, ADiskThatFillsUpLeavesWholeFilesAndNoTemporaryOne) {
  testing::ScratchMount disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  // 0.1 s at 8000 Hz: 844 bytes each, 100 of them more than the disk holds.
  WriteTones(dir / "in", 100, 0.1);
  const FolderReport report = PrepareToFolder(std::vector{dir / "in"}, disk.Path() / "out", Options());
  EXPECT_GT(report.failures, 0u);
  EXPECT_LT(report.failures, 100u);
  const std::vector<std::string> written = testing::FolderEntries(disk.Path() / "out");
  EXPECT_EQ(written.size(), 100u - report.failures);
  for (const std::string& name : written) {
    ASSERT_NE(name.front(), '.') << name;
    EXPECT_EQ(testing::ReadFile(disk.Path() / "out" / name).size(), 44u + 800u) << name;
  }
}
#endif

// While the recipient of outcomes is busy, the workers stop converting at
// the bound: memory holds a few recordings, however many there are.
TEST(PrepareAll, HoldsABoundedNumberOfOutcomesWhileTheRecipientIsBusy) {
  TempDir dir;
  WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.05, Sine(300, 0.5));
  std::vector<std::filesystem::path> files(40, dir / "tone.wav");
  std::atomic<std::size_t> converted{0};
  std::size_t convertedWhileBusy = 0;
  std::size_t handed = 0;
  PrepareAll(
      files, Options(),
      [&](Outcome&) {
        if (handed++ > 0) return;
        // Long enough for every worker to run as far as it may.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        convertedWhileBusy = converted.load();
      },
      [&](Outcome&) { ++converted; });
  EXPECT_EQ(handed, 40u);
  EXPECT_EQ(converted.load(), 40u);
  EXPECT_LE(convertedWhileBusy, OutcomesHeldAtMost(files.size()));
  EXPECT_GE(convertedWhileBusy, 1u);
}

TEST(Budget, OffersRatesDownToTheLowestAllowed) {
  // 10,000,000 bytes at 8000 Hz: 4,192,240 fit up to 3353 Hz, below every common rate.
  const Budget budget{10'000'000, 8000};
  EXPECT_EQ(budget.HighestFittingRate(), 3300u);
  EXPECT_NE(budget.Problem().find("at 3300 Hz they would fit"), std::string::npos) << budget.Problem();
  // At 1000 Hz 5,000,000 bytes of 8000 Hz recordings are 625,000: they fit.
  EXPECT_EQ((Budget{40'000'000, 8000}).HighestFittingRate(), 0u);
  EXPECT_NE((Budget{40'000'000, 8000}).Problem().find("at no rate down to 1000 Hz would they fit"), std::string::npos);
}

TEST(Budget, NamesTheHighestCommonRateThatFits) {
  // 600 s at 8000 Hz is 4,800,000 bytes: at 6000 Hz, 3,600,000 fit.
  const Budget budget{4'800'000, 8000};
  EXPECT_FALSE(budget.Fits());
  EXPECT_EQ(budget.HighestFittingRate(), 6000u);
  EXPECT_NE(budget.Problem().find("at 6000 Hz they would fit"), std::string::npos);
}

}  // namespace
}  // namespace tamberlo::prepare
