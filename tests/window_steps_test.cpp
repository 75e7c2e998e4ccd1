// The window's handler steps with fake fields, dialogs and error display:
// the same tests run in the Linux build and in the Windows build.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <span>

#include "cli_runner.h"
#include "fixtures.h"
#include "form_steps.h"
#include "sound_fixtures.h"
#include "tamberlo/recording_number.h"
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

// The archive is saved as ever; then the samples the gain clipped are told,
// with what fixes it in the window.
TEST_F(FormStepsTest, AGainThatClipsIsToldOnceTheArchiveIsSaved) {
  WriteFile(recordings_ / "1.wav", Wav({0, 200, 100}));
  WriteFile(recordings_ / "2.wav", Wav({130}));
  ChooseFolder(recordings_.path());
  Save();
  const Bytes archive = ReadFile(work_ / "bank.tb");
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.end()), Bytes({0, 255, 72, 132}));
  ASSERT_EQ(errors_.warnings.size(), 1u);
  EXPECT_EQ(errors_.warnings[0],
            "The gain 2 clips 2 samples in 1 recording, which the device plays distorted: 1.wav (2). A lower gain in "
            "\"Rate:\" fixes it.");
  EXPECT_TRUE(errors_.messages.empty());
  fields_.gain = "1.0";
  Save();
  EXPECT_EQ(errors_.warnings.size(), 1u);
}

// The list is the scan's result; the listing file only mirrors it, so a
// listing that cannot be written is shown once the list is there.
TEST_F(FormStepsTest, ListingThatCannotBeWrittenIsShownAfterTheList) {
  WriteFile(recordings_ / "2.wav", Wav({1}));
  WriteFile(recordings_ / "1.wav", Wav({2}));
  std::filesystem::create_directory(work_ / "Record-wav.txt");
  ChooseFolder(recordings_.path());
  EXPECT_EQ(fields_.items, (RecordingNames{"1.wav", "2.wav"}));
  EXPECT_EQ(steps_.Bank().RecordingCount, 2);
  ASSERT_EQ(errors_.messages.size(), 1u);
  const std::string start = "Cannot create file \"" + (work_ / "Record-wav.txt").string() + "\". ";
  EXPECT_EQ(errors_.messages[0].rfind(start, 0), 0u) << errors_.messages[0];
  EXPECT_EQ(errors_.messages[0].back(), '.');
}

TEST_F(FormStepsTest, PackBeforeAnyFolderWritesTheZeroImage) {
  Save();
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), Bytes(2064, 0));
}

