// status through the real program: a state for each prompt in each
// language, the recordings no row names, each bank's budget, an exit
// status a CI job can gate on, and nothing written. And what placeholders
// say and in which voice, through build.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;
using testing::WriteText;

// A list's folder with a plain recording (800 samples), a second one (400),
// a file that claims to be a recording and is not, and a folder.
class StatusTest : public ::testing::Test {
 protected:
  // The folder starts without a prompts.csv, so a test writes its own with WriteList before it
  // calls Status. Tests add further recordings beside these four entries.
  StatusTest() {
    WriteFile(lists_ / "hi.wav", Wav(testing::Samples(800, 3)));
    WriteFile(lists_ / "bye.wav", Wav(testing::Samples(400, 9)));
    WriteText(lists_ / "notes.wav", "not a recording\n");
    std::filesystem::create_directory(lists_ / "sub");
  }

  std::string List() const { return (lists_ / "prompts.csv").string(); }
  // Some tests call it a second time to swap the list halfway, with the recordings left in place.
  void WriteList(const std::string& csv) { WriteText(lists_ / "prompts.csv", csv); }
  Outcome Run(std::vector<std::string> args) { return RunCli(args, work_.path()); }
  // Puts the subcommand and the list's path in front, so callers pass options alone. A test that
  // needs another LIST, or none, goes through Run.
  Outcome Status(std::vector<std::string> args) {
    args.insert(args.begin(), {"status", List()});
    return Run(args);
  }
  // The caller states the exit status because a list with something left to do exits 1 and still
  // prints its JSON. The check is an EXPECT since googletest's ASSERT macros need a function
  // returning void; output that is not JSON makes parse throw, which fails the test.
  nlohmann::json StatusJson(std::vector<std::string> args, int exitCode) {
    args.push_back("--json");
    const Outcome run = Status(args);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    return nlohmann::json::parse(run.out);
  }

  // Two folders, so that captured output and built banks do not turn up beside the list, where a
  // test compares the entries before and after a run.
  TempDir lists_;  // the list and its recordings
  TempDir work_;   // what the program prints
};

// One state in a list of one row.
struct StateCase {
  const char* label;
  std::string csv;
  // Serves both as the value of --language and as the key of the cell in the JSON, so it is
  // spelled as the report spells it.
  const char* language;
  const char* state;
  std::string said;  // part of the reason, or a placeholder's text
};
// Googletest finds this through the argument's namespace and names the failing case with it;
// without it the struct would be printed as raw bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.label; }

// StatusTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class StatusStateTest : public StatusTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StatusStateTest, IsTheCellsStateAndDecidesTheExitStatus) {
  WriteList(GetParam().csv);
  // Wrapped in std::string because == on two char pointers would compare addresses. A placeholder
  // counts as undone here, so it exits 1 just as a missing recording does.
  const bool recorded = std::string(GetParam().state) == "recorded";
  const nlohmann::json out = StatusJson({"--language", GetParam().language, "--fade", "0"}, recorded ? 0 : 1);
  const nlohmann::json& cell = out["prompts"][0]["cells"][GetParam().language];
  EXPECT_EQ(cell["state"], GetParam().state) << out.dump(2);
  EXPECT_EQ(out["done"], recorded);
  // The reason if the cell has one, else the placeholder's text, else nothing. An empty said is
  // found at position 0 of whatever comes back, so the recorded cases check the state and the exit
  // status alone.
  const std::string said = cell.value("reason", cell.value("text", std::string()));
  EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
}

// Header rows that end in a newline, so a case appends its one row. kEnglish can name a recording;
// kTexts has text columns alone, which leaves its cells to be placeholder, untranslated or
// damaged.
const std::string kEnglish = "number,name,english,english_text\n";
const std::string kTexts = "number,name,english_text,chinese_text\n";

