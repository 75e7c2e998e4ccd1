// tamberlo-cli play against a real sound server: a private PulseAudio
// server whose null sink is recorded, so that what the program played is
// measured as samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"
#include "sound_server.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::SoundServer;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;
using testing::WriteText;

// Samples whose distances from 128 are even, so that a gain of 1.5 gives
// whole numbers: no rounding to argue about, only clamping at 0 and 255.
Bytes EvenSamples(std::size_t count, int step) {
  Bytes samples;
  for (std::size_t i = 0; i < count; ++i) {
    const int distance = 2 * static_cast<int>((i * step) % 64) - 64;  // -64 to 62
    samples.push_back(static_cast<std::uint8_t>(128 + distance));
  }
  return samples;
}

// The device's rule for a gain of 1.5 on such samples: the distance times
// 1.5, clamped to 0-255.
Bytes GainedByOneAndAHalf(const Bytes& samples) {
  Bytes gained;
  for (std::uint8_t sample : samples) {
    const int distance = (static_cast<int>(sample) - 128) * 3 / 2;
    gained.push_back(static_cast<std::uint8_t>(std::clamp(128 + distance, 0, 255)));
  }
  return gained;
}

// Entry number's samples, read from the index by hand: 16 header bytes,
// then 8 per entry, a 3-byte little-endian offset and a 3-byte length.
Bytes EntryOf(const Bytes& archive, int number) {
  const std::size_t at = 16 + 8 * static_cast<std::size_t>(number);
  const auto read3 = [&](std::size_t from) {
    return static_cast<std::size_t>(archive[from] | archive[from + 1] << 8 | archive[from + 2] << 16);
  };
  const std::size_t offset = read3(at);
  const std::size_t length = read3(at + 4);
  return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(offset),
               archive.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Where samples begin in recording, or npos.
std::size_t Find(const Bytes& recording, const Bytes& samples) {
  const auto found = std::search(recording.begin(), recording.end(), samples.begin(), samples.end());
  return found == recording.end() ? std::string::npos : static_cast<std::size_t>(found - recording.begin());
}

class CliPlay : public ::testing::Test {
 protected:
  CliPlay() : server_(work_ / "sound") {
    // Two recordings with samples unlike each other and unlike silence.
    std::filesystem::create_directories(work_ / "recordings");
    WriteFile(work_ / "recordings" / "3.wav", Wav(three_));
    WriteFile(work_ / "recordings" / "7.wav", Wav(seven_));
  }

  Outcome Run(const std::vector<std::string>& args) { return RunCli(args, work_.path()); }
  std::string InWork(const std::string& name) const { return (work_ / name).string(); }

  // recordings/ packed at gain 1.5 into bank.tb.
  Bytes PackBank() {
    const Outcome packed =
        Run({"pack", InWork("recordings"), "-o", InWork("bank.tb"), "--gain", "1.5", "--language", "english"});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    return ReadFile(work_ / "bank.tb");
  }

  TempDir work_;
  // The pack writes its listing file in the working folder.
  const testing::WorkingDirectory inWork_{work_.path()};
  SoundServer server_;
  const Bytes three_ = EvenSamples(2400, 5);
  const Bytes seven_ = EvenSamples(1600, 11);
};

TEST_F(CliPlay, AnEntryOfABankPlaysTheBanksBytes) {
  ASSERT_TRUE(server_.Running());
  const Bytes archive = PackBank();
  const Bytes entry = EntryOf(archive, 7);
  ASSERT_EQ(entry, GainedByOneAndAHalf(seven_));  // the bank holds what the device's rule gives
  const Outcome played = Run({"play", InWork("bank.tb"), "7"});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_NE(played.out.find("Playing entry 7 of "), std::string::npos) << played.out;
  EXPECT_NE(played.out.find("1600 samples, 0.20 s at 8000 Hz"), std::string::npos) << played.out;
  EXPECT_TRUE(server_.Heard(entry)) << server_.SoundSamplesHeard() << " samples of sound heard";
  EXPECT_EQ(Find(server_.Recording(), EntryOf(archive, 3)), std::string::npos) << "only entry 7 plays";
}

TEST_F(CliPlay, EveryEntryOfABankPlaysInTurn) {
  ASSERT_TRUE(server_.Running());
  const Bytes archive = PackBank();
  const Outcome played = Run({"play", InWork("bank.tb")});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  ASSERT_TRUE(server_.Heard(EntryOf(archive, 7)));
  const Bytes recording = server_.Recording();
  const std::size_t three = Find(recording, EntryOf(archive, 3));
  const std::size_t seven = Find(recording, EntryOf(archive, 7));
  ASSERT_NE(three, std::string::npos);
  EXPECT_GE(seven, three + EntryOf(archive, 3).size()) << "3 plays whole, then 7";
  EXPECT_LT(played.out.find("entry 3"), played.out.find("entry 7")) << played.out;
}

TEST_F(CliPlay, ARecordingPlaysItsGainedSamples) {
  ASSERT_TRUE(server_.Running());
  const Outcome played = Run({"play", InWork("recordings/3.wav"), "--gain", "1.5"});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_TRUE(server_.Heard(GainedByOneAndAHalf(three_))) << server_.SoundSamplesHeard() << " samples heard";
}

TEST_F(CliPlay, APromptOfAListPlaysItsRecordingPreparedAndGained) {
  ASSERT_TRUE(server_.Running());
  WriteText(work_ / "prompts.csv", "number,name,english,english_text\n5,LOW_BATTERY,recordings/3.wav,Battery low\n");
  // Already in the device's format and not faded, the preparation keeps
  // every sample; the gain is then the device's.
  const Outcome played =
      Run({"play", InWork("prompts.csv"), "LOW_BATTERY", "--language", "english", "--fade", "0", "--gain", "1.5"});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_NE(played.out.find("LOW_BATTERY (5)"), std::string::npos) << played.out;
  EXPECT_TRUE(server_.Heard(GainedByOneAndAHalf(three_))) << server_.SoundSamplesHeard() << " samples heard";
}

TEST_F(CliPlay, APromptWithoutRecordingPlaysThePlaceholderTheBuildPacks) {
  ASSERT_TRUE(server_.Running());
  WriteText(work_ / "prompts.csv", "number,name,english,english_text\n5,LOW_BATTERY,,Battery low\n");
  // In the default voice, and in a faster, lower one chosen on both.
  std::vector<Bytes> entries;
  for (const std::vector<std::string>& voice : {std::vector<std::string>{}, {"--voice", "english=,300,20"}}) {
    std::vector<std::string> build = {"build",  InWork("prompts.csv"), "-o", InWork("built.tb"), "--language",
                                      "english"};
    build.insert(build.end(), voice.begin(), voice.end());
    const Outcome built = Run(build);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    entries.push_back(EntryOf(ReadFile(work_ / "built.tb"), 5));
    ASSERT_GT(entries.back().size(), 1000u);
    std::vector<std::string> play = {"play", InWork("prompts.csv"), "LOW_BATTERY", "--language", "english"};
    play.insert(play.end(), voice.begin(), voice.end());
    const Outcome played = Run(play);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.err.find("spoken placeholder"), std::string::npos) << played.err;
    EXPECT_NE(played.out.find("LOW_BATTERY (5) of " + InWork("prompts.csv").substr(0, 0)), std::string::npos);
    EXPECT_NE(played.out.find(", a spoken placeholder:"), std::string::npos) << played.out;
    EXPECT_TRUE(server_.Heard(entries.back())) << server_.SoundSamplesHeard() << " samples heard";
  }
  EXPECT_LT(entries[1].size(), entries[0].size()) << "the chosen voice speaks faster";
}