// A folder too large for the archive is said before the save dialog asks
// where to save it, with what would fit it: the window has no rate of its
// own to choose.
TEST_F(FormStepsTest, AFolderThatDoesNotFitIsSaidBeforeTheSaveDialog) {
  for (const char* name : {"1.wav", "2.wav", "3.wav"}) WriteFile(recordings_ / name, Wav(Bytes(2'000'000, 128)));
  ChooseFolder(recordings_.path());
  ASSERT_EQ(fields_.items.size(), 3u);
  Save();
  EXPECT_EQ(dialogs_.saveDialogs, 0);
  EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
  ASSERT_EQ(errors_.messages.size(), 1u);
  // 6,000,000 bytes at 8000 Hz: 4,500,000 at the common rate 6000 Hz, too
  // many; 3,750,000 at 5000 Hz, which fit.
  EXPECT_EQ(errors_.messages[0],
            "The listed recordings hold 6,000,000 sample bytes, more than the 4,192,240 bytes an archive holds; "
            "converted to 8-bit mono at 5000 Hz they would fit: \"tamberlo-cli pack FOLDER --rate 5000\" converts "
            "them on their way into the archive.");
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

void Put(Bytes& bytes, std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A RIFF chunk: its id, its size, its body, padded to an even length.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes chunk(id, id + 4);
  Put(chunk, static_cast<std::uint32_t>(body.size()), 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) chunk.push_back(0);
  return chunk;
}

// A "fmt " chunk of mono at 8000 Hz, 8 bits a sample: 16 bytes, or 18 with
// the extension size (0) that many writers add.
Bytes FmtChunk(std::uint16_t format, bool eighteen) {
  Bytes body;
  Put(body, format, 2), Put(body, 1, 2), Put(body, 8000, 4), Put(body, 8000, 4), Put(body, 1, 2), Put(body, 8, 2);
  if (eighteen) Put(body, 0, 2);
  return Chunk("fmt ", body);
}

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body{'W', 'A', 'V', 'E'};
  for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  Bytes riff{'R', 'I', 'F', 'F'};
  Put(riff, static_cast<std::uint32_t>(body.size()), 4);
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

// An 8-bit mono PCM WAV with a LIST chunk before its samples, as editors
// write it. At bytes 40-43, where the plain header has the data size, the
// pack reads the LIST chunk's size, 26: it packs the chunk's text.
Bytes WavWithList() {
  const std::string software = "Lavf58.76.100";
  Bytes info{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 14, 0, 0, 0};
  info.insert(info.end(), software.begin(), software.end());
  info.push_back(0);
  return Riff({FmtChunk(1, false), Chunk("LIST", info), Chunk("data", testing::Samples(800, 3))});
}

// mu-law (format 7) with the 18-byte "fmt " and the "fact" chunk it needs:
// bytes 40-43 are "ct" and the fact chunk's size, 0x00046374, far more than
// the file holds, so the pack refuses it.
Bytes MuLawWav() {
  return Riff({FmtChunk(7, true), Chunk("fact", {0x90, 0x01, 0, 0}), Chunk("data", testing::Samples(400, 5))});
}

// PCM with an 18-byte "fmt ": the samples start at byte 46, and bytes 40-43
// ("ta" and half the data size) say far more than the file holds.
Bytes WavWithLongerHeader() { return Riff({FmtChunk(1, true), Chunk("data", testing::Samples(600, 7))}); }

// A tone of seconds at rate, at a quarter of full scale.
std::vector<double> Tone(double seconds, int rate) {
  std::vector<double> levels(static_cast<std::size_t>(seconds * rate));
  for (std::size_t n = 0; n < levels.size(); ++n) levels[n] = 0.25 * std::sin(2 * 3.14159265358979 * 440 * n / rate);
  return levels;
}

// A FLAC as libsndfile writes it: bytes 40-43 are the end of its MD5 and
// the next block's header, far more than the file holds.
Bytes Flac() {
  TempDir dir;
  testing::WriteFlac(dir / "x.flac", Tone(0.2, 22050), 22050);
  return ReadFile(dir / "x.flac");
}

Bytes TextFile() {
  const std::string text = "Recorded on the 3rd; the levels are fine, keep it.\n";
  return Bytes(text.begin(), text.end());
}

// The box's paragraph for each fate: converted or as they are.
constexpr const char* kConvertsOrSoundsWrong =
    "Converted, these go into the archive in the device's format; as they are, they go in byte for byte and will "
    "sound wrong:";
constexpr const char* kConvertsOrStops =
    "Converted, these go into the archive in the device's format; as they are, the pack stops at them and writes "
    "nothing:";
constexpr const char* kStopsOrSoundsWrong =
    "These are no recordings the conversion reads: converted, the pack stops at them and writes nothing; as they "
    "are, they go in byte for byte and will sound wrong:";
constexpr const char* kStopsEitherWay =
    "The pack stops at these either way and writes nothing: they are no recordings it reads:";
constexpr const char* kQuestion =
    "Pack the listed recordings converted into the device's format (Yes), as \"tamberlo-cli pack FOLDER --rate "
    "8000\" packs them, 8-bit mono at 8000 Hz, or as they are (No)? Either way the files themselves stay as they are.";

struct NotPlainCase {
  const char* label;
  const char* name;
  Bytes (*file)();
  std::string line;  // in the box; empty: no box at all
  const char* fate;  // the paragraph it is listed under
};
void PrintTo(const NotPlainCase& c, std::ostream* os) { *os << c.label; }

class NotPlainTest : public FormStepsTest, public ::testing::WithParamInterface<NotPlainCase> {
 protected:
  // How the real program's pack of the folder ends, as it is or converted.
  bool CliPacks(bool converted) {
    std::vector<std::string> args{"pack", recordings_.path().string(), "-o", (work_ / "cli.tb").string(), "-q"};
    if (converted) args.insert(args.end(), {"--rate", "8000"});
    return RunCli(args, work_.path()).exitCode == 0;
  }
};

// The box names the recording with why it is not plain, under what each
// answer does with it, and asks; the list is filled behind it. Each promise
// holds for the real program: what it says the pack stops at, tamberlo-cli
// refuses too. Answered No, the archive is byte for byte what it always was.
TEST_P(NotPlainTest, SaysWhyAndWhatEachAnswerDoes) {
  WriteFile(recordings_ / "1.wav", Wav({100, 200}));
  const Bytes file = GetParam().file();
  WriteFile(recordings_ / GetParam().name, file);
  std::size_t listedAtQuestion = 0;
  errors_.onQuestion = [&] { listedAtQuestion = fields_.items.size(); };
  ChooseFolder(recordings_.path());
  EXPECT_TRUE(errors_.messages.empty()) << errors_.messages.front();
  EXPECT_TRUE(errors_.warnings.empty());
  EXPECT_EQ(fields_.items, (RecordingNames{"1.wav", GetParam().name}));
  if (GetParam().line.empty()) {
    EXPECT_TRUE(errors_.questions.empty()) << errors_.questions.front();
    return;
  }
  ASSERT_EQ(errors_.questions.size(), 1u);
  EXPECT_EQ(errors_.questionTitles, std::vector<std::string>{kProductName});
  EXPECT_EQ(listedAtQuestion, 2u);
  EXPECT_EQ(errors_.questions[0],
            "1 of the 2 listed recordings is not plain 8-bit mono PCM WAV, the device's format.\n\n" +
                std::string(GetParam().fate) + "\n" + GetParam().line + "\n\n" + kQuestion);

  const std::string fate = GetParam().fate;
  const bool packsAsIs = fate == kConvertsOrSoundsWrong || fate == kStopsOrSoundsWrong;
  const bool converts = fate == kConvertsOrSoundsWrong || fate == kConvertsOrStops;
  EXPECT_EQ(CliPacks(false), packsAsIs);
  EXPECT_EQ(CliPacks(true), converts);

  fields_.gain = "1.0";
  Save();
  if (!packsAsIs) {
    EXPECT_EQ(errors_.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
    return;
  }
  // Entry 1 at 2064 with its 2 samples, entry 2 after it with the other
  // file's bytes after its 44th, as many as its data size says.
  const Bytes archive = ReadFile(work_ / "bank.tb");
  ASSERT_GE(archive.size(), 2066u);
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.begin() + 2066), (Bytes{100, 200}));
  const std::uint32_t dataSize = file[40] | file[41] << 8 | file[42] << 16 | file[43] << 24;
  EXPECT_EQ(Bytes(archive.begin() + 2066, archive.end()), Bytes(file.begin() + 44, file.begin() + 44 + dataSize));
}

