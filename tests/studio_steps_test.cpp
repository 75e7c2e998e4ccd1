// The studio's session through fakes: keys record, retake, choose and
// discard takes, each written at once with only its list cell changed;
// Enter plays and Ctrl+B builds what tamberlo-cli gives; and every fault
// around a take says so and loses nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <numbers>
#include <sstream>
#include <thread>

#include "backstage.h"
#include "cli_runner.h"
#include "fixtures.h"
#include "scratch_mount.h"
#include "sound_server.h"
#include "studio_fakes.h"
#include "tamberlo/archive.h"
#include "tamberlo/takes.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tamberlo::studio {
namespace {

using testing::FolderEntries;
using testing::ReadFile;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

constexpr const char* kList =
    "number,name,english,english_text\n"
    "1,HELLO,,Hello\n"
    "2,GOODBYE,,Goodbye\n"
    "3,THANKS,,Thank you\n";

// A voice as a take holds it: 300 ms of room, then 600 ms of a 440 Hz
// tone at -6 dBFS whose phase tells takes apart.
std::vector<std::int16_t> Voice(double phase) {
  std::vector<std::int16_t> samples(48000 * 9 / 10, 0);
  for (std::size_t i = 0; i < 48000 * 6 / 10; ++i) {
    samples[14400 + i] = static_cast<std::int16_t>(
        std::lround(16384 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 48000 + phase)));
  }
  return samples;
}

// A take clipped by the microphone: a 200 Hz square at full scale
// between 300 ms of room and 300 ms more.
std::vector<std::int16_t> Clipped() {
  std::vector<std::int16_t> samples(48000 * 9 / 10, 0);
  for (std::size_t i = 0; i < 48000 * 3 / 10; ++i) samples[14400 + i] = (i / 120) % 2 == 0 ? 32767 : -32768;
  return samples;
}

// The lines tamberlo-cli report's table gives under prompt's row: its
// flags with their figures.
std::vector<std::string> ReportedFlags(const std::string& table, const std::string& prompt) {
  std::istringstream lines(table);
  std::vector<std::string> flags;
  bool under = false;
  for (std::string line; std::getline(lines, line);) {
    const bool indented = line.rfind("        ", 0) == 0;
    if (under && !indented) break;
    if (under) flags.push_back(line.substr(8));
    if (!indented && line.size() > 8 && line.compare(8, prompt.size() + 1, prompt + " ") == 0) under = true;
  }
  return flags;
}

// The points of prompt's waveform in tamberlo-cli report's page, in its
// box of 300 x 64.
std::vector<WavePoint> ReportedWaveform(const std::string& html, const std::string& prompt) {
  const auto row = html.find("data-name=\"" + prompt + "\"");
  const auto begin = html.find("points=\"", row) + 8;
  std::istringstream points(html.substr(begin, html.find('"', begin) - begin));
  std::vector<WavePoint> out;
  double x = 0;
  double y = 0;
  char comma = 0;
  while (points >> x >> comma >> y) out.push_back({x / 300, y / 64});
  return out;
}

// The same points, as far as the page's one decimal shows them.
void ExpectSameWaveform(const std::vector<WavePoint>& shown, const std::vector<WavePoint>& reported) {
  ASSERT_EQ(shown.size(), reported.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NEAR(shown[i].x, reported[i].x, 0.051 / 300) << i;
    EXPECT_NEAR(shown[i].y, reported[i].y, 0.051 / 64) << i;
  }
}

class StudioSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the studio and tamberlo-cli keep of what they spoke and prepared
    // goes into the test's own folder.
    testing::SetEnvironment("XDG_CACHE_HOME", (folder_ / "cache").string());
    testing::SetEnvironment("LOCALAPPDATA", (folder_ / "cache").string());
    WriteText(list_, kList);
  }
  std::unique_ptr<StudioSteps> Started() {
    auto steps = std::make_unique<StudioSteps>(fields_, dialogs_, messages_, player_, recorder_, remembered_);
    steps->Start(list_, std::nullopt);
    Settle(*steps);
    return steps;
  }
  // What the device plays is measured on a thread of the steps' own: the
  // timer's ticks hand it over.
  static void Settle(StudioSteps& steps) {
    const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes(1);  // a loaded machine
    while (!steps.Settled() && std::chrono::steady_clock::now() < patience) {
      steps.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(steps.Settled());
  }
  void Record(StudioSteps& steps, std::vector<std::int16_t> samples) {
    recorder_.next = std::move(samples);
    steps.SpaceKey();
    ASSERT_TRUE(steps.Recording());
    steps.SpaceKey();
    ASSERT_FALSE(steps.Recording());
    Settle(steps);
  }
  std::string Row(int index, const std::string& column) const {
    const PromptRow& row = fields_.rows.at(static_cast<std::size_t>(index));
    if (column == "state") return row.state;
    if (column == "take") return row.take;
    if (column == "length") return row.length;
    return row.checks;
  }

  TempDir folder_;
  std::filesystem::path list_ = folder_ / "prompts.csv";
  testing::FakeStudioFields fields_;
  testing::FakeStudioDialogs dialogs_;
  testing::FakeMessages messages_;
  testing::FakePlayer player_;
  testing::FakeRecorder recorder_;
  testing::FakeRemembered remembered_;
};

TEST_F(StudioSession, RecordsRetakesChoosesAndDiscardsWithOnlyTheCellChanging) {
  auto steps = Started();
  EXPECT_EQ(fields_.languages, std::vector<std::string>{"english"});
  EXPECT_EQ(recorder_.opens, 1);  // from the moment the list is open
  EXPECT_EQ(fields_.selected, 0);
  EXPECT_EQ(fields_.promptText, "Hello");
  EXPECT_EQ(Row(0, "state"), "placeholder");

  Record(*steps, Voice(0));
  EXPECT_EQ(takes::ReadTake(folder_ / "takes/english/HELLO-1.wav").samples, Voice(0));
  EXPECT_EQ(ReadText(list_),
            "number,name,english,english_text\n1,HELLO,takes/english/HELLO-1.wav,Hello\n"
            "2,GOODBYE,,Goodbye\n3,THANKS,,Thank you\n");
  EXPECT_EQ(fields_.selected, 0);
  EXPECT_EQ(Row(0, "state"), "recorded");
  EXPECT_EQ(Row(0, "take"), "take 1 of 1");
  EXPECT_EQ(Row(0, "length"), "0.60 s");

  steps->NKey();
  EXPECT_EQ(fields_.selected, 1);
  Record(*steps, std::vector<std::int16_t>(48000, 0));  // silence: kept all the same, and said to be empty
  EXPECT_EQ(Row(1, "checks"), "empty");
  EXPECT_EQ(Row(1, "state"), "recorded");

  steps->UpKey();
  Record(*steps, Voice(1));  // a retake
  EXPECT_EQ(Row(0, "take"), "take 2 of 2");
  steps->LeftKey();
  steps->LeftKey();  // stops at the first
  EXPECT_EQ(Row(0, "take"), "take 1 of 2");
  EXPECT_NE(ReadText(list_).find("1,HELLO,takes/english/HELLO-1.wav,Hello\n"), std::string::npos);
  steps->RightKey();
  EXPECT_NE(ReadText(list_).find("1,HELLO,takes/english/HELLO-2.wav,Hello\n"), std::string::npos);

  // Escape: nothing saved, the prompt as before. A row clicked meanwhile
  // is not chosen: the view shows the prompt being recorded again.
  recorder_.next = Voice(2);
  steps->SpaceKey();
  fields_.selected = 2;
  steps->RowChosen(2);
  EXPECT_EQ(fields_.selected, 0);
  steps->EscapeKey();
  EXPECT_FALSE(steps->Recording());
  EXPECT_EQ(takes::KeptTakes(folder_.path(), kLanguageEnglish, "HELLO"), (std::vector<int>{1, 2}));

  steps->DeleteKey();
  EXPECT_EQ(FolderEntries(folder_ / "takes/english/discarded"), std::vector<std::string>{"HELLO-2.wav"});
  EXPECT_NE(ReadText(list_).find("1,HELLO,takes/english/HELLO-1.wav,Hello\n"), std::string::npos);
  steps->DeleteKey();
  Settle(*steps);
  EXPECT_NE(ReadText(list_).find("1,HELLO,,Hello\n"), std::string::npos);
  EXPECT_EQ(Row(0, "state"), "placeholder");
  EXPECT_EQ(Row(0, "take"), "");
  // The next take is number 3: numbers are never used twice.
  Record(*steps, Voice(3));
  EXPECT_EQ(takes::KeptTakes(folder_.path(), kLanguageEnglish, "HELLO"), std::vector<int>{3});
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();

  // The next day: placed on the first prompt not recorded, every take there.
  testing::FakeStudioFields nextDay;
  StudioSteps again(nextDay, dialogs_, messages_, player_, recorder_, remembered_);
  again.Start(std::nullopt, std::nullopt);  // the last list
  EXPECT_EQ(again.ListFile(), std::filesystem::absolute(list_));
  EXPECT_EQ(nextDay.selected, 2);
  EXPECT_EQ(FolderEntries(folder_ / "takes/english"),
            (std::vector<std::string>{"GOODBYE-1.wav", "HELLO-3.wav", "discarded"}));
}

