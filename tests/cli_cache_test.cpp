// The cache of what was spoken and prepared, through the real program: a
// build from it is the bytes of a clean build; what decides the bytes
// (an option, a text, an input's byte, the program and the voice data)
// changing misses; a damaged, foreign or unusable cache is done without,
// with one warning, never a wrong byte; builds killed at any moment leave
// it whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"
#include "scratch_mount.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteText;

// Three placeholders and a recording, in both languages.
const std::string kList =
    "number,name,english,english_text,chinese_text\n"
    "1,HELLO,,Hello,\xe4\xbd\xa0\xe5\xa5\xbd\n"
    "2,LOW_BATTERY,,\"Battery low, please charge\",\xe7\x94\xb5\xe9\x87\x8f\xe4\xbd\x8e\n"
    "3,RECORDED,hi.wav,Hi,\n"
    "4,GOODBYE,,Goodbye,\xe5\x86\x8d\xe8\xa7\x81\n";

// A tone of 0.3 s at 22050 Hz, 16-bit: a recording the preparation resamples.
Bytes Tone() {
  std::vector<double> levels(6615);
  for (std::size_t n = 0; n < levels.size(); ++n) levels[n] = 0.4 * std::sin(0.05 * static_cast<double>(n));
  return testing::Wav16(levels, 22050);
}

class CacheTest : public ::testing::Test {
 protected:
  CacheTest() {
    WriteText(dir_ / "list.csv", kList);
    WriteFile(dir_ / "hi.wav", Tone());
  }

  // A build of bank with more arguments, its cache in cache_ unless
  // environment says otherwise.
  Outcome Build(const std::string& bank, std::vector<std::string> more = {}, EnvironmentChanges environment = {}) {
    std::vector<std::string> args = {
        "build", (dir_ / "list.csv").string(), "-o", (dir_ / bank).string(), "--language", "english", "--json"};
    args.insert(args.end(), more.begin(), more.end());
    environment.insert(environment.begin(), EnvironmentChanges::value_type(kCacheVariable, cache_.path().string()));
    return RunCli(args, work_.path(), environment);
  }
  // Which prompts, in number order, came from the cache.
  std::vector<bool> Cached(const Outcome& run) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<bool> cached;
    if (run.exitCode != 0) return cached;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    for (const auto& prompt : report["prompts"]) cached.push_back(prompt["cached"]);
    return cached;
  }
  // The bank a clean build makes, with more arguments, and what it warns.
  Bytes Clean(std::vector<std::string> more = {}, std::string* warnings = nullptr) {
    more.push_back("--no-cache");
    const Outcome run = Build("clean.tb", more);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (warnings != nullptr) *warnings = run.err;
    return ReadFile(dir_ / "clean.tb");
  }
  std::vector<std::filesystem::path> Entries() const {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache_.path())) {
      if (entry.path().extension() == ".prepared") entries.push_back(entry.path());
    }
    return entries;
  }
  // Warnings that name the cache.
  static std::size_t CacheWarnings(const Outcome& run) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = run.err.find("warning: The cache ", at)) != std::string::npos; ++at) ++count;
    return count;
  }

  TempDir dir_;    // the list and its recording
  TempDir cache_;  // the user's cache folder
  TempDir work_;   // what the program prints
};

const std::vector<bool> kNone(4, false), kAll(4, true);

// The report of a build without whether each prompt came from the cache.
nlohmann::json ReportBesideTheCache(const Outcome& run) {
  nlohmann::json report = nlohmann::json::parse(run.out);
  for (auto& prompt : report["prompts"]) prompt.erase("cached");
  return report;
}

TEST_F(CacheTest, WarmBuildIsTheColdBuildByteForByte) {
  const Outcome cold = Build("cold.tb", {"--trim", "--loudness", "-18"});
  EXPECT_EQ(Cached(cold), kNone);
  EXPECT_EQ(Entries().size(), 4u);
  const Outcome warm = Build("warm.tb", {"--trim", "--loudness", "-18"});
  EXPECT_EQ(Cached(warm), kAll);
  EXPECT_EQ(ReadFile(dir_ / "warm.tb"), ReadFile(dir_ / "cold.tb"));
  EXPECT_EQ(ReadFile(dir_ / "cold.tb"), Clean({"--trim", "--loudness", "-18"}));
  EXPECT_EQ(ReportBesideTheCache(warm), ReportBesideTheCache(cold));
  EXPECT_EQ(warm.err, cold.err);
  const Outcome text = RunCli({"build", (dir_ / "list.csv").string(), "-o", (dir_ / "text.tb").string(), "--language",
                               "english", "--trim", "--loudness", "-18"},
                              work_.path(), {{kCacheVariable, cache_.path().string()}});
  EXPECT_NE(text.out.find("Built 4 prompts (4 from the cache): "), std::string::npos) << text.out;
  // --no-cache neither takes nor keeps anything.
  EXPECT_EQ(Cached(Build("bypassed.tb", {"--no-cache", "--trim", "--loudness", "-18"})), kNone);
  EXPECT_EQ(Cached(Build("bypassed.tb", {"--no-cache", "--rate", "16000"})), kNone);
  EXPECT_EQ(Entries().size(), 4u);
}