Bytes SixteenBitStereo() { return Header(1, 2, 44100, 16, Bytes(8, 7)); }
Bytes TwentyFourBit() { return Header(1, 1, 48000, 24, Bytes(6, 7)); }
Bytes EightBitStereo() { return Header(1, 2, 8000, 8, Bytes(4, 7)); }
Bytes Float() { return Header(3, 1, 16000, 32, Bytes(8, 7)); }
Bytes EightBitMonoAt11025() { return Header(1, 1, 11025, 8, Bytes(4, 7)); }
Bytes Empty() { return {}; }
// Plain but for its end: two bytes after the samples its data size counts.
Bytes TrailingBytes() { return Wav({1, 2, 3, 4, 5, 6}, 4); }

INSTANTIATE_TEST_SUITE_P(
    Recordings, NotPlainTest,
    ::testing::Values(
        NotPlainCase{"sixteen_bit_stereo", "2.wav", SixteenBitStereo, "2.wav: 16-bit, 2 channels, 44100 Hz",
                     kConvertsOrSoundsWrong},
        NotPlainCase{"twenty_four_bit", "2.wav", TwentyFourBit, "2.wav: 24-bit, 1 channel, 48000 Hz",
                     kConvertsOrSoundsWrong},
        NotPlainCase{"eight_bit_stereo", "2.wav", EightBitStereo, "2.wav: 8-bit, 2 channels, 8000 Hz",
                     kConvertsOrSoundsWrong},
        NotPlainCase{"float", "2.wav", Float, "2.wav: 32-bit float, 1 channel, 16000 Hz", kConvertsOrSoundsWrong},
        NotPlainCase{"eight_bit_mono_at_11025_hz_is_plain", "2.wav", EightBitMonoAt11025, "", nullptr},
        NotPlainCase{"list_chunk_before_the_samples", "2.wav", WavWithList,
                     "2.wav: 8-bit, 1 channel, 8000 Hz (a \"LIST\" chunk before its samples)", kConvertsOrSoundsWrong},
        NotPlainCase{"trailing_bytes", "2.wav", TrailingBytes,
                     "2.wav: 8-bit, 1 channel, 8000 Hz (a data size of 4 bytes where 6 follow the header)",
                     kConvertsOrSoundsWrong},
        NotPlainCase{"mu_law", "2.wav", MuLawWav,
                     "2.wav: 8-bit \xce\xbc-law, 1 channel, 8000 Hz (not PCM; a \"fact\" chunk before its samples)",
                     kConvertsOrStops},
        NotPlainCase{"eighteen_byte_fmt_chunk", "2.wav", WavWithLongerHeader,
                     "2.wav: 8-bit, 1 channel, 8000 Hz (a 46-byte header, not the plain 44)", kConvertsOrStops},
        NotPlainCase{"flac", "2.flac", Flac, "2.flac: not a WAV file", kConvertsOrStops},
        NotPlainCase{"text_the_pack_takes", "2.txt", NotAWav, "2.txt: not a WAV file", kStopsOrSoundsWrong},
        NotPlainCase{"text", "2.txt", TextFile, "2.txt: not a WAV file", kStopsEitherWay},
        NotPlainCase{"empty", "2.wav", Empty, "2.wav: an empty file", kStopsEitherWay}),
    testing::CaseLabel());

