// The window's handler steps with fake fields, dialogs and error display:
// the same tests run in the Linux build and in the Windows build.

#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "fixtures.h"
#include "form_steps.h"
#include "tamberlo/version.h"
#include "window_fakes.h"

namespace tamberlo::window {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

class FakeFields : public WindowFields {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  void SetVersionLabel(const std::string& text) override { versionLabel = text; }
  void SetFolderText(const std::filesystem::path& folder) override { folderText = folder; }
  std::filesystem::path FolderText() const override { return folderText; }
  void ClearList() override { items.clear(); }
  void AddListItem(const std::filesystem::path& name) override { items.push_back(name); }
  RecordingNames ListItems() const override { return items; }
  void SetLanguageItems(const std::vector<std::string>& items, int selected) override {
    languageItems = items;
    language = selected;
  }
  int LanguageIndex() const override { return language; }
  void SetGainText(const std::string& text) override { gain = text; }
  std::string GainText() const override { return gain; }
  std::string DecimalSeparator() const override { return separator; }

  std::string caption;
  std::string versionLabel;
  std::filesystem::path folderText;
  RecordingNames items;
  std::vector<std::string> languageItems;
  int language = -1;
  std::string gain;
  std::string separator = ".";
};

class FormStepsTest : public ::testing::Test {
 protected:
  FormStepsTest() : cwd_(work_.path()) {}
  void ChooseFolder(const std::filesystem::path& folder) {
    dialogs_.nextFolder = folder;
    steps_.Button1Click();
  }
  void SetUp() override { steps_.FormCreate(); }
  void Save() {
    dialogs_.nextSave = work_ / "bank.tb";
    steps_.TranslateClick();
  }

  TempDir recordings_;
  TempDir work_;
  testing::WorkingDirectory cwd_;
  FakeFields fields_;
  FakeDialogs dialogs_;
  RecordedErrors errors_;
  FakePlayer player_;
  FormSteps steps_{fields_, dialogs_, errors_, player_};
};

TEST_F(FormStepsTest, CreateFillsTheLanguagesAndTheGainAsTheFormDescribesThem) {
  steps_.FormCreate();
  EXPECT_EQ(fields_.languageItems, (std::vector<std::string>{"Chinese", "Englisg"}));
  EXPECT_EQ(fields_.language, 0);
  EXPECT_EQ(fields_.gain, "2.0");
}

TEST_F(FormStepsTest, ShowSetsCaptionAndVersion) {
  steps_.FormShow();
  EXPECT_EQ(fields_.caption, std::string(kProductName) + " " + kVersionText);
  EXPECT_EQ(fields_.versionLabel, kVersionText);
}

TEST_F(FormStepsTest, FolderToArchive) {
  WriteFile(recordings_ / "2.wav", Wav({200, 100}));
  WriteFile(recordings_ / "10.wav", Wav({130}));
  WriteFile(recordings_ / "1.wav", Wav({0}));
  ChooseFolder(recordings_.path());
  EXPECT_EQ(dialogs_.browseTitle,
            "\xe8\xaf\xb7\xe9\x80\x89\xe6\x8b\xa9\xe4\xb8\x80\xe4\xb8\xaa\xe6\x96\x87\xe4\xbb\xb6\xe5\xa4\xb9");
  EXPECT_EQ(fields_.folderText, recordings_.path());
  EXPECT_EQ(fields_.items, (RecordingNames{"1.wav", "2.wav", "10.wav"}));
  EXPECT_EQ(testing::ReadText(work_ / "Record-wav.txt"), "Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n");

  fields_.language = 1;
  Save();
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_EQ(dialogs_.shown.filterName, "Archive File(*.tb)");
  EXPECT_EQ(dialogs_.shown.filterPattern, "*.tb");
  EXPECT_EQ(dialogs_.shown.defaultExt, "tb");
  const Bytes archive = ReadFile(work_ / "bank.tb");
  ASSERT_EQ(archive.size(), 2068u);
  EXPECT_EQ(archive[0], 1);
  // Gain 2: 0 -> 0; 200 -> 255, 100 -> 72; 130 -> 132.
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.end()), Bytes({0, 255, 72, 132}));
}

TEST_F(FormStepsTest, PackBeforeAnyFolderWritesTheZeroImage) {
  Save();
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), Bytes(2064, 0));
}