// After a warm build, one change; what it decides misses, and the rest is
// taken, giving what a clean build with the change gives.
struct MissCase {
  const char* label;
  std::vector<std::string> options;
  std::string list;  // empty: as it was
  bool changeRecording;
  std::vector<bool> cached;
};
void PrintTo(const MissCase& c, std::ostream* os) { *os << c.label; }

class CacheMiss : public CacheTest, public ::testing::WithParamInterface<MissCase> {};

TEST_P(CacheMiss, IsWhatTheChangeDecides) {
  const MissCase& c = GetParam();
  ASSERT_EQ(Cached(Build("first.tb")), kNone);
  if (!c.list.empty()) WriteText(dir_ / "list.csv", c.list);
  if (c.changeRecording) {
    Bytes tone = ReadFile(dir_ / "hi.wav");
    tone[1000] ^= 0x01;  // one bit of one sample
    WriteFile(dir_ / "hi.wav", tone);
  }
  const Outcome second = Build("second.tb", c.options);
  EXPECT_EQ(Cached(second), c.cached);
  std::string warnings;
  EXPECT_EQ(ReadFile(dir_ / "second.tb"), Clean(c.options, &warnings));
  // What it warns of names each prompt where it is now.
  EXPECT_EQ(second.err, warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CacheMiss,
    ::testing::Values(
        MissCase{"nothing", {}, "", false, kAll}, MissCase{"trim", {"--trim"}, "", false, kNone},
        MissCase{"rate", {"--rate", "11025"}, "", false, kNone},
        MissCase{"loudness", {"--loudness", "-20"}, "", false, kNone},
        MissCase{"peak", {"--peak", "-3"}, "", false, kNone}, MissCase{"fade", {"--fade", "20"}, "", false, kNone},
        MissCase{"dither", {"--dither"}, "", false, kNone}, MissCase{"channel", {"--channel", "1"}, "", false, kNone},
        MissCase{"speed", {"--voice", "english=,200"}, "", false, {false, false, true, false}},
        MissCase{"pitch", {"--voice", "english=,,60"}, "", false, {false, false, true, false}},
        MissCase{"voice", {"--voice", "english=en-us"}, "", false, {false, false, true, false}},
        MissCase{"one_text",
                 {},
                 std::string(kList).replace(kList.find("Goodbye"), 7, "Good night"),
                 false,
                 {true, true, true, false}},
        MissCase{"speech_for_a_text",
                 {},
                 "number,name,english,english_text,english_speech\n1,HELLO,,Hello,Hello there\n2,LOW_BATTERY,,"
                 "\"Battery low, please charge\",\n3,RECORDED,hi.wav,Hi,\n4,GOODBYE,,Goodbye,\n",
                 false,
                 {false, true, true, true}},
        MissCase{"one_byte_of_the_recording", {}, "", true, {true, true, false, true}},
        // The same texts on other lines: the same speech, whatever the line.
        MissCase{"rows_moved",
                 {},
                 "number,name,english,english_text\n\n4,GOODBYE,,Goodbye\n3,RECORDED,hi.wav,Hi\n"
                 "2,LOW_BATTERY,,\"Battery low, please charge\"\n1,HELLO,,Hello\n",
                 false,
                 kAll}),
    testing::CaseLabel());

// A prompt moved to another line takes its entry, and what the
// preparation warns of it names the line it is on now.
TEST_F(CacheTest, TakenPlaceholderIsNamedWhereItIsNow) {
  WriteText(dir_ / "list.csv", "number,name,english_text\n7,DOTS,...\n");
  const std::vector<std::string> kal = {"--voice", "english=flite/kal"};
  ASSERT_EQ(Cached(Build("first.tb", kal)), std::vector<bool>{false});
  WriteText(dir_ / "list.csv", "number,name,english_text\n1,HELLO,Hello\n7,DOTS,...\n");
  const Outcome moved = Build("moved.tb", kal);
  EXPECT_EQ(Cached(moved), (std::vector<bool>{false, true}));
  EXPECT_NE(moved.err.find("\"placeholder for prompt DOTS (number 7, line 3)\" holds no samples"), std::string::npos)
      << moved.err;
  EXPECT_EQ(moved.err.find("line 2)\" holds"), std::string::npos) << moved.err;
}

#ifndef _WIN32
// Another program (another build or version of it, its libraries) or
// other voice data: nothing made by the one before is taken.
TEST_F(CacheTest, AnotherProgramOrVoiceDataMisses) {
  ASSERT_EQ(Cached(Build("first.tb")), kNone);
  // The same program in another file: what a new version or build is.
  std::filesystem::copy_file(CliPath(), dir_ / "tamberlo-cli");
  const std::string saved = CliPath();
  ::setenv("TAMBERLO_CLI", (dir_ / "tamberlo-cli").c_str(), 1);
  EXPECT_EQ(Cached(Build("other.tb")), kNone);
  ::setenv("TAMBERLO_CLI", saved.c_str(), 1);
  EXPECT_EQ(ReadFile(dir_ / "other.tb"), ReadFile(dir_ / "first.tb"));

  // The voice data copied: at first unlike the system's (another folder),
  // then itself, then one file of it rewritten.
  const std::filesystem::path data = dir_ / "data" / "espeak-ng-data";
  if (!testing::CopySystemVoiceData(dir_ / "data")) GTEST_SKIP() << "no voice data where Debian puts it";
  const EnvironmentChanges copied = {{"ESPEAK_DATA_PATH", (dir_ / "data").string()}};
  EXPECT_EQ(Cached(Build("data.tb", {}, copied)), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(Cached(Build("data.tb", {}, copied)), kAll);
  std::filesystem::last_write_time(data / "en_dict",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(Cached(Build("data.tb", {}, copied)), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(ReadFile(dir_ / "data.tb"), ReadFile(dir_ / "first.tb"));
}
#endif

// Entries damaged, cut short, or another program's files in their place:
// each a miss, made anew; the bank as a clean one; one warning.
struct DamageCase {
  const char* label;
  void (*damage)(const std::vector<std::filesystem::path>& entries);
  bool madeAnew;  // the next build takes every entry again
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class CacheDamage : public CacheTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(CacheDamage, IsAMissWithOneWarning) {
  const Bytes clean = Clean();
  ASSERT_EQ(Cached(Build("first.tb")), kNone);
  GetParam().damage(Entries());
  const Outcome run = Build("second.tb");
  EXPECT_EQ(Cached(run), kNone);
  EXPECT_EQ(CacheWarnings(run), 1u) << run.err;
  EXPECT_EQ(ReadFile(dir_ / "second.tb"), clean);
  const Outcome third = Build("third.tb");
  EXPECT_EQ(Cached(third), GetParam().madeAnew ? kAll : kNone);
  EXPECT_EQ(ReadFile(dir_ / "third.tb"), clean);
}

INSTANTIATE_TEST_SUITE_P(Damages, CacheDamage,
                         ::testing::Values(DamageCase{"cut_in_half",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        for (const auto& entry : entries)
                                                          std::filesystem::resize_file(
                                                              entry, std::filesystem::file_size(entry) / 2);
                                                      },
                                                      true},
                                           DamageCase{"emptied",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        for (const auto& entry : entries)
                                                          std::filesystem::resize_file(entry, 0);
                                                      },
                                                      true},
                                           DamageCase{"one_sample_changed",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        for (const auto& entry : entries) {
                                                          Bytes bytes = ReadFile(entry);
                                                          bytes[bytes.size() - 40] ^= 0x10;
                                                          WriteFile(entry, bytes);
                                                        }
                                                      },
                                                      true},
                                           DamageCase{"another_programs_file",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        for (const auto& entry : entries)
                                                          WriteText(entry, "settings=1\n");
                                                      },
                                                      true},
                                           DamageCase{"entries_of_other_keys",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        // Each holds the next one's bytes: whole, but not its own.
                                                        std::vector<Bytes> bytes;
                                                        for (const auto& entry : entries)
                                                          bytes.push_back(ReadFile(entry));
                                                        for (std::size_t i = 0; i < entries.size(); ++i)
                                                          WriteFile(entries[i], bytes[(i + 1) % entries.size()]);
                                                      },
                                                      true},
                                           DamageCase{"folder_in_its_place",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        for (const auto& entry : entries) {
                                                          std::filesystem::remove(entry);
                                                          std::filesystem::create_directory(entry);
                                                        }
                                                      },
                                                      false}),
                         testing::CaseLabel());