TEST_F(FormStepsTest, BoxNamesTenAndCountsTheRest) {
  for (int i = 1; i <= 13; ++i) WriteFile(recordings_ / (std::to_string(i) + ".wav"), Header(1, 2, 44100, 16, {}));
  ChooseFolder(recordings_.path());
  ASSERT_EQ(errors_.questions.size(), 1u);
  const std::string& question = errors_.questions[0];
  EXPECT_EQ(question.rfind("13 of the 13 listed recordings are not plain", 0), 0u) << question;
  EXPECT_NE(question.find("\n10.wav: 16-bit, 2 channels, 44100 Hz\nand 3 more\n"), std::string::npos) << question;
  EXPECT_EQ(question.find("11.wav"), std::string::npos) << question;
}

// Ten are named over all the paragraphs; each counts what it leaves out.
TEST_F(FormStepsTest, BoxNamesTenOverAllItsParagraphs) {
  for (int i = 1; i <= 8; ++i) WriteFile(recordings_ / (std::to_string(i) + ".wav"), Header(1, 2, 44100, 16, {}));
  for (int i = 9; i <= 12; ++i) WriteFile(recordings_ / (std::to_string(i) + ".wav"), MuLawWav());
  ChooseFolder(recordings_.path());
  ASSERT_EQ(errors_.questions.size(), 1u);
  const std::string& question = errors_.questions[0];
  EXPECT_NE(question.find("\n8.wav: 16-bit, 2 channels, 44100 Hz\n\n" + std::string(kConvertsOrStops) + "\n9.wav: "),
            std::string::npos)
      << question;
  EXPECT_NE(question.find("\n10.wav: 8-bit \xce\xbc-law, 1 channel, 8000 Hz (not PCM; a \"fact\" chunk before its "
                          "samples)\nand 2 more\n\n"),
            std::string::npos)
      << question;
}