#ifndef _WIN32
// The locale a toolkit sets from the user's environment, with a decimal
// comma, for as long as it lives; Active() false where none can be made.
class GermanLocale {
 public:
  GermanLocale() {
    const std::string compile = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' 2>'" +
                                (folder_ / "errors").string() + "'";
    if (std::system(compile.c_str()) != 0 && !std::filesystem::exists(folder_ / "de_DE.UTF-8")) return;
    testing::SetEnvironment("LOCPATH", folder_.path().string());
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

 private:
  TempDir folder_;
  bool active_ = false;
};
#endif

TEST_F(StudioSession, TheSelectedPromptShowsWhatTheDevicePlaysAndItsFlagsAsTheReportGivesThem) {
#ifndef _WIN32
  // Figures keep their point in a locale with a decimal comma.
  const GermanLocale german;
  if (!german.Active()) ADD_FAILURE() << "no German locale to compile (Debian's locales)";
#endif
  auto steps = Started();
  steps->OptionChanged("gain", "1.5");
  Settle(*steps);
  const auto report = [&](const std::vector<std::string>& more) {
    std::vector<std::string> args = {"report", list_.string(), "--language", "english", "--gain", "1.5"};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args, folder_.path()).out;
  };
  // A placeholder: flagged as one, its waveform that of its speech.
  const std::string table = report({});
  EXPECT_EQ(fields_.sound.flags, ReportedFlags(table, "HELLO")) << table;
  EXPECT_NE(std::find(fields_.sound.flags.begin(), fields_.sound.flags.end(), "placeholder"),
            fields_.sound.flags.end());
  EXPECT_EQ(fields_.sound.note, "");
  report({"-o", (folder_ / "report.html").string()});
  ExpectSameWaveform(fields_.sound.waveform, ReportedWaveform(ReadText(folder_ / "report.html"), "HELLO"));
  const std::vector<WavePoint> spoken = fields_.sound.waveform;

  // A take clipped: the device's samples reach both ends of the scale.
  Record(*steps, Clipped());
  EXPECT_EQ(Row(0, "length"), "0.30 s");
  const std::string after = report({});
  EXPECT_EQ(fields_.sound.flags, ReportedFlags(after, "HELLO")) << after;
  ASSERT_FALSE(fields_.sound.flags.empty());
  EXPECT_EQ(fields_.sound.flags.front().rfind("clipped (", 0), 0u) << fields_.sound.flags.front();
  report({"-o", (folder_ / "report.html").string()});
  ExpectSameWaveform(fields_.sound.waveform, ReportedWaveform(ReadText(folder_ / "report.html"), "HELLO"));
  EXPECT_NE(fields_.sound.waveform, spoken);
  const auto [low, high] = std::minmax_element(fields_.sound.waveform.begin(), fields_.sound.waveform.end(),
                                               [](const WavePoint& a, const WavePoint& b) { return a.y < b.y; });
  EXPECT_EQ(low->y, 0.0);
  EXPECT_EQ(high->y, 1.0);