#ifndef _WIN32
// What is no file: never read (a device would not end, a pipe would wait).
INSTANTIATE_TEST_SUITE_P(NoFiles, CacheDamage,
                         ::testing::Values(DamageCase{"link_to_an_endless_device",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        for (const auto& entry : entries) {
                                                          std::filesystem::remove(entry);
                                                          std::filesystem::create_symlink("/dev/zero", entry);
                                                        }
                                                      },
                                                      true},
                                           DamageCase{"pipe_in_its_place",
                                                      [](const std::vector<std::filesystem::path>& entries) {
                                                        for (const auto& entry : entries) {
                                                          std::filesystem::remove(entry);
                                                          ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
                                                        }
                                                      },
                                                      true}),
                         testing::CaseLabel());
#endif

// A cache that cannot be used at all: built without it, one warning.
TEST_F(CacheTest, UnusableFolderIsDoneWithoutWithOneWarning) {
  const Bytes clean = Clean();
  WriteText(work_ / "a-file", "");
  const Outcome onAFile = Build("file.tb", {}, {{kCacheVariable, (work_ / "a-file").string()}});
  EXPECT_EQ(Cached(onAFile), kNone);
  EXPECT_EQ(CacheWarnings(onAFile), 1u) << onAFile.err;
  EXPECT_NE(onAFile.err.find("cannot be written"), std::string::npos) << onAFile.err;
  EXPECT_EQ(ReadFile(dir_ / "file.tb"), clean);
#ifndef _WIN32
  const Outcome nowhere = Build("nowhere.tb", {}, {{kCacheVariable, std::nullopt}, {"HOME", std::nullopt}});
  EXPECT_EQ(Cached(nowhere), kNone);
  EXPECT_NE(nowhere.err.find("warning: There is no cache folder (neither XDG_CACHE_HOME nor HOME names one)"),
            std::string::npos)
      << nowhere.err;
  EXPECT_EQ(ReadFile(dir_ / "nowhere.tb"), clean);
  // A relative XDG_CACHE_HOME is no folder (as the XDG rules say): the
  // home's is taken.
  const Outcome relative = Build("relative.tb", {}, {{kCacheVariable, "cache"}, {"HOME", (work_ / "home").string()}});
  EXPECT_EQ(Cached(relative), kNone);
  EXPECT_EQ(CacheWarnings(relative), 0u) << relative.err;
  EXPECT_TRUE(std::filesystem::exists(work_ / "home" / ".cache" / "tamberlo" / "prepared"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "cache"));
#endif
}