// A folder of every kind that converts: plain, 16-bit stereo, a LIST chunk,
// mu-law, an 18-byte "fmt ", a FLAC.
void WriteMixedFolder(const std::filesystem::path& folder) {
  WriteFile(folder / "1.wav", Wav(testing::Samples(900, 1)));
  WriteFile(folder / "2.wav", testing::Wav16(Tone(0.25, 44100), 44100, 2));
  WriteFile(folder / "3.wav", WavWithList());
  WriteFile(folder / "4.wav", MuLawWav());
  WriteFile(folder / "6.wav", WavWithLongerHeader());
  testing::WriteFlac(folder / "5.flac", Tone(0.2, 22050), 22050);
}

// A folder the pack takes as it is, though not plain: 16-bit stereo and a
// LIST chunk.
void WriteNoisyFolder(const std::filesystem::path& folder) {
  WriteFile(folder / "1.wav", Wav(testing::Samples(900, 1)));
  WriteFile(folder / "2.wav", testing::Wav16(Tone(0.25, 44100), 44100, 2));
  WriteFile(folder / "3.wav", WavWithList());
}

void WritePlainFolder(const std::filesystem::path& folder) {
  WriteFile(folder / "1.wav", Wav(testing::Samples(900, 1)));
  WriteFile(folder / "7.wav", Header(1, 1, 11025, 8, testing::Samples(500, 2)));
}

std::map<std::filesystem::path, Bytes> FolderBytes(const std::filesystem::path& folder) {
  std::map<std::filesystem::path, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files[entry.path()] = ReadFile(entry.path());
  return files;
}