// Whether a text counts as a copy depends on column order. With kTexts and the row
// 1,HI,Hello,Hello the English cell is a placeholder, as its column comes first, and the Chinese
// one is untranslated. With chinese_text first it is English that is untranslated. A recording
// that is named but absent, or is a folder, is missing even though the row has a text to speak.
INSTANTIATE_TEST_SUITE_P(
    States, StatusStateTest,
    ::testing::Values(
        StateCase{"recorded", kEnglish + "1,HI,hi.wav,Hello\n", "english", "recorded", ""},
        StateCase{"recorded_with_a_copied_text", "number,name,english,english_text,chinese_text\n1,HI,hi.wav,Hi,Hi\n",
                  "english", "recorded", ""},
        StateCase{"placeholder", kEnglish + "1,HI,,Hello there\n", "english", "placeholder", "Hello there"},
        StateCase{"missing_recording_and_text", kEnglish + "1,HI,,\n", "english", "missing",
                  "no recording and no text"},
        StateCase{"missing_no_columns_at_all", "number,name,english\n1,HI,hi.wav\n", "chinese", "missing",
                  "no recording and no text"},
        StateCase{"missing_file_the_list_names", kEnglish + "1,HI,gone.wav,Hello\n", "english", "missing",
                  "recording \"gone.wav\" does not exist in "},
        StateCase{"missing_a_folder_for_a_recording", kEnglish + "1,HI,sub,Hello\n", "english", "missing",
                  "recording \"sub\" is a folder, not a recording"},
        StateCase{"untranslated_without_text", kTexts + "1,HI,Hello,\n", "chinese", "untranslated",
                  "no text, where english has one"},
        StateCase{"untranslated_copy_of_an_earlier_column", kTexts + "1,HI,Hello,Hello\n", "chinese", "untranslated",
                  "the same text as english"},
        StateCase{"the_first_column_of_a_copied_text_is_its_own", kTexts + "1,HI,Hello,Hello\n", "english",
                  "placeholder", "Hello"},
        StateCase{"earlier_column_decides_not_the_language_code", "number,name,chinese_text,english_text\n1,HI,Hi,Hi\n",
                  "english", "untranslated", "the same text as chinese"},
        StateCase{"damaged_recording", kEnglish + "1,HI,notes.wav,Hello\n", "english", "damaged", "notes.wav"},
        StateCase{"damaged_placeholder_that_speaks_nothing",
                  "number,name,english,english_text,english_speech\n1,HI,,Hello,...\n", "english", "damaged",
                  "speaks nothing: \"...\" comes out as pure silence"},
        StateCase{"damaged_mandarin_placeholder_of_an_emoji_alone", kTexts + "1,HI,Hello,\xf0\x9f\x98\x80\n", "chinese",
                  "damaged", "speaks nothing"}),
    testing::CaseLabel());