  // The next prompt shows its own, as the report gives them.
  steps->DownKey();
  EXPECT_EQ(fields_.sound.flags, ReportedFlags(after, "GOODBYE")) << after;

  // A voice the engine does not have is refused, the options as they were;
  // a field left as it was finds nothing again.
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  steps->OptionChanged("voice", "nosuchvoice");
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0],
            "The speech engine has no voice \"nosuchvoice\" for English (--list-voices shows the voices there are)");
  EXPECT_TRUE(steps->Options().voices.empty());
  steps->OptionChanged("gain", "1.5");
  EXPECT_TRUE(steps->Settled());
}

#ifndef _WIN32
// The states of a list as full as a bank can be, there as soon as it is
// open, without speaking: eSpeak NG reads its voice data from
// ESPEAK_DATA_PATH when it is set, and from an empty folder it fails
// whenever it is asked. Found since (status asks it, and fails), they are
// what tamberlo-cli status says.
TEST_F(StudioSession, EveryStateOfAFullListIsThereAtOnceWithoutSpeaking) {
  std::string csv = "number,name,english,english_text\n";
  std::vector<std::string> expected;
  std::filesystem::create_directory(folder_ / "rec");
  for (int n = 0; n < 256; ++n) {
    const std::string name = "P" + std::to_string(1000 + n);
    std::string cells = ",Prompt " + std::to_string(n);
    expected.push_back("placeholder");
    if (n % 8 == 0) {
      const std::vector<std::int16_t> voice = Voice(n);
      testing::WriteFile(folder_ / "rec" / (name + ".wav"),
                         takes::TakeWav(std::span(voice).subspan(14400, 4800), 48000));
      cells = "rec/" + name + ".wav" + cells;
      expected.back() = "recorded";
    } else if (n % 8 == 1) {
      cells = "rec/gone.wav" + cells;
      expected.back() = "missing";
    } else if (n % 8 == 2) {
      cells = ",";
      expected.back() = "missing";
    }
    csv += std::to_string(n) + "," + name + "," + cells + "\n";
  }
  WriteText(list_, csv);
  std::filesystem::create_directory(folder_ / "no voices");
  const std::string noVoices = (folder_ / "no voices").string();
  testing::SetEnvironment("ESPEAK_DATA_PATH", noVoices);
  struct Unset {
    ~Unset() { ::unsetenv("ESPEAK_DATA_PATH"); }
  } unset;

  StudioSteps steps(fields_, dialogs_, messages_, player_, recorder_, remembered_);
  steps.Start(list_, std::nullopt);
  ASSERT_EQ(fields_.rows.size(), 256u);
  for (std::size_t n = 0; n < 256; ++n) EXPECT_EQ(fields_.rows[n].state, expected[n]) << n;
  EXPECT_EQ(fields_.selected, 1);  // the first not recorded
  EXPECT_TRUE(messages_.errors.empty());

  Settle(steps);
  const Outcome status = RunCli({"status", list_.string(), "--language", "english"}, folder_.path(),
                                {{"ESPEAK_DATA_PATH", noVoices}, {"XDG_CACHE_HOME", (folder_ / "cli cache").string()}});
  std::istringstream lines(status.out);
  std::string line;
  std::getline(lines, line);  // the heading
  for (std::size_t n = 0; n < 256 && std::getline(lines, line); ++n) {
    std::istringstream words(line);
    std::string number, name, state;
    words >> number >> name >> state;
    EXPECT_EQ(fields_.rows[n].name, name);
    EXPECT_EQ(fields_.rows[n].state, state) << name;
    if (expected[n] == "placeholder") {
      EXPECT_EQ(state, "damaged") << name;  // the engine failed when asked
    }
  }
}
#endif