// The samples of one index entry of an archive, as the device reads them.
Bytes Entry(const Bytes& archive, std::size_t number) {
  const std::uint8_t* at = archive.data() + 16 + 8 * number;
  const std::size_t offset = at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24;
  const std::size_t length = at[4] | at[5] << 8 | at[6] << 16;
  return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(offset),
               archive.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

struct ChoiceCase {
  const char* label;
  void (*write)(const std::filesystem::path& folder);
  bool answer;                     // Yes: converted
  bool asked;                      // whether the box comes at all
  std::vector<std::string> alike;  // the tamberlo-cli options whose archive the window's equals; none: it refuses
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.label; }

class ChoiceTest : public FormStepsTest, public ::testing::WithParamInterface<ChoiceCase> {};

// The window's archive is the real program's, byte for byte, for the same
// folder, gain and language; a double-click plays each entry as the archive
// holds it; the recordings on disk stay as they were.
TEST_P(ChoiceTest, PacksAsTheCommandLineDoes) {
  GetParam().write(recordings_.path());
  const auto before = FolderBytes(recordings_.path());
  errors_.answer = GetParam().answer;
  ChooseFolder(recordings_.path());
  EXPECT_EQ(errors_.questions.size(), GetParam().asked ? 1u : 0u);
  fields_.language = 1;
  fields_.separator = ",";
  fields_.gain = "1,5";
  Save();

  std::vector<std::string> args{
      "pack", recordings_.path().string(), "-o", (work_ / "cli.tb").string(), "--gain", "1.5", "--language", "english"};
  args.insert(args.end(), GetParam().alike.begin(), GetParam().alike.end());
  const Outcome cli = RunCli(args, work_.path());
  if (GetParam().alike.empty()) {
    EXPECT_NE(cli.exitCode, 0);
    EXPECT_EQ(errors_.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
    return;
  }
  ASSERT_EQ(cli.exitCode, 0) << cli.err;
  EXPECT_TRUE(errors_.messages.empty()) << errors_.messages.front();
  const Bytes archive = ReadFile(work_ / "cli.tb");
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), archive);
  for (std::size_t row = 0; row < fields_.items.size(); ++row) {
    steps_.ListBox1DblClick(static_cast<int>(row));
    ASSERT_EQ(player_.played.size(), row + 1) << errors_.messages.front();
    EXPECT_EQ(player_.played[row], Entry(archive, RecordingNumber(fields_.items[row]))) << fields_.items[row];
    player_.End();
  }
  EXPECT_EQ(FolderBytes(recordings_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ChoiceTest,
    ::testing::Values(ChoiceCase{"plain_folder_asks_nothing", WritePlainFolder, true, false, {"-q"}},
                      ChoiceCase{"converted", WriteMixedFolder, true, true, {"--rate", "8000"}},
                      ChoiceCase{"as_they_are", WriteNoisyFolder, false, true, {"-q"}},
                      ChoiceCase{"as_they_are_refused", WriteMixedFolder, false, true, {}},
                      ChoiceCase{"noisy_folder_converted", WriteNoisyFolder, true, true, {"--rate", "8000"}}),
    testing::CaseLabel());

// Converted, a folder that does not fit is said before the save dialog too,
// with a word on the rate the window has not.
TEST_F(FormStepsTest, AConvertedFolderThatDoesNotFitIsSaidBeforeTheSaveDialog) {
  // Three 16-bit recordings of 180 s at 8000 Hz: 3 x 1,440,000 bytes
  // prepared, 4,320,000, past the 4,192,240 an archive holds.
  const Bytes recording = testing::Wav16(Tone(180, 8000), 8000);
  for (const char* name : {"1.wav", "2.wav", "3.wav"}) WriteFile(recordings_ / name, recording);
  errors_.answer = true;
  ChooseFolder(recordings_.path());
  ASSERT_EQ(errors_.questions.size(), 1u);
  Save();
  EXPECT_EQ(dialogs_.saveDialogs, 0);
  EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
  ASSERT_EQ(errors_.messages.size(), 1u);
  EXPECT_NE(errors_.messages[0].find("The recordings take"), std::string::npos) << errors_.messages[0];
  EXPECT_NE(errors_.messages[0].find("(the window converts at 8000 Hz; \"tamberlo-cli pack FOLDER --rate RATE\" "
                                     "converts at any rate)"),
            std::string::npos)
      << errors_.messages[0];
}

// The answer holds for the folder until another is chosen: a cancelled
// picker keeps it, another folder forgets it, the same folder asks again.
TEST_F(FormStepsTest, ChoiceHoldsUntilAnotherFolderIsChosen) {
  WriteNoisyFolder(recordings_.path());
  TempDir plain;
  WritePlainFolder(plain.path());
  fields_.gain = "1.0";
  errors_.answer = true;
  ChooseFolder(recordings_.path());
  dialogs_.nextFolder.reset();
  steps_.Button1Click();
  steps_.ListBox1DblClick(1);
  ASSERT_EQ(player_.played.size(), 1u);
  EXPECT_EQ(player_.rates[0], 8000u);
  // 0.25 s at 44100 Hz converted to 8000 Hz.
  EXPECT_EQ(player_.played[0].size(), 2000u);

  ChooseFolder(plain.path());
  EXPECT_EQ(errors_.questions.size(), 1u);
  steps_.ListBox1DblClick(1);
  // As it is, at its own rate: not converted to 8000 Hz.
  EXPECT_EQ(player_.rates.back(), 11025u);
  EXPECT_EQ(player_.played.back(), testing::Samples(500, 2));

  errors_.answer = false;
  ChooseFolder(recordings_.path());
  EXPECT_EQ(errors_.questions.size(), 2u);
  steps_.ListBox1DblClick(1);
  // As it is: the 16-bit stereo file's bytes, which the gain 1.0 leaves.
  const Bytes file = ReadFile(recordings_ / "2.wav");
  EXPECT_EQ(player_.played.back(), Bytes(file.begin() + 44, file.end()));
  EXPECT_TRUE(errors_.messages.empty());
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