// The device's rule for a gain of 2, the pack's default, on such samples.
Bytes GainedByTwo(const Bytes& samples) {
  Bytes gained;
  for (std::uint8_t sample : samples) gained.push_back(static_cast<std::uint8_t>(std::clamp(2 * sample - 128, 0, 255)));
  return gained;
}

// play's options on each kind of file, each row checked on the real sound
// server (what is heard) and in what play says.
struct PlayCase {
  const char* label;
  std::vector<std::string> args;  // after "play"; BANK, WAV and LIST name the fixtures
  const char* said;               // in what play prints
  // Whether the server heard what the row should play.
  bool (*heard)(const SoundServer& server, const Bytes& bank, const Bytes& three);
};
void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.label; }

class CliPlayOptions : public CliPlay, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(CliPlayOptions, PlayWhatTheyShouldAndSaySo) {
  ASSERT_TRUE(server_.Running());
  const Bytes bank = PackBank();
  WriteText(work_ / "prompts.csv", "number,name,english,english_text\n5,LOW_BATTERY,recordings/3.wav,Battery low\n");
  std::vector<std::string> args = {"play"};
  for (const std::string& arg : GetParam().args) {
    args.push_back(arg == "BANK"   ? InWork("bank.tb")
                   : arg == "WAV"  ? InWork("recordings/3.wav")
                   : arg == "LIST" ? InWork("prompts.csv")
                                   : arg);
  }
  const Outcome played = Run(args);
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_NE(played.out.find(GetParam().said), std::string::npos) << played.out;
  EXPECT_TRUE(GetParam().heard(server_, bank, three_)) << server_.SoundSamplesHeard() << " samples of sound heard";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliPlayOptions,
    ::testing::Values(PlayCase{"bank_entry",
                               {"BANK", "7"},
                               "Playing entry 7 of ",
                               [](const SoundServer& server, const Bytes& bank, const Bytes&) {
                                 return server.Heard(EntryOf(bank, 7));
                               }},
                      // At twice the device's rate the entry's 1600 samples last 0.1 s:
                      // 800 samples of the server's 8000 Hz.
                      PlayCase{"bank_entry_at_a_rate",
                               {"BANK", "7", "--rate", "16000"},
                               "1600 samples, 0.10 s at 16000 Hz",
                               [](const SoundServer& server, const Bytes&, const Bytes&) {
                                 server.Heard(Bytes(1, 0), std::chrono::milliseconds(1500));  // waits the sound out
                                 const std::size_t heard = server.SoundSamplesHeard();
                                 return heard > 700 && heard < 900;
                               }},
                      PlayCase{"recording_at_the_packs_gain",
                               {"WAV"},
                               "3.wav: 2400 samples",
                               [](const SoundServer& server, const Bytes&, const Bytes& three) {
                                 return server.Heard(GainedByTwo(three));
                               }},
                      PlayCase{"recording_at_a_gain",
                               {"WAV", "--gain", "1.5"},
                               "3.wav: 2400 samples",
                               [](const SoundServer& server, const Bytes&, const Bytes& three) {
                                 return server.Heard(GainedByOneAndAHalf(three));
                               }},
                      // A preparation option prepares a plain recording too (with --trim:
                      // --fade of a recording already in the device's format keeps its
                      // samples), at the prepared gain 1.0, not the pack's 2.0.
                      PlayCase{"recording_prepared_by_an_option",
                               {"WAV", "--trim"},
                               "3.wav (prepared)",
                               [](const SoundServer& server, const Bytes&, const Bytes& three) {
                                 server.Heard(Bytes(1, 0), std::chrono::milliseconds(1500));  // waits the sound out
                                 const Bytes packed = GainedByTwo(three);
                                 return server.SoundSamplesHeard() > 1500 &&
                                        Find(server.Recording(), Bytes(packed.begin() + 400, packed.begin() + 600)) ==
                                            std::string::npos;
                               }},
                      PlayCase{"prompt_by_name",
                               {"LIST", "LOW_BATTERY", "--language", "english", "--fade", "0", "--gain", "1.5"},
                               "LOW_BATTERY (5) of ",
                               [](const SoundServer& server, const Bytes&, const Bytes& three) {
                                 return server.Heard(GainedByOneAndAHalf(three));
                               }},
                      PlayCase{"prompt_by_number",
                               {"LIST", "+5", "--language", "english", "--fade", "0", "--gain", "1.5"},
                               "LOW_BATTERY (5) of ",
                               [](const SoundServer& server, const Bytes&, const Bytes& three) {
                                 return server.Heard(GainedByOneAndAHalf(three));
                               }}),
    testing::CaseLabel());