TEST_F(FormStepsTest, CancelledDialogsChangeNothingAndAreNoError) {
  steps_.Button1Click();
  EXPECT_TRUE(fields_.folderText.empty());
  fields_.language = 1;
  fields_.gain = "0.75";
  steps_.TranslateClick();
  EXPECT_EQ(dialogs_.saveDialogs, 1);
  EXPECT_EQ(steps_.Bank().BankImage[0], 1);
  EXPECT_EQ(steps_.Bank().Gain, 0.75f);
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
}

TEST_F(FormStepsTest, FailuresAreShownAndTheNextStepWorks) {
  fields_.gain = "abc";
  Save();
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"'abc' is not a valid floating point value."});
  EXPECT_EQ(errors_.titles, std::vector<std::string>{kProductName});
  EXPECT_EQ(dialogs_.saveDialogs, 0);

  WriteFile(recordings_ / "1.wav", Wav({1}));
  WriteFile(recordings_ / "2.wav", Wav({2}));
  ChooseFolder(recordings_.path());
  TempDir broken;
  WriteFile(broken / "desktop.ini", {});
  ChooseFolder(broken.path());
  EXPECT_EQ(errors_.messages.back(), "'' is not a valid integer value.");
  EXPECT_TRUE(fields_.items.empty());
  EXPECT_EQ(steps_.Bank().RecordingCount, 2);
  fields_.gain = "2.0";
  Save();
  EXPECT_EQ(errors_.messages.back(), "List index out of bounds (0)");
  EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
}

TEST_F(FormStepsTest, GainUsesTheLocaleSeparator) {
  fields_.separator = ",";
  fields_.gain = "1,5";
  steps_.TranslateClick();
  EXPECT_EQ(steps_.Bank().Gain, 1.5f);
  fields_.gain = "2.0";
  steps_.TranslateClick();
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"'2.0' is not a valid floating point value."});
}

// A header written by hand for any layout: format, channels, rate, bits.
Bytes Header(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes& data) {
  Bytes wav = Wav(data);
  const auto put = [&](std::size_t at, std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) wav[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(20, format, 2), put(22, channels, 2), put(24, rate, 4), put(34, bits, 2);
  put(28, rate * channels * bits / 8, 4), put(32, channels * bits / 8, 2);
  return wav;
}

// Text whose bytes 40-43 happen to say 4: the pack takes 4 bytes of it.
Bytes NotAWav() {
  Bytes text(48, 'x');
  text[40] = 4, text[41] = 0, text[42] = 0, text[43] = 0;
  return text;
}

struct NoiseCase {
  const char* label;
  const char* name;
  Bytes file;
  std::string line;  // in the warning; empty: no warning at all
};
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.label; }

class NoiseWarningTest : public FormStepsTest, public ::testing::WithParamInterface<NoiseCase> {};