TEST_F(StudioSession, EnterPlaysAndCtrlBBuildsWhatTamberloCliGivesWithTheSameOptions) {
  // In a folder whose name has a blank and Chinese characters.
  std::filesystem::create_directory(folder_ / testing::Utf8Name("录音 voice"));
  list_ = folder_ / testing::Utf8Name("录音 voice") / "prompts.csv";
  WriteText(list_, kList);
  auto steps = Started();
  Record(*steps, Voice(0));
  steps->OptionChanged("gain", "1.5");
  steps->OptionChanged("trim", "-40");
  steps->OptionChanged("rate", "11025");
  steps->OptionChanged("rate", "96");  // out of range: refused, the rate as it was
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(steps->Options().preparation.rate, 11025u);

  steps->EnterKey();
  steps->BuildClick();
  Settle(*steps);
  ASSERT_TRUE(messages_.errors.size() == 1u) << messages_.errors.back();
  const std::filesystem::path voice = list_.parent_path();
  std::filesystem::create_directory(voice / "cli");
  const Outcome built = RunCli(
      {"build", list_.string(), "-o", (voice / "cli/bank.tb").string(), "--header", (voice / "cli/prompts.h").string(),
       "--language", "english", "--gain", "1.5", "--trim=-40", "--rate", "11025", "-q"},
      folder_.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(ReadFile(voice / "prompts.english.tb"), ReadFile(voice / "cli/bank.tb"));
  EXPECT_EQ(ReadFile(voice / "prompts.h"), ReadFile(voice / "cli/prompts.h"));
  // HELLO as the bank holds it is what played, at the bank's rate.
  const auto bank = ReadFile(voice / "cli/bank.tb");
  const ArchiveSummary summary = InspectArchive(bank, "bank.tb");
  const ArchiveEntry hello = summary.entries.front();
  EXPECT_EQ(player_.device,
            std::vector<std::uint8_t>(bank.begin() + hello.offset, bank.begin() + hello.offset + hello.length));
  EXPECT_EQ(player_.deviceRate, 11025u);
  steps->ShiftEnterKey();
  EXPECT_EQ(player_.take, Voice(0));
  EXPECT_EQ(player_.takeRate, 48000u);
  // A prompt asked to play and not yet ready stays silent once a take begins.
  player_.device.clear();
  steps->EnterKey();
  Record(*steps, Voice(4));
  EXPECT_TRUE(player_.device.empty());

  // A build refused says why, and what else was found meanwhile arrives.
  const std::string before = ReadText(list_);
  steps->OptionChanged("bank", "prompts.csv");
  steps->BuildClick();
  Settle(*steps);
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_NE(messages_.errors.back().find("is the prompt list"), std::string::npos) << messages_.errors.back();
  EXPECT_EQ(ReadText(list_), before);
  EXPECT_EQ(fields_.status, "");

  // A bank asked for is built before the window closes.
  steps->OptionChanged("bank", "");
  std::filesystem::remove(voice / "prompts.english.tb");
  steps->BuildClick();
  EXPECT_TRUE(steps->Close());
  EXPECT_EQ(InspectArchive(ReadFile(voice / "prompts.english.tb"), "bank").entries.size(), 3u);
}

TEST_F(StudioSession, FaultsAroundATakeSayWhyAndLoseNothing) {
  // A recording cell naming a file that is not there: missing, and said why.
  WriteText(list_, "number,name,english,english_text\n1,HELLO,en/gone.wav,Hello\n2,BYE,,Bye\n");
  auto steps = Started();
  EXPECT_EQ(Row(0, "state"), "missing");
  EXPECT_EQ(fields_.selected, 0);
  EXPECT_EQ(fields_.status, "HELLO is missing: recording \"en/gone.wav\" does not exist in " + folder_.path().string());

  // Saved by a spreadsheet meanwhile: its bytes stay, with the one cell set.
  const std::string saved = "number,name,english,english_text\r\n1,HELLO,en/gone.wav,Hello\r\n2,BYE,,\"Bye, now\"\r\n";
  WriteText(list_, saved);
  Record(*steps, Voice(0));
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find("was changed by another program since it was read"), std::string::npos);
  EXPECT_EQ(ReadText(list_),
            "number,name,english,english_text\r\n1,HELLO,takes/english/HELLO-1.wav,Hello\r\n"
            "2,BYE,,\"Bye, now\"\r\n");

  // Read-only: the take is kept, the list untouched.
  const std::string before = ReadText(list_);
  std::filesystem::permissions(list_, std::filesystem::perms::owner_read);
  Record(*steps, Voice(1));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("is read-only"), std::string::npos) << messages_.errors[0];
  EXPECT_NE(messages_.errors[0].find(
                "The take is kept as takes/english/HELLO-2.wav, and the list is written with it at the next save."),
            std::string::npos);
  EXPECT_EQ(takes::ReadTake(folder_ / "takes/english/HELLO-2.wav").samples, Voice(1));
  EXPECT_EQ(ReadText(list_), before);
  std::filesystem::permissions(list_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Closing mid-take keeps the take.
  {
    testing::FakeStudioFields closing;
    StudioSteps closed(closing, dialogs_, messages_, player_, recorder_, remembered_);
    closed.Start(list_, std::nullopt);
    recorder_.next = Voice(5);
    closed.SpaceKey();
    EXPECT_TRUE(closed.Close());  // BYE, the prompt not recorded
    EXPECT_EQ(takes::ReadTake(folder_ / "takes/english/BYE-1.wav").samples, Voice(5));
    steps->Start(list_, std::nullopt);  // the list as the other studio left it
  }
  // The cell the read-only list refused is set at the next save, now that
  // the list may be written: here the list opened again.
  EXPECT_NE(ReadText(list_).find("1,HELLO,takes/english/HELLO-2.wav,Hello\r\n"), std::string::npos) << ReadText(list_);

  // The input ends mid-take (its server killed): what came is kept.
  recorder_.next = Voice(2);
  steps->SpaceKey();
  recorder_.ended = true;
  recorder_.interruption = "The sound input stopped: Connection terminated";
  steps->Tick();
  EXPECT_FALSE(steps->Recording());
  EXPECT_EQ(messages_.errors.back(),
            "The sound input stopped: Connection terminated; the take so far is kept as takes/english/HELLO-3.wav.");
  EXPECT_EQ(takes::ReadTake(folder_ / "takes/english/HELLO-3.wav").samples, Voice(2));
  EXPECT_NE(ReadText(list_).find("takes/english/HELLO-3.wav"), std::string::npos);

  // No input: said in words, and everything but recording still works.
  recorder_.ended = false;
  recorder_.problem = "There is no sound input: Connection refused";
  steps->Tick();
  EXPECT_EQ(fields_.status, "There is no sound input: Connection refused; everything but recording works.");
  const auto errors = messages_.errors.size();
  steps->SpaceKey();
  EXPECT_FALSE(steps->Recording());
  ASSERT_EQ(messages_.errors.size(), errors + 1);
  EXPECT_EQ(messages_.errors.back(), "There is no sound input: Connection refused.");
  steps->DownKey();
  steps->EnterKey();
  Settle(*steps);
  EXPECT_FALSE(player_.device.empty());

  // The prompt being recorded taken out of the list meanwhile: the take is
  // kept, and the list is as the other program saved it.
  recorder_.problem.clear();
  steps->SpaceKey();
  const std::string without = "number,name,english,english_text\n1,HELLO,takes/english/HELLO-3.wav,Hello\n";
  WriteText(list_, without);
  steps->SpaceKey();
  EXPECT_EQ(messages_.errors.back(),
            list_.string() + ": the list has no prompt BYE. The take is kept as takes/english/BYE-2.wav.");
  EXPECT_EQ(ReadText(list_), without);
  EXPECT_EQ(takes::KeptTakes(folder_.path(), kLanguageEnglish, "BYE"), (std::vector<int>{1, 2}));
  EXPECT_EQ(fields_.rows.size(), 1u);
  steps->DownKey();
  steps->EnterKey();
}