#ifndef _WIN32
// On a file system of its own that is full, or read-only: done without,
// one warning; and what it held before it filled still serves.
TEST_F(CacheTest, FullOrReadOnlyFileSystemIsDoneWithout) {
  testing::ScratchMount disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a file system of its own needs root";
  const Bytes clean = Clean();
  const EnvironmentChanges onDisk = {{kCacheVariable, disk.Path().string()}};
  EXPECT_EQ(Cached(Build("fits.tb", {"--rate", "4000"}, onDisk)), kNone);
  EXPECT_EQ(Cached(Build("fits.tb", {"--rate", "4000"}, onDisk)), kAll);
  const Outcome full = Build("full.tb", {"--rate", "22050"}, onDisk);
  EXPECT_EQ(CacheWarnings(full), 1u) << full.err;
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(ReadFile(dir_ / "full.tb"), Clean({"--rate", "22050"}));
  ASSERT_TRUE(disk.Remount("ro"));
  const Outcome readOnly = Build("ro.tb", {}, onDisk);
  EXPECT_EQ(Cached(readOnly), kNone);
  EXPECT_EQ(CacheWarnings(readOnly), 1u) << readOnly.err;
  EXPECT_EQ(ReadFile(dir_ / "ro.tb"), clean);
  EXPECT_EQ(Cached(Build("fits.tb", {"--rate", "4000"}, onDisk)), kAll) << "a read-only cache still serves";
}

// Builds killed at random moments, while speaking, preparing or keeping
// what they made: the next build from the cache is the clean bank.
TEST_F(CacheTest, BuildsKilledAtAnyMomentLeaveItWhole) {
  const Bytes clean = Clean();
  const std::string cli = CliPath(), list = (dir_ / "list.csv").string(), bank = (dir_ / "killed.tb").string();
  const auto spawn = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int output = ::open((work_ / "child-output").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(output, 1);
      ::dup2(output, 2);
      ::setenv(kCacheVariable, cache_.path().c_str(), 1);
      ::execl(cli.c_str(), cli.c_str(), "build", list.c_str(), "-o", bank.c_str(), "--language", "english", "-q",
              nullptr);
      ::_exit(127);
    }
    return pid;
  };
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(spawn(), &status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::mt19937 random(7);
  for (int round = 0; round < 30; ++round) {
    // A fresh cache every few rounds, so that kills meet empty ones too.
    if (round % 3 == 0) {
      for (const auto& entry : std::filesystem::directory_iterator(cache_.path())) std::filesystem::remove_all(entry);
    }
    const pid_t pid = spawn();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole.count() + 1)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    const Outcome next = Build("next.tb");
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(CacheWarnings(next), 0u) << "round " << round << ": " << next.err;
    EXPECT_EQ(ReadFile(dir_ / "next.tb"), clean) << "round " << round;
  }
}
#endif

}  // namespace
}  // namespace tamberlo