// Every state at once, as a person reads it: aligned columns, then what
// each cell that is not recorded needs, then the recordings no row names
// and the budgets.
TEST_F(StatusTest, ShowsEveryStateOfAListInOneTable) {
  // Three bytes that are no audio: a leftover recording is recognised by its file name, so this
  // one is reported and readme.txt is not.
  WriteFile(lists_ / "extra.flac", Bytes{1, 2, 3});
  WriteText(lists_ / "readme.txt", "not a recording by its name\n");
  // Row 1 uses one recording for both languages, row 2 repeats its English text as the Chinese,
  // row 5 has English text alone and row 7 has nothing. The numbers have gaps, which a list may
  // have.
  WriteList(
      "number,name,english,english_text,chinese,chinese_text\n"
      "1,HELLO,hi.wav,Hello,hi.wav,\xe4\xbd\xa0\xe5\xa5\xbd\n"
      "2,BYE,notes.wav,Goodbye,,Goodbye\n"
      "5,LOW,,Battery low,,\n"
      "7,NOTHING,,,,\n");
  // Taken after the test's last write to the folder and compared after the run, so a difference
  // could only come from status itself.
  const std::vector<std::string> before = testing::FolderEntries(lists_.path());
  const Outcome run = Status({"--fade", "0"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The first "BYE (2)" opens the notes, since the table writes the number and the name in
  // separate columns. Everything before it is compared exactly, padding included.
  EXPECT_EQ(run.out.substr(0, run.out.find("BYE (2)")),
            "number  name     english      chinese\n"
            "     1  HELLO    recorded     recorded\n"
            "     2  BYE      damaged      untranslated\n"
            "     5  LOW      placeholder  untranslated\n"
            "     7  NOTHING  missing      missing\n");
  // Only the start of this line is fixed here; the rest of the reason is not compared. The newline
  // in front ties the match to the beginning of a line.
  EXPECT_NE(run.out.find("\nBYE (2) english: damaged: "), std::string::npos) << run.out;
  // One unbroken piece of output, so it also fixes the order: prompt by prompt, English before
  // Chinese, then the unnamed files, then the budgets. Neither hi.wav nor the damaged notes.wav
  // may appear among the unnamed files, because rows name both.
  const std::string notes =
      "BYE (2) chinese: untranslated: the same text as english\n"
      "LOW (5) english: placeholder for \"Battery low\"\n"
      "LOW (5) chinese: untranslated: no text, where english has one\n"
      "NOTHING (7) english: missing: no recording and no text\n"
      "NOTHING (7) chinese: missing: no recording and no text\n"
      "No row names bye.wav\n"
      "No row names extra.flac\n"
      "english: ";
  EXPECT_NE(run.out.find(notes), std::string::npos) << run.out;
  EXPECT_EQ(testing::FolderEntries(lists_.path()), before);
  // Chinese holds the recording and, untranslated, the English text spoken
  // in Chinese, as a build of those two rows packs them.
  const std::size_t at = run.out.find("\nchinese: ") + 10;
  // The searched text "\nchinese: " is 10 characters long, so at is the first digit, and the count
  // runs to the next space. A count printed as 4,321 becomes 4321 once the commas are gone.
  std::string counted = run.out.substr(at, run.out.find(' ', at) - at);
  std::erase(counted, ',');  // thousands
  // Rows 5 and 7 are dropped: they have neither a recording nor a text for Chinese, so they add
  // nothing to the count under comparison.
  WriteList(
      "number,name,english,english_text,chinese,chinese_text\n"
      "1,HELLO,hi.wav,Hello,hi.wav,\xe4\xbd\xa0\xe5\xa5\xbd\n"
      "2,BYE,notes.wav,Goodbye,,Goodbye\n");
  const Outcome built = Run({"build", List(), "-o", (work_ / "zh.tb").string(), "--language", "chinese", "--fade", "0",
                             "--json", "--no-cache"});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const auto bytes = nlohmann::json::parse(built.out)["sampleBytes"].get<std::uint64_t>();
  // The recording gives 800 bytes, one for each sample. The 1000 on top makes sure that speech was
  // really counted, so the equality below cannot hold with the placeholder left out on both sides.
  EXPECT_GT(bytes, 800u + 1000);
  EXPECT_EQ(counted, std::to_string(bytes)) << run.out;
}

TEST_F(StatusTest, ExitsZeroWhenEveryPromptOfTheLanguagesAskedForIsRecorded) {
  // HI has no Chinese recording, just a text. Asked about English alone the list is done, in
  // either spelling of the name; without --language Chinese counts as well and its placeholder
  // makes the exit status 1.
  WriteList(
      "number,name,english,chinese,chinese_text\n1,HI,hi.wav,,\xe4\xbd\xa0\xe5\xa5\xbd\n2,BYE,bye.wav,bye.wav,\n");
  EXPECT_EQ(Status({"--language", "english"}).exitCode, 0);
  EXPECT_EQ(Status({"--language", "ENGLISH"}).exitCode, 0);
  EXPECT_EQ(Status({}).exitCode, 1);
}

// The budget counts what the bank would hold: the two recordings' 800 and
// 400 samples, which preparation keeps as they are at their own rate; at
// half the rate about half. Its JSON is build's.
TEST_F(StatusTest, BudgetIsWhatTheBankWouldHoldInBuildsWords) {
  WriteList("number,name,english\n3,HI,hi.wav\n7,BYE,bye.wav\n");
  const nlohmann::json budget = StatusJson({"--fade", "0"}, 0)["budgets"]["english"]["budget"];
  EXPECT_EQ(budget["sampleBytes"], 1200);
  // A bank is at most 4,194,304 bytes, of which the header and index take 2064; that leaves
  // 4,192,240 for samples.
  EXPECT_EQ(budget["bytesLeft"], 4192240 - 1200);
  EXPECT_EQ(budget["rate"], 8000);
  EXPECT_EQ(budget["fits"], true);
  EXPECT_DOUBLE_EQ(budget["secondsUsed"].get<double>(), 1200.0 / 8000);

  const Outcome build =
      Run({"build", List(), "-o", (work_ / "en.tb").string(), "--language", "english", "--fade", "0", "--json"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const nlohmann::json built = nlohmann::json::parse(build.out);
  // Goes through the keys of status's budget, so build must report each of them with the same
  // value but may report more besides.
  for (const auto& [key, value] : budget.items()) EXPECT_EQ(built[key], value) << key;

  const nlohmann::json half = StatusJson({"--fade", "0", "--rate", "4000"}, 0)["budgets"]["english"]["budget"];
  EXPECT_EQ(half["rate"], 4000);
  // 1200 samples at 8000 Hz become 600 at 4000 Hz; the margin of 4 allows for rounding at the ends
  // of the two recordings.
  EXPECT_NEAR(half["sampleBytes"].get<double>(), 600, 4);
}

// Every prompt recorded, but more than a bank holds: still something to do.
TEST_F(StatusTest, RecordingsThatDoNotFitAreSomethingToDo) {
  std::string csv = "number,name,english\n";
  for (int i = 1; i <= 3; ++i) {
    // Three times 1,500,000 samples at the zero level, 128, make 4,500,000 bytes, above the
    // 4,192,240 a bank takes, though any two would fit.
    WriteFile(lists_ / (std::to_string(i) + ".wav"), Wav(Bytes(1500000, 128)));
    csv += std::to_string(i) + ",P" + std::to_string(i) + "," + std::to_string(i) + ".wav\n";
  }
  WriteList(csv);
  const nlohmann::json out = StatusJson({"--fade", "0"}, 1);
  EXPECT_EQ(out["prompts"][2]["cells"]["english"]["state"], "recorded");
  EXPECT_EQ(out["budgets"]["english"]["budget"]["sampleBytes"], 4500000);
  EXPECT_EQ(out["budgets"]["english"]["budget"]["fits"], false);
  // The exact limit would be near 7452 Hz (8000 * 4,192,240 / 4,500,000), so the answer comes from
  // a set of rates the program considers. At 6000 Hz the recordings take about 3,375,000 bytes.
  EXPECT_EQ(out["budgets"]["english"]["budget"]["highestFittingRate"], 6000);
  EXPECT_EQ(out["done"], false);
}

TEST_F(StatusTest, RecordingsNoRowNamesAreFoundInEveryFolderTheListTakesFrom) {
  std::filesystem::create_directory(lists_ / "en");
  WriteFile(lists_ / "en" / "hello.wav", Wav({1, 2}));
  WriteFile(lists_ / "en" / "Old Take.WAV", Wav({1, 2}));
  WriteFile(lists_ / "en" / "notes.txt", Bytes{1});
  WriteFile(lists_ / "sub" / "never.wav", Wav({1}));  // in no folder the list takes from
#ifndef _WIN32
  // Windows does not allow a line break in a file name. Elsewhere the report has to escape it, or
  // one name would look like two lines.
  WriteFile(lists_ / "en" / "line\nbreak.wav", Wav({1}));
#endif
  // These rows make the list take from two folders, its own and en, while sub stays out. The name
  // ./bye.wav reaches the list's own folder by another spelling.
  WriteList("number,name,english\n1,HI,en/hello.wav\n2,AGAIN,hi.wav\n3,BYE,./bye.wav\n");
  const Outcome run = Status({});
  // Names sort by byte, so the capital O comes before the l of line. If en/hello.wav or hi.wav
  // were wrongly reported, it would fall inside this run on systems other than Windows and break
  // the match.
  std::string expected = "No row names en/Old Take.WAV\n";
#ifndef _WIN32
  expected += "No row names en/line\\x0Abreak.wav\n";
#endif
  expected += "No row names notes.wav\n";
#ifdef _WIN32
  std::replace(expected.begin(), expected.end(), '/', '\\');
#endif
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("never.wav"), std::string::npos) << run.out;
}

struct StatusUsageCase {
  const char* label;
  std::vector<std::string> args;  // after status LIST
  std::string said;
};
void PrintTo(const StatusUsageCase& c, std::ostream* os) { *os << c.label; }

class StatusUsageTest : public StatusTest, public ::testing::WithParamInterface<StatusUsageCase> {};

TEST_P(StatusUsageTest, IsWrongUsageNamingTheOption) {
  // A list that is fully recorded and would exit 0, so the exit status 2 can only come from the
  // options.
  WriteList("number,name,english\n1,HI,hi.wav\n");
  const Outcome run = Status(GetParam().args);
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("usage: tamberlo-cli status"), std::string::npos) << run.err;
}

// A voice reads LANGUAGE=VOICE,SPEED,PITCH. A decimal comma in the pitch therefore shows up as a
// fourth part: en,175,50,5 splits into four. Language names ignore case, which makes "english" and
// "English" the same language given twice.
INSTANTIATE_TEST_SUITE_P(
    Usage, StatusUsageTest,
    ::testing::Values(
        StatusUsageCase{"unknown_language", {"--language", "klingon"}, "--language"},
        StatusUsageCase{"rate_too_low", {"--rate", "999"}, "--rate"},
        StatusUsageCase{"voice_without_language", {"--voice", "en-US"}, "--voice: 'en-US' does not begin with"},
        StatusUsageCase{"voice_speed_too_fast", {"--voice", "english=en,451"}, "speech speed 451 words per minute"},
        StatusUsageCase{
            "voice_pitch_with_decimal_comma", {"--voice", "english=en,175,50,5"}, "at most VOICE,SPEED,PITCH"},
        // Every comma begins a part, empty or not: one rule for all four.
        StatusUsageCase{"voice_with_four_empty_parts", {"--voice", "english=,,,"}, "has 4 parts after \"=\""},
        StatusUsageCase{"voice_with_a_fourth_part", {"--voice", "english=en,175,50,"}, "has 4 parts after \"=\""},
        StatusUsageCase{"voice_pitch_not_a_number", {"--voice", "english=en,175,high"}, "'high' is not a number"},
        StatusUsageCase{"voice_pitch_not_whole", {"--voice", "english=en,175,50.5"}, "whole number of points"},
        StatusUsageCase{"second_voice_for_a_language",
                        {"--voice", "english=en", "--voice", "English=en-US"},
                        "a second voice for english"}),
    testing::CaseLabel());

TEST_F(StatusTest, ListFromStandardInputIsWrongUsage) {
  // Goes through Run, as Status would put the real list in front of the dash.
  const Outcome run = Run({"status", "-"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("LIST: the prompt list cannot come from standard input"), std::string::npos) << run.err;
}

TEST_F(StatusTest, BrokenListIsAFailureWithItsPlace) {
  WriteList("number,name,english\n1,HI,hi.wav\n1,BYE,bye.wav\n");
  const Outcome run = Status({});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tamberlo-cli: " + List() + ":3:1: number 1 is already used on line 2.\n");
  EXPECT_EQ(run.out, "");
}

// A prompt the engine says otherwise than it is written: the header and
// every report keep the written text, the placeholder speaks the other.
TEST_F(StatusTest, SpeechColumnChangesWhatIsSaidAndNothingThatIsShown) {
  // Ends right after the last comma, so the same rows serve twice: with a bare newline the speech
  // cell is empty, with "vee tee ex" it is filled.
  const std::string rows = "1,HI,hi.wav,Hello,\n2,VTX,,VTX,";
  WriteList("number,name,english,english_text,english_speech\n" + rows + "\n");
  // Builds into a folder of its own for each bank but under the same file names, so the two
  // headers can be compared without a file name making the difference.
  const auto build = [&](const std::string& bank) {
    std::filesystem::create_directory(work_ / bank);
    const Outcome run = Run({"build", List(), "-o", (work_ / bank / "en.tb").string(), "--language", "english",
                             "--header", (work_ / bank / "prompts.h").string(), "--fade", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("VTX (2) is a spoken placeholder for \"VTX\""), std::string::npos) << run.err;
    return testing::ReadFile(work_ / bank / "en.tb");
  };
  const Bytes written = build("written");
  WriteList("number,name,english,english_text,english_speech\n" + rows + "vee tee ex\n");
  const Bytes spoken = build("spoken");
  EXPECT_EQ(testing::ReadText(work_ / "spoken" / "prompts.h"), testing::ReadText(work_ / "written" / "prompts.h"));
  EXPECT_EQ(testing::ReadText(work_ / "spoken" / "prompts.h").find("vee"), std::string::npos);
  // The recording's entry is the same; the placeholder after it is not,
  // and three words take longer to say than three letters.
  ASSERT_GT(written.size(), 2064u + 800);
  // Samples start at byte 2064 and hi.wav takes the first 800, so bytes 2064 to 2863 must agree.
  // The size check above keeps these iterators inside the vector. EXPECT_TRUE on == avoids
  // printing thousands of bytes on a failure.
  EXPECT_TRUE(Bytes(written.begin() + 2064, written.begin() + 2064 + 800) ==
              Bytes(spoken.begin() + 2064, spoken.begin() + 2064 + 800));
  EXPECT_TRUE(Bytes(written.begin() + 2064 + 800, written.end()) != Bytes(spoken.begin() + 2064 + 800, spoken.end()));

  const Outcome status = Status({});
  EXPECT_NE(status.out.find("VTX (2) english: placeholder for \"VTX\"\n"), std::string::npos) << status.out;
  EXPECT_EQ(status.out.find("vee"), std::string::npos) << status.out;
  // Its budget is what the build packs: the speech spoken, not the text.
  const Outcome built = Run({"build", List(), "-o", (work_ / "en.tb").string(), "--language", "english", "--fade", "0",
                             "--json", "--no-cache"});
  const nlohmann::json budget = StatusJson({"--fade", "0", "--no-cache"}, 1)["budgets"]["english"]["budget"];
  EXPECT_EQ(budget["sampleBytes"], nlohmann::json::parse(built.out)["sampleBytes"]) << budget.dump();
}

// A language is the list's with any of its columns, in the order of its
// first, even one that only says how its placeholders speak.
struct LanguagesCase {
  const char* label;
  const char* header;
  std::vector<std::string> languages;
};
void PrintTo(const LanguagesCase& c, std::ostream* os) { *os << c.label; }

class StatusLanguagesTest : public StatusTest, public ::testing::WithParamInterface<LanguagesCase> {};

TEST_P(StatusLanguagesTest, AreEveryLanguageWithAColumn) {
  // The same row goes under both headers, so in the second case Hello lands in the Chinese column.
  // That does no harm, as the test looks at the order of the languages and not at the cells.
  WriteList(std::string(GetParam().header) + "\n1,HI,Hello,ni hao\n");
  const nlohmann::json out = StatusJson({}, 1);
  EXPECT_EQ(out["languages"], nlohmann::json(GetParam().languages)) << out.dump(2);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, StatusLanguagesTest,
    ::testing::Values(
        LanguagesCase{"speech_column_alone_after", "number,name,english_text,chinese_speech", {"english", "chinese"}},
        LanguagesCase{"speech_column_alone_first", "number,name,chinese_speech,english_text", {"chinese", "english"}}),
    testing::CaseLabel());

// The voice that spoke each placeholder, named in the report, and the same
// bank from the same options.
TEST_F(StatusTest, BuildSpeaksInTheVoiceAskedForAndSaysWhich) {
  WriteList("number,name,english,english_text\n1,HI,hi.wav,Hello\n2,LOW,,Battery low\n");
  // Returns the voice reported for the placeholder in row 2 and leaves the bank in the work folder
  // under the given name, where later steps compare the files.
  const auto build = [&](const std::string& bank, std::vector<std::string> voice) {
    std::vector<std::string> args = {"build", List(), "-o", (work_ / bank).string(), "--language", "english", "--json"};
    args.insert(args.end(), voice.begin(), voice.end());
    const Outcome run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_FALSE(report["prompts"][0].contains("voice")) << "a recording has no voice";
    return report["prompts"][1]["voice"];
  };
  EXPECT_EQ(build("default.tb", {}), nlohmann::json({{"name", "en"}, {"speed", 175}, {"pitch", 50}}));
  // Left empty, each part keeps its default; the name as the engine writes it.
  EXPECT_EQ(build("given.tb", {"--voice", "english=EN-us,,40"}),
            nlohmann::json({{"name", "en-US"}, {"speed", 175}, {"pitch", 40}}));
  // Blanks around a part are dropped and 0175 is read as the decimal 175, so both spellings give
  // one voice and, below, one and the same file.
  EXPECT_EQ(build("again.tb", {"--voice", "english= en-US ,0175, 40"}),
            build("given.tb", {"--voice", "english=en-US,,40"}));
  EXPECT_TRUE(testing::ReadFile(work_ / "again.tb") == testing::ReadFile(work_ / "given.tb"));
  EXPECT_TRUE(testing::ReadFile(work_ / "given.tb") != testing::ReadFile(work_ / "default.tb"));
  // status speaks it as build does, and counts it.
  const Outcome built = Run({"build", List(), "-o", (work_ / "b.tb").string(), "--language", "english", "--json",
                             "--voice", "english=en-US,,40"});
  const nlohmann::json status = StatusJson({"--voice", "english=en-US,,40"}, 1);
  const auto spokenBytes = nlohmann::json::parse(built.out)["prompts"][1]["sampleBytes"].get<std::uint64_t>();
  // At 8000 Hz 2000 samples are a quarter of a second, enough to tell spoken words from an almost
  // empty result.
  EXPECT_GT(spokenBytes, 2000u);
  EXPECT_EQ(status["prompts"][1]["cells"]["english"]["sampleBytes"], spokenBytes);
  // 800 bytes for hi.wav plus the speech. No --fade 0 is needed here, since a fade leaves the
  // number of samples as it is.
  EXPECT_EQ(status["budgets"]["english"]["budget"]["sampleBytes"], 800 + spokenBytes);
  EXPECT_EQ(status["budgets"]["english"]["voice"], nlohmann::json({{"name", "en-US"}, {"speed", 175}, {"pitch", 40}}));
  // Another language's voice leaves this one's as it was.
  build("other.tb", {"--voice", "chinese=cmn-Latn-pinyin,300"});
  EXPECT_TRUE(testing::ReadFile(work_ / "other.tb") == testing::ReadFile(work_ / "default.tb"));

  const Outcome text = Run({"build", List(), "-o", (work_ / "t.tb").string(), "--language", "english", "--voice",
                            "english=en-GB-scotland,200"});
  EXPECT_NE(text.out.find("  2  LOW  placeholder (en-GB-scotland, 200 wpm, pitch 50)  "), std::string::npos)
      << text.out;
  // The engine does have cmn, but as a voice for Chinese. The option is well formed, so this is a
  // failure with exit status 1 and not wrong usage with 2.
  const Outcome unknown =
      Run({"build", List(), "-o", (work_ / "u.tb").string(), "--language", "english", "--voice", "english=cmn"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.err,
            "tamberlo-cli: The speech engine has no voice \"cmn\" for English (--list-voices shows the voices there "
            "are)\n");
  EXPECT_FALSE(std::filesystem::exists(work_ / "u.tb"));
  // status refuses it too, even for a language with nothing to speak.
  WriteList("number,name,english\n1,HI,hi.wav\n");
  const Outcome refused = Status({"--voice", "english=cmn"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, unknown.err);
}

TEST_F(StatusTest, ListVoicesShowsEachLanguagesVoicesAndItsOwn) {
  // Both commands answer without the list, output or language they otherwise ask for.
  for (const std::string command : {"build", "status"}) {
    const Outcome run = Run({command, "--list-voices"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nenglish  en               English (Great Britain), the default\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nenglish  en-US            English (America)\n"), std::string::npos) << run.out;
    // rfind with position 0 can match only at the very start, so this checks that Chinese comes
    // first, with its default voice.
    EXPECT_EQ(run.out.rfind("chinese  cmn              Chinese (Mandarin, latin as English), the default\n", 0), 0u)
        << run.out;
    // Voices the engine cannot speak without another program are not offered.
    EXPECT_EQ(run.out.find("mb-"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace tamberlo