// The work done off the window's thread: the selected prompt's first, and
// none of a prompt whose files are being moved.
TEST(Backstage, DoesThePreferredPromptFirstAndNothingOfAHeldOne) {
  Backstage backstage(1);  // one worker: the order is the order begun
  std::vector<std::string> done;
  const auto job = [&](const std::string& name) {
    return [&done, name]() -> Backstage::Delivery { return [&done, name] { done.push_back(name); }; };
  };
  const auto settle = [&](std::size_t count) {
    const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (done.size() < count && std::chrono::steady_clock::now() < patience) {
      backstage.Deliver();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  // A's job runs until the gate opens; the others wait behind it.
  std::promise<void> gate;
  std::promise<void> running;
  backstage.Post("A", "sound", [&, opened = gate.get_future().share()]() -> Backstage::Delivery {
    running.set_value();
    opened.wait();
    return [&] { done.push_back("A"); };
  });
  running.get_future().wait();
  backstage.Post("B", "sound", job("B"));
  backstage.Post("C", "sound", job("C"));
  backstage.Post("D", "sound", job("D"));
  backstage.Post("B", "sound", job("B again"));  // in B's place
  backstage.Prefer("C");
  {
    const Backstage::Hold hold(backstage, "D");
    gate.set_value();
    backstage.Post("E", "sound", job("E"));  // done before D, which is held
    settle(4);
    EXPECT_EQ(done, (std::vector<std::string>{"A", "C", "B again", "E"}));
  }
  settle(5);
  EXPECT_EQ(done, (std::vector<std::string>{"A", "C", "B again", "E", "D"}));
  // A job that reads every prompt's files waits while any is held.
  {
    const Backstage::Hold hold(backstage, "F");
    backstage.Post(Backstage::kEveryPrompt, "states", job("every"));
    backstage.Post("G", "sound", job("G"));
    settle(6);
    EXPECT_EQ(done.back(), "G");
  }
  settle(7);
  EXPECT_EQ(done.back(), "every");

  // What one delivery throws is thrown once the others are delivered.
  backstage.Post("H", "build", []() -> Backstage::Delivery { return [] { throw std::runtime_error("refused"); }; });
  backstage.Post("I", "sound", job("I"));
  std::promise<void> bothDone;  // one worker: J begins once I's delivery waits
  backstage.Post("J", "sound", [&]() -> Backstage::Delivery {
    bothDone.set_value();
    return nullptr;
  });
  bothDone.get_future().wait();
  EXPECT_THROW(backstage.Deliver(), std::runtime_error);
  EXPECT_EQ(done.back(), "I");
  // J may still be ending on its worker; once it has, nothing is left.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!backstage.Idle() && std::chrono::steady_clock::now() < patience) {
    backstage.Deliver();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(backstage.Idle());
}

// A small disk of the test's own is a Linux mount.
#ifndef _WIN32
TEST_F(StudioSession, ATakeOnAFullDiskWaitsInMemoryAndIsWrittenOnceThereIsRoom) {
  testing::ScratchMount disk("size=256k");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  list_ = disk.Path() / "prompts.csv";
  WriteText(list_, kList);
  const std::string before = ReadText(list_);
  auto steps = Started();
  testing::WriteFile(disk.Path() / "filler", testing::Bytes(200 * 1024, 1));
  Record(*steps, Voice(0));  // 86 KB, more than is left
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0],
            "The take of HELLO could not be written (Stream write error (writing \"" +
                (disk.Path() / "takes/english/HELLO-1.wav").string() +
                "\": No space left on device)). It is kept and written at the next take or build; make room for it.");
  EXPECT_EQ(ReadText(list_), before);
  EXPECT_EQ(FolderEntries(disk.Path() / "takes/english"), std::vector<std::string>{});
  EXPECT_EQ(steps->TakesWaiting(), 1u);
  // Closing tries once more, and says what would be lost; a second close
  // leaves without it.
  EXPECT_FALSE(steps->Close());
  EXPECT_EQ(messages_.errors.back(),
            "1 take(s) could not be written and would be lost; make room for them, or close again to leave without "
            "them.");
  std::filesystem::remove(disk.Path() / "filler");
  steps->BuildClick();
  EXPECT_EQ(takes::ReadTake(disk.Path() / "takes/english/HELLO-1.wav").samples, Voice(0));
  EXPECT_NE(ReadText(list_).find("1,HELLO,takes/english/HELLO-1.wav,Hello\n"), std::string::npos);
}
#endif