// The box warns and changes nothing: the list, the listing file and the
// archive are byte for byte what they were without it.
TEST_P(NoiseWarningTest, WarnsOnceAndChangesNothing) {
  WriteFile(recordings_ / "1.wav", Wav({100, 200}));
  WriteFile(recordings_ / GetParam().name, GetParam().file);
  ChooseFolder(recordings_.path());
  EXPECT_TRUE(errors_.messages.empty());
  if (GetParam().line.empty()) {
    EXPECT_TRUE(errors_.warnings.empty()) << errors_.warnings.front();
  } else {
    ASSERT_EQ(errors_.warnings.size(), 1u);
    EXPECT_EQ(errors_.warningTitles, std::vector<std::string>{kProductName});
    const std::string& warning = errors_.warnings[0];
    EXPECT_EQ(warning.rfind("1 of the 2 listed recordings is not plain 8-bit mono PCM WAV, so the device will play it "
                            "as noise:\n\n" +
                                GetParam().line + "\n\nConvert them first with \"tamberlo-cli prepare",
                            0),
              0u)
        << warning;
    EXPECT_NE(warning.find("\"tamberlo-cli pack FOLDER -o FILE.tb --rate 8000\""), std::string::npos) << warning;
  }
  EXPECT_EQ(fields_.items, (RecordingNames{"1.wav", GetParam().name}));
  EXPECT_EQ(testing::ReadText(work_ / "Record-wav.txt"),
            "Record 0,1.wav\r\nRecord 1," + std::string(GetParam().name) + "\r\n");
  fields_.gain = "1.0";
  Save();
  const Bytes archive = ReadFile(work_ / "bank.tb");
  // Entry 1 at 2064 with its 2 samples, entry 2 after it with the other
  // file's bytes after its 44th, as many as its data size says.
  ASSERT_GE(archive.size(), 2066u);
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.begin() + 2066), (Bytes{100, 200}));
  const Bytes& other = GetParam().file;
  EXPECT_EQ(Bytes(archive.begin() + 2066, archive.end()), Bytes(other.begin() + 44, other.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, NoiseWarningTest,
    ::testing::Values(
        NoiseCase{"sixteen_bit_stereo", "2.wav", Header(1, 2, 44100, 16, Bytes(8, 7)),
                  "2.wav: 16-bit, 2 channels, 44100 Hz"},
        NoiseCase{"twenty_four_bit", "2.wav", Header(1, 1, 48000, 24, Bytes(6, 7)),
                  "2.wav: 24-bit, 1 channel, 48000 Hz"},
        NoiseCase{"eight_bit_stereo", "2.wav", Header(1, 2, 8000, 8, Bytes(4, 7)), "2.wav: 8-bit, 2 channels, 8000 Hz"},
        NoiseCase{"float", "2.wav", Header(3, 1, 16000, 32, Bytes(8, 7)), "2.wav: 32-bit float, 1 channel, 16000 Hz"},
        NoiseCase{"eight_bit_mono_at_11025_hz_is_plain", "2.wav", Header(1, 1, 11025, 8, Bytes(4, 7)), ""},
        NoiseCase{"not_a_wav", "2.txt", NotAWav(), "2.txt: not a WAV file"}),
    testing::CaseLabel());

TEST_F(FormStepsTest, NoiseWarningNamesTenAndCountsTheRest) {
  for (int i = 1; i <= 13; ++i) WriteFile(recordings_ / (std::to_string(i) + ".wav"), Header(1, 2, 44100, 16, {}));
  ChooseFolder(recordings_.path());
  ASSERT_EQ(errors_.warnings.size(), 1u);
  const std::string& warning = errors_.warnings[0];
  EXPECT_EQ(warning.rfind("13 of the 13 listed recordings are not plain", 0), 0u) << warning;
  EXPECT_NE(warning.find("\n10.wav: 16-bit, 2 channels, 44100 Hz\nand 3 more\n"), std::string::npos) << warning;
  EXPECT_EQ(warning.find("11.wav"), std::string::npos) << warning;
}

TEST_F(FormStepsTest, DoubleClickPlaysTheRecordingAsThePackWritesIt) {
  WriteFile(recordings_ / "1.wav", Wav({200, 100, 0, 128}));
  WriteFile(recordings_ / "2.wav", Header(1, 2, 44100, 16, {1, 2, 3, 4}));
  WriteFile(recordings_ / "3.wav", Header(1, 1, 11025, 8, {130}));
  ChooseFolder(recordings_.path());
  steps_.ListBox1DblClick(0);
  // Gain 2.0: 200 -> 255, 100 -> 72, 0 -> 0, 128 stays.
  ASSERT_EQ(player_.played.size(), 1u);
  EXPECT_EQ(player_.played[0], (Bytes{255, 72, 0, 128}));
  EXPECT_EQ(player_.rates[0], 8000u);
  // The same row again stops it; another row plays, at its own rate, or at
  // 8000 Hz where the header is not plain.
  steps_.ListBox1DblClick(0);
  EXPECT_EQ(player_.stops, 1);
  EXPECT_EQ(player_.played.size(), 1u);
  fields_.gain = "0.75";
  steps_.ListBox1DblClick(2);
  EXPECT_EQ(player_.played.back(), (Bytes{129}));  // 1.5 rounds toward zero
  EXPECT_EQ(player_.rates.back(), 11025u);
  steps_.ListBox1DblClick(1);
  EXPECT_EQ(player_.rates.back(), 8000u);
  EXPECT_EQ(player_.played.size(), 3u);
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(FormStepsTest, BadGainShowsTheConversionErrorAndPlaysNothing) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  ChooseFolder(recordings_.path());
  fields_.gain = "loud";
  steps_.ListBox1DblClick(0);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"'loud' is not a valid floating point value."});
  EXPECT_TRUE(player_.played.empty());
}

// Two recordings at gain 1.0, which plays each as its file holds it.
class PlayingTest : public FormStepsTest {
 protected:
  void SetUp() override {
    FormStepsTest::SetUp();
    WriteFile(recordings_ / "1.wav", Wav({10, 20}));
    WriteFile(recordings_ / "2.wav", Wav({30}));
    ChooseFolder(recordings_.path());
    fields_.gain = "1.0";
  }
};