TEST(CliPlayWithoutSound, NoSoundOutputIsAPlainFailure) {
  TempDir work;
  WriteFile(work / "3.wav", Wav({10, 20, 30}));
  // A socket's name in the test's folder where no server listens.
  testing::SetEnvironment("PULSE_SERVER", testing::PulseServerAt(work / "nothing.sock"));
  const Outcome played = RunCli({"play", (work / "3.wav").string()}, work.path());
  EXPECT_EQ(played.exitCode, 1);
  EXPECT_EQ(played.err.rfind("tamberlo-cli: There is no sound output", 0), 0u) << played.err;
  EXPECT_EQ(played.out, "") << "nothing said to play";
}

struct PlayUsageCase {
  const char* label;
  std::vector<std::string> args;  // after "play"; "BANK" and "WAV" name the fixtures
  const char* said;
};
void PrintTo(const PlayUsageCase& usage, std::ostream* out) { *out << usage.label; }

class CliPlayUsage : public ::testing::TestWithParam<PlayUsageCase> {};

TEST_P(CliPlayUsage, IsWrongUsageNamingTheMistake) {
  TempDir work;
  // The pack writes its listing file in the working folder.
  const testing::WorkingDirectory inWork(work.path());
  std::filesystem::create_directories(work / "recordings");
  WriteFile(work / "recordings" / "3.wav", Wav({10, 20, 30}));
  ASSERT_EQ(RunCli({"pack", (work / "recordings").string(), "-o", (work / "bank.tb").string()}, work.path()).exitCode,
            0);
  // No sound server at all: a usage error is found before any is asked for.
  testing::SetEnvironment("PULSE_SERVER", testing::PulseServerAt(work / "nothing.sock"));
  std::vector<std::string> args = {"play"};
  for (const std::string& arg : GetParam().args) {
    args.push_back(arg == "BANK"  ? (work / "bank.tb").string()
                   : arg == "WAV" ? (work / "recordings" / "3.wav").string()
                                  : arg);
  }
  const Outcome played = RunCli(args, work.path());
  EXPECT_EQ(played.exitCode, 2) << played.err;
  EXPECT_NE(played.err.find(GetParam().said), std::string::npos) << played.err;
  EXPECT_NE(played.err.find("usage: tamberlo-cli play"), std::string::npos) << played.err;
  EXPECT_EQ(played.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliPlayUsage,
    ::testing::Values(
        PlayUsageCase{"EntryNotInTheBank", {"BANK", "9"}, "has no entry 9; its entries are 3"},
        PlayUsageCase{"EntryAboveTheIndex", {"BANK", "256"}, "256 is outside 0 to 255"},
        PlayUsageCase{"EntryBelowZero", {"BANK", "--", "-1"}, "-1 is outside 0 to 255"},
        PlayUsageCase{"EntryThatIsNoNumber", {"BANK", "seven"}, "'seven' is not a number"},
        PlayUsageCase{"EntryThatIsNoWholeNumber", {"BANK", "7.0"}, "The recording number is a whole number, not 7.0"},
        PlayUsageCase{"MissingFile", {"missing.tb"}, "does not exist"},
        PlayUsageCase{"EntryOfARecording", {"WAV", "3"}, "is a recording, which has no entries"},
        PlayUsageCase{"GainOnABank", {"BANK", "3", "--gain", "2"}, "already gained"},
        PlayUsageCase{"PreparationOnABank", {"BANK", "--trim"}, "already prepared"}),
    testing::CaseLabel());

// A choice the file does not hold names what it holds, but never more than
// a message lists: the first twenty and a count of the rest.
TEST(CliPlayChoices, AreListedUpToTwentyAndCounted) {
  TempDir work;
  const testing::WorkingDirectory inWork(work.path());
  std::filesystem::create_directories(work / "recordings");
  std::string list = "number,name,english\n";
  for (int number = 0; number < 30; ++number) {
    WriteFile(work / "recordings" / (std::to_string(number) + ".wav"), Wav({10, 20}));
    list += std::to_string(number) + ",P" + std::to_string(number) + ",recordings/" + std::to_string(number) + ".wav\n";
  }
  WriteText(work / "list.csv", list);
  ASSERT_EQ(RunCli({"pack", (work / "recordings").string(), "-o", (work / "bank.tb").string()}, work.path()).exitCode,
            0);
  testing::SetEnvironment("PULSE_SERVER", testing::PulseServerAt(work / "nothing.sock"));
  std::string entries = "0";
  std::string prompts = "P0";
  for (int number = 1; number < 20; ++number) {
    entries += ", " + std::to_string(number);
    prompts += ", P" + std::to_string(number);
  }
  const Outcome bank = RunCli({"play", (work / "bank.tb").string(), "99"}, work.path());
  EXPECT_EQ(bank.exitCode, 2) << bank.err;
  EXPECT_NE(bank.err.find("its entries are " + entries + " and 10 more."), std::string::npos) << bank.err;
  const Outcome prompt = RunCli({"play", (work / "list.csv").string(), "NONE", "--language", "english"}, work.path());
  EXPECT_EQ(prompt.exitCode, 2) << prompt.err;
  EXPECT_NE(prompt.err.find("has no prompt \"NONE\"; its prompts are " + prompts + " and 10 more."), std::string::npos)
      << prompt.err;
}

#ifndef _WIN32
// tamberlo-cli play wav --gain 1 started in the background, its standard
// output going to the file out; started ignoring the signal ignored, when
// one is given.
pid_t StartPlaying(const std::string& wav, const std::string& out, int ignored = 0) {
  const pid_t child = fork();
  if (child == 0) {
    if (ignored != 0) signal(ignored, SIG_IGN);
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    const std::string cli = CliPath();
    execl(cli.c_str(), cli.c_str(), "play", wav.c_str(), "--gain", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Ctrl-C while a long sound plays: the program stops within a moment,
// drops the rest, and ends as interrupted (killed by SIGINT, as a shell
// expects of a command it interrupted).
TEST_F(CliPlay, InterruptStopsPromptlyAsInterrupted) {
  ASSERT_TRUE(server_.Running());
  const Bytes longSound = EvenSamples(8000 * 20, 7);  // 20 s
  WriteFile(work_ / "long.wav", Wav(longSound));
  const std::string out = InWork("stdout");
  const pid_t child = StartPlaying(InWork("long.wav"), out);
  ASSERT_NE(child, -1);
  // Playing once its first second is heard.
  const Bytes firstSecond(longSound.begin(), longSound.begin() + 8000);
  const bool heard = server_.Heard(firstSecond);
  kill(child, SIGINT);
  const auto sent = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(child, &status, 0);
  const auto took = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(heard);
  EXPECT_LT(took, std::chrono::milliseconds(500));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_NE(testing::ReadText(out).find("Stopped"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LT(server_.SoundSamplesHeard(), longSound.size() / 2) << "the rest was dropped";
}

// Started ignoring a signal (nohup ignores the hangup, a shell Ctrl-C for a
// job it starts in the background), the program keeps ignoring it.
class CliPlayIgnoring : public CliPlay, public ::testing::WithParamInterface<int> {};

TEST_P(CliPlayIgnoring, PlaysOnThroughTheSignalItWasStartedIgnoring) {
  ASSERT_TRUE(server_.Running());
  const Bytes longSound = EvenSamples(8000 * 20, 7);  // 20 s
  WriteFile(work_ / "long.wav", Wav(longSound));
  const pid_t child = StartPlaying(InWork("long.wav"), InWork("stdout"), GetParam());
  ASSERT_NE(child, -1);
  const bool heard = server_.Heard(Bytes(longSound.begin(), longSound.begin() + 4000));
  kill(child, GetParam());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const pid_t ended = waitpid(child, nullptr, WNOHANG);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(heard);
  EXPECT_EQ(ended, 0) << "ended by the signal it was started ignoring";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliPlayIgnoring, ::testing::Values(SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGHUP ? "hangup_under_nohup"
                                                                   : "interrupt_in_the_background");
                         });

// Ctrl-C while the last of a sound plays, all of it handed over already:
// the program still ends as interrupted, so that a script's loop stops.
TEST_F(CliPlay, InterruptDuringTheLastOfASoundEndsAsInterrupted) {
  ASSERT_TRUE(server_.Running());
  WriteFile(work_ / "short.wav", Wav(EvenSamples(2800, 3)));  // 0.35 s, less than is handed over at once
  const std::string out = InWork("stdout");
  WriteText(work_ / "stdout", "");  // there to be read before the program writes it
  const pid_t child = StartPlaying(InWork("short.wav"), out);
  ASSERT_NE(child, -1);
  // Once it says what plays, the handler is there and the sound is handed over.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (testing::ReadText(out).find("Playing") == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
}

// A machine too busy to run the player for a fifth of a second, as a
// loaded test run is: the sound server has enough in hand, and the sound
// is heard without a gap.
TEST_F(CliPlay, APlayerHeldUpBrieflyLeavesNoGap) {
  ASSERT_TRUE(server_.Running());
  const Bytes sound = EvenSamples(8000 * 2, 5);  // 2 s
  WriteFile(work_ / "sound.wav", Wav(sound));
  const pid_t child = StartPlaying(InWork("sound.wav"), InWork("stdout"));
  ASSERT_NE(child, -1);
  const bool started = server_.Heard(Bytes(sound.begin(), sound.begin() + 2000));
  kill(child, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(child, SIGCONT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(started);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(server_.Heard(sound)) << server_.SoundSamplesHeard() << " samples of sound heard";
}
#endif

}  // namespace
}  // namespace tamberlo