#ifdef _WIN32
// A file held open as a spreadsheet holds the list it shows: others may
// read it, but not write or replace it.
class HeldOpen {
 public:
  explicit HeldOpen(const std::filesystem::path& file)
      : handle_(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { Release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (Held()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Open in a spreadsheet: the studio says the list is in use, keeps the
// take, and sets its cell at the next save, once the spreadsheet let go.
TEST_F(StudioSession, AListHeldOpenByASpreadsheetIsWrittenAtTheNextSave) {
  auto steps = Started();
  HeldOpen spreadsheet(list_);
  ASSERT_TRUE(spreadsheet.Held());
  Record(*steps, Voice(0));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("It is in use by another program. The take is kept as takes/english/HELLO-1.wav, "
                                     "and the list is written with it at the next save."),
            std::string::npos)
      << messages_.errors[0];
  EXPECT_EQ(ReadText(list_), kList);
  EXPECT_EQ(takes::ReadTake(folder_ / "takes/english/HELLO-1.wav").samples, Voice(0));
  // Still open at the next take: said again, both takes kept.
  steps->NKey();
  Record(*steps, Voice(1));
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_EQ(ReadText(list_), kList);
  spreadsheet.Release();
  steps->NKey();
  Record(*steps, Voice(2));
  EXPECT_EQ(messages_.errors.size(), 2u) << messages_.errors.back();
  EXPECT_EQ(ReadText(list_),
            "number,name,english,english_text\n1,HELLO,takes/english/HELLO-1.wav,Hello\n"
            "2,GOODBYE,takes/english/GOODBYE-1.wav,Goodbye\n3,THANKS,takes/english/THANKS-1.wav,Thank you\n");
}

// A list where Windows users keep theirs: under names with spaces and
// Chinese characters, on another drive than the studio's current folder,
// and deeper than the old limit of 260 characters of a path.
struct PlaceCase {
  const char* label;
  std::function<std::filesystem::path(const TempDir&)> folder;
};

class StudioListPlaces : public StudioSession, public ::testing::WithParamInterface<PlaceCase> {
 protected:
  void SetUp() override {}
  void TearDown() override {
    std::error_code ec;
    if (!place_.empty()) std::filesystem::remove_all(place_, ec);
  }
  std::filesystem::path place_;  // made outside the test's folder, and taken away
};

TEST_P(StudioListPlaces, RecordsAndBuildsThere) {
  const std::filesystem::path folder = GetParam().folder(folder_);
  if (!folder.wstring().starts_with(folder_.path().wstring())) place_ = folder;
  std::filesystem::create_directories(folder);
  list_ = folder / "prompts.csv";
  WriteText(list_, "number,name,english,english_text\n1,HELLO,,Hello\n");  // one prompt, nothing else to speak
  const testing::WorkingDirectory elsewhere(folder_.path());
  auto steps = Started();
  Record(*steps, Voice(0));
  steps->BuildClick();
  Settle(*steps);
  ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_EQ(takes::ReadTake(folder / "takes/english/HELLO-1.wav").samples, Voice(0));
  EXPECT_EQ(ReadText(list_), "number,name,english,english_text\n1,HELLO,takes/english/HELLO-1.wav,Hello\n");
  EXPECT_EQ(InspectArchive(ReadFile(folder / "prompts.english.tb"), "bank").entries.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "prompts.h"));
}

// The test's own folder, on drive C:, and Wine's drive Z:, its root.
std::filesystem::path OnAnotherDrive(const TempDir& folder) {
  const std::wstring drive = folder.path().root_name().wstring() == L"Z:" ? L"C:\\" : L"Z:\\tmp";
  return std::filesystem::path(drive) / (L"tamberlo-studio-" + std::to_wstring(::GetCurrentProcessId()));
}

std::filesystem::path Deep(const TempDir& folder) {
  std::filesystem::path deep = folder / L"voice prompts";
  while (deep.wstring().size() < 300) deep /= L"a folder named at length, as people name them";
  return deep;
}

INSTANTIATE_TEST_SUITE_P(Places, StudioListPlaces,
                         ::testing::Values(PlaceCase{"spaces_and_chinese",
                                                     [](const TempDir& t) { return t / L"my voice 录音 提示"; }},
                                           PlaceCase{"another_drive", OnAnotherDrive}, PlaceCase{"a_long_path", Deep}),
                         testing::CaseLabel{});
#endif

}  // namespace
}  // namespace tamberlo::studio