TEST_F(PlayingTest, NoSoundOutputIsWarnedOfOnceUntilARecordingPlays) {
  player_.failure = "there is no sound output";
  steps_.ListBox1DblClick(0);
  steps_.ListBox1DblClick(0);
  steps_.ListBox1DblClick(1);
  EXPECT_EQ(player_.attempts, 3);  // a failed play is not a row to stop
  EXPECT_EQ(errors_.warnings, std::vector<std::string>{"Nothing plays: there is no sound output."});
  EXPECT_EQ(errors_.warningTitles, std::vector<std::string>{kProductName});
  EXPECT_TRUE(errors_.messages.empty());

  // Once the output is back the row plays without a word; when it goes
  // again, or fails for another reason, that is news.
  player_.failure.clear();
  steps_.ListBox1DblClick(0);
  EXPECT_EQ(player_.played, std::vector<Bytes>{Bytes({10, 20})});
  EXPECT_EQ(errors_.warnings.size(), 1u);
  player_.failure = "there is no sound output";
  steps_.ListBox1DblClick(1);
  player_.failure = "the sound output cannot play 8-bit mono at 8000 Hz";
  steps_.ListBox1DblClick(1);
  steps_.ListBox1DblClick(0);
  EXPECT_EQ(errors_.warnings, (std::vector<std::string>{"Nothing plays: there is no sound output.",
                                                        "Nothing plays: there is no sound output.",
                                                        "Nothing plays: the sound output cannot play 8-bit mono at "
                                                        "8000 Hz."}));
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(PlayingTest, RowPlaysAgainOnceItsRecordingHasEnded) {
  steps_.ListBox1DblClick(1);
  player_.End();
  steps_.ListBox1DblClick(1);
  EXPECT_EQ(player_.played, (std::vector<Bytes>{Bytes({30}), Bytes({30})}));
  EXPECT_EQ(player_.stops, 0);
  // While it plays, the same row stops it.
  steps_.ListBox1DblClick(1);
  EXPECT_EQ(player_.stops, 1);
  EXPECT_EQ(player_.played.size(), 2u);
}

TEST_F(PlayingTest, AnotherFolderForgetsTheRowThatPlays) {
  steps_.ListBox1DblClick(0);
  ASSERT_TRUE(player_.playing);
  TempDir other;
  WriteFile(other / "5.wav", Wav({40, 50, 60}));
  ChooseFolder(other.path());
  steps_.ListBox1DblClick(0);
  EXPECT_EQ(player_.played, (std::vector<Bytes>{Bytes({10, 20}), Bytes({40, 50, 60})}));
  EXPECT_EQ(player_.stops, 0);
  EXPECT_TRUE(errors_.messages.empty());
}

// A long paste into "Rate:" is echoed cut to 40 characters with its length,
// so that the box stays narrower than the screen; the rest of the message is
// the conversion error as it always reads.
TEST_F(FormStepsTest, LongGainTextIsEchoedShortened) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  ChooseFolder(recordings_.path());
  fields_.gain = std::string(300, '7') + std::string(20, 'x');
  const std::string expected = "'" + std::string(40, '7') + "... (320 bytes)' is not a valid floating point value.";
  steps_.ListBox1DblClick(0);
  Save();
  EXPECT_EQ(errors_.messages, (std::vector<std::string>{expected, expected}));
  EXPECT_TRUE(player_.played.empty());
  EXPECT_EQ(dialogs_.saveDialogs, 0);
}

struct PlaceCase {
  const char* label;
  ScreenRect workArea;
  ScreenRect expected;  // the window of 400 x 550 designed at 787, 214
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.label; }

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, KeepsTheDesignedPlaceWhenItFitsAndMovesJustEnoughWhenNot) {
  EXPECT_EQ(PlaceInWorkArea({787, 214, 400, 550}, GetParam().workArea), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, PlaceTest,
                         ::testing::Values(PlaceCase{"large_screen", {0, 0, 1920, 1040}, {787, 214, 400, 550}},
                                           PlaceCase{"exactly_large_enough", {0, 0, 1187, 764}, {787, 214, 400, 550}},
                                           PlaceCase{"too_narrow", {0, 0, 1024, 768}, {624, 214, 400, 550}},
                                           PlaceCase{"too_low", {0, 0, 1280, 720}, {787, 170, 400, 550}},
                                           PlaceCase{"taskbar_on_the_left", {100, 0, 1000, 700}, {700, 150, 400, 550}},
                                           PlaceCase{"smaller_than_the_window", {0, 30, 320, 480}, {0, 30, 400, 550}}),
                         testing::CaseLabel());

}  // namespace
}  // namespace tamberlo::window
