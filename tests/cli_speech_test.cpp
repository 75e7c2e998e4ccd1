// Speaking placeholders through the real program: never through the sound
// output, and in bounded memory whatever the text.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::WriteText;

// Three placeholders in each language.
constexpr const char* kThreeTexts =
    "number,name,english_text,chinese_text\n"
    "1,HELLO,Hello,\xe4\xbd\xa0\xe5\xa5\xbd\n"
    "2,GOODBYE,Goodbye,\xe5\x86\x8d\xe8\xa7\x81\n"
    "3,LOW_BATTERY,\"Battery low, please charge\",\xe7\x94\xb5\xe9\x87\x8f\xe4\xbd\x8e\n";

#ifndef _WIN32
// A sound server that takes every connection and never answers (a hung
// one, a stale forwarded socket): a socket that listens and is never read.
class HungSoundServer {
 public:
  explicit HungSoundServer(const std::filesystem::path& socketPath) : path_(socketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path_.string();
    EXPECT_LT(name.size(), sizeof address.sun_path) << name;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << name;
    EXPECT_EQ(::listen(fd_, 64), 0);
  }
  ~HungSoundServer() { ::close(fd_); }
  HungSoundServer(const HungSoundServer&) = delete;
  HungSoundServer& operator=(const HungSoundServer&) = delete;

  // Whether anything connected since it began listening.
  bool WasCalled() const {
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    ::close(connection);
    return true;
  }
  std::string Address() const { return "unix:" + path_.string(); }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

struct SoundServerCase {
  const char* label;
  std::vector<std::string> args;  // after the list
};

void PrintTo(const SoundServerCase& c, std::ostream* os) { *os << c.label; }

class SpeakingWithAHungSoundServer : public ::testing::TestWithParam<SoundServerCase> {};

// Making samples never touches the sound output: with a server that
// would hold every connection for good, and no home to keep its settings
// in, nothing connects and nothing is said of it.
TEST_P(SpeakingWithAHungSoundServer, NeverConnectsToIt) {
  TempDir dir;
  WriteText(dir / "list.csv", kThreeTexts);
  const HungSoundServer server(dir / "pulse");
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "LIST") arg = (dir / "list.csv").string();
    if (arg == "BANK") arg = (dir / "bank.tb").string();
  }
  const Outcome run = RunCli(args, dir.path(),
                             {{"PULSE_SERVER", server.Address()},
                              {"HOME", std::nullopt},
                              {"XDG_CACHE_HOME", (dir / "cache").string()},
                              {"XDG_RUNTIME_DIR", std::nullopt}});
  EXPECT_EQ(run.exitCode, GetParam().args.front() == "status" ? 1 : 0) << run.err;
  EXPECT_FALSE(server.WasCalled());
  EXPECT_EQ(run.err.find("secure directory"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SpeakingWithAHungSoundServer,
    ::testing::Values(SoundServerCase{"build_in_english", {"build", "LIST", "-o", "BANK", "--language", "english"}},
                      SoundServerCase{"build_in_chinese", {"build", "LIST", "-o", "BANK", "--language", "chinese"}},
                      SoundServerCase{
                          "build_in_flite",
                          {"build", "LIST", "-o", "BANK", "--language", "english", "--voice", "english=flite/slt"}},
                      SoundServerCase{"status_of_both_languages", {"status", "LIST"}},
                      SoundServerCase{"list_of_voices", {"build", "--list-voices"}}),
    testing::CaseLabel());
#endif

// A text far longer than any prompt, below the list's limit on a text.
struct LongTextCase {
  const char* label;
  std::string text;
  const char* voice;
};

std::string Letters(std::size_t count) {
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) letters += static_cast<char>('a' + (i * 7) % 26);
  return letters;
}

std::string Sentences(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "The battery is low. Please charge it now. ";
  return text.substr(0, bytes);
}

// What the speech of a text that cannot be one recording may take, far
// above what a minute of speech needs (some 80 MiB with Flite's
// clustergen voices) and far below what such texts took when they were
// spoken whole (1.1 GB for 4,000 letters, 4.6 GB for 16,000).
constexpr std::uint64_t kMostMemory = 400u << 20;

void PrintTo(const LongTextCase& c, std::ostream* os) { *os << c.label; }

class LongPlaceholderText : public ::testing::TestWithParam<LongTextCase> {};

// Refused as too long, in bounded memory: before it is spoken when its
// speech can be foretold to be too long, else while it is spoken.
TEST_P(LongPlaceholderText, IsRefusedInBoundedMemory) {
  TempDir dir;
  WriteText(dir / "list.csv", "number,name,english_text\n1,LONG,\"" + GetParam().text + "\"\n");
  const Outcome run = RunCli({"build", (dir / "list.csv").string(), "-o", (dir / "bank.tb").string(), "--language",
                              "english", "--voice", std::string("english=") + GetParam().voice},
                             dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("The placeholder text for prompt LONG (number 1, line 2) is too long to speak as one prompt"),
            std::string::npos)
      << run.err;
  EXPECT_LT(run.peakBytes, kMostMemory);
  EXPECT_FALSE(std::filesystem::exists(dir / "bank.tb"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongPlaceholderText,
    ::testing::Values(LongTextCase{"flite_4000_letters", Letters(4000), "flite/slt"},
                      LongTextCase{"flite_16000_bytes_of_sentences", Sentences(16000), "flite/slt"},
                      LongTextCase{"flite_16000_letters", Letters(16000), "flite/awb"},
                      LongTextCase{"flite_diphones_16000_bytes_of_sentences", Sentences(16000), "flite/kal"},
                      LongTextCase{"espeak_16000_letters", Letters(16000), "en"}),
    testing::CaseLabel());

// Placeholders spoken side by side, each by a child of one readied
// engine: each is what it is when spoken alone, and the same text on many
// rows is the same samples every time (an engine that spoke one text after
// another would make each a little longer).
struct VoiceCase {
  const char* label;
  const char* language;
  std::vector<std::string> voice;  // --voice and its value, or nothing
};
void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.label; }

class SideBySide : public ::testing::TestWithParam<VoiceCase> {
 protected:
  Bytes Build(const std::string& csv, const std::string& name) {
    WriteText(dir_ / (name + ".csv"), csv);
    std::vector<std::string> args = {"build",      (dir_ / (name + ".csv")).string(),
                                     "-o",         (dir_ / (name + ".tb")).string(),
                                     "--language", GetParam().language,
                                     "--fade",     "0",
                                     "--no-cache", "-q"};
    args.insert(args.end(), GetParam().voice.begin(), GetParam().voice.end());
    const Outcome run = RunCli(args, dir_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return testing::ReadFile(dir_ / (name + ".tb"));
  }
  TempDir dir_;
};

TEST_P(SideBySide, EachPlaceholderIsWhatItIsAlone) {
  const std::vector<std::string> texts = {
      "Hello",           "Battery low, please charge", "Goodbye", "\xe4\xbd\xa0\xe5\xa5\xbd", "Volume 12 of 100",
      "One, two, three!"};
  const std::string column = std::string(GetParam().language) + "_text";
  std::string all = "number,name," + column + "\n";
  constexpr int kTimes = 4;  // every text on this many rows, more rows than most machines have processors
  for (int time = 0; time < kTimes; ++time) {
    for (std::size_t t = 0; t < texts.size(); ++t) {
      const int number = time * 10 + static_cast<int>(t);
      all += std::to_string(number) + ",P" + std::to_string(number) + ",\"" + texts[t] + "\"\n";
    }
  }
  const std::map<int, Bytes> together = testing::ArchiveEntries(Build(all, "all"));
  ASSERT_EQ(together.size(), kTimes * texts.size());
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::map<int, Bytes> alone = testing::ArchiveEntries(
        Build("number,name," + column + "\n" + std::to_string(t) + ",P" + std::to_string(t) + ",\"" + texts[t] + "\"\n",
              "one"));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_GT(alone.begin()->second.size(), 400u) << texts[t];
    for (int time = 0; time < kTimes; ++time) {
      EXPECT_TRUE(together.at(time * 10 + static_cast<int>(t)) == alone.begin()->second)
          << texts[t] << " on row " << time << ": " << together.at(time * 10 + static_cast<int>(t)).size()
          << " samples, alone " << alone.begin()->second.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, SideBySide,
                         ::testing::Values(VoiceCase{"english", "english", {}}, VoiceCase{"chinese", "chinese", {}},
                                           VoiceCase{"flite", "english", {"--voice", "english=flite/slt"}}),
                         testing::CaseLabel());

// A placeholder that comes out as pure silence says so: it is no prompt
// at all, whatever its text reads as.
struct SilentCase {
  const char* label;
  std::string csv;  // row 2 is silent, row 1 speaks
  const char* language;
  std::vector<std::string> voice;
  const char* warning;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.label; }

class SilentPlaceholder : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentPlaceholder, IsWarnedOf) {
  TempDir dir;
  WriteText(dir / "list.csv", GetParam().csv);
  std::vector<std::string> args = {"build",      (dir / "list.csv").string(), "-o", (dir / "bank.tb").string(),
                                   "--language", GetParam().language,         "-q"};
  args.insert(args.end(), GetParam().voice.begin(), GetParam().voice.end());
  const Outcome run = RunCli(args, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(GetParam().warning), std::string::npos) << run.err;
  // The prompt that speaks is not called silent.
  EXPECT_EQ(run.err.find("SPEAKS (1) is a spoken placeholder for \"Hello\": its english recording is missing, and"),
            std::string::npos)
      << run.err;
  // And the bank holds what it says: samples that are all the zero level.
  const std::map<int, Bytes> entries = testing::ArchiveEntries(testing::ReadFile(dir / "bank.tb"));
  ASSERT_TRUE(entries.count(2));
  for (const std::uint8_t sample : entries.at(2)) ASSERT_EQ(sample, 128);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SilentPlaceholder,
    ::testing::Values(
        SilentCase{"speech_of_dots_for_a_text",
                   "number,name,english_text,english_speech\n1,SPEAKS,Hello,\n2,SILENT,Hello,...\n",
                   "english",
                   {},
                   "SILENT (2) is a spoken placeholder for \"Hello\": its english recording is missing, and it comes "
                   "out as pure silence (the speech engine says nothing for \"...\")"},
        SilentCase{"mandarin_of_an_emoji_alone",
                   "number,name,english_text,chinese_text\n1,SPEAKS,Hello,\xe4\xbd\xa0\xe5\xa5\xbd\n2,SILENT,Smile,"
                   "\xf0\x9f\x98\x80\n",
                   "chinese",
                   {},
                   "SILENT (2) is a spoken placeholder for \"\xf0\x9f\x98\x80\": its chinese recording is missing, and "
                   "it comes out as pure silence"},
        SilentCase{"flite_of_dots",
                   "number,name,english_text\n1,SPEAKS,Hello\n2,SILENT,...\n",
                   "english",
                   {"--voice", "english=flite/kal"},
                   "SILENT (2) is a spoken placeholder for \"...\": its english recording is missing, and it comes out "
                   "as pure silence"}),
    testing::CaseLabel());

}  // namespace
}  // namespace tamberlo
