// Prompt lists: every mistake with its line and column, a bank built from
// recordings and a spoken placeholder, the firmware header, repeatable
// output, and the comparison of two banks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "fixtures.h"
#include "tamberlo/archive.h"
#include "tamberlo/firmware_files.h"
#include "tamberlo/firmware_header.h"
#include "tamberlo/list_build.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"

namespace tamberlo::prompts {
namespace {

using testing::Bytes;
using testing::CaseLabel;
using testing::MessageOf;
using testing::TempDir;
using testing::Wav;

// One faulty list and the text its parsing must fail with. The test puts "list.csv:" in front of
// message, so a mistake in a cell starts with "line:column: ", while one about the whole list
// starts with a space and gives no position.
struct MistakeCase {
  const char* label;
  std::string csv;
  std::string message;  // after "list.csv:"
};
// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the struct's raw bytes, so it has to stay in the same namespace as the type.
void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.label; }

// GoogleTest constructs a new fixture for each case, so every faulty list is read against a fresh
// folder holding a recording, a subfolder and, outside Windows, a pipe for the rows to name.
class ListMistakeTest : public ::testing::TestWithParam<MistakeCase> {
 protected:
  ListMistakeTest() {
    testing::WriteFile(dir_ / "a.wav", Wav({1}));
    std::filesystem::create_directory(dir_ / "sub");
#ifndef _WIN32
    // Opening a pipe for reading blocks until something writes to it, and nothing does here, so
    // the parser has to refuse it by its file type. EXPECT is used because GoogleTest's ASSERT
    // macros return from the function, which a constructor does not allow.
    EXPECT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
#endif
  }
  TempDir dir_;
};

TEST_P(ListMistakeTest, IsReportedWithItsLineAndColumn) {
  std::string expected = "list.csv:" + GetParam().message;
  // The folder's name differs from run to run, so the table writes "<dir>" and the real path
  // replaces those five characters here. Only the first occurrence is replaced, which is enough
  // while no message names the folder twice.
  if (const auto at = expected.find("<dir>"); at != std::string::npos) expected.replace(at, 5, dir_.path().string());
  EXPECT_EQ(MessageOf([&] { ParsePromptList(GetParam().csv, "list.csv", dir_.path(), kLanguageEnglish); }), expected);
}

const std::string kHeader = "number,name,english,english_text\n";

// Lines are physical lines of the file: a quoted cell over two lines moves the next row from 3 to
// 4, and a row of commas counts as a line though it gives no prompt. A missing field or column is
// reported one past the last one present, as in 3:3 for a row of two fields. The UTF-16 list
// states its length, 2 bytes of byte order mark and 9 characters of 2 bytes, because it holds zero
// bytes at which a plain C string would end.
const MistakeCase kListMistakes[] = {
    MistakeCase{"duplicate_number", kHeader + "1,A,a.wav,\n1,B,,bee\n", "3:1: number 1 is already used on line 2"},
    MistakeCase{"duplicate_name", kHeader + "1,A,a.wav,\n2,A,,bee\n", "3:2: name A is already used on line 2"},
    MistakeCase{"number_above_255", kHeader + "256,A,a.wav,\n", "2:1: The recording number 256 is outside 0 to 255"},
    MistakeCase{"number_not_a_number", kHeader + "x,A,a.wav,\n", "2:1: 'x' is not a number"},
    MistakeCase{"number_not_whole", kHeader + "5.0,A,a.wav,\n", "2:1: The recording number is a whole number, not 5.0"},
    MistakeCase{"number_written_twice_another_way", kHeader + "5,A,a.wav,\n+005,B,,bee\n",
                "3:1: number 5 is already used on line 2"},
    MistakeCase{"name_not_an_identifier", kHeader + "1,2FAST,a.wav,\n", "2:2: name \"2FAST\" is not a C identifier"},
    MistakeCase{"neither_recording_nor_text", kHeader + "1,A,,\n",
                "2:3: the row has neither a recording nor a text for english"},
    MistakeCase{"recording_missing", kHeader + "1,A,gone.wav,\n",
                "2:3: recording \"gone.wav\" does not exist in <dir>"},
    MistakeCase{"too_few_fields", kHeader + "1,A,a.wav,\n2,B\n", "3:3: the row has 2 fields, the header 4"},
    MistakeCase{"quote_inside_a_field", kHeader + "1,A,a.wav,\n2,B\"x,,t\n",
                "3:2: malformed CSV: error parsing data while strict checking enabled"},
    MistakeCase{"quoted_text_across_lines_then_mistake", kHeader + "1,A,a.wav,\"one\ntwo\"\n3,B,,\n",
                "4:3: the row has neither a recording nor a text for english"},
    MistakeCase{"no_name_column", "number,english\n1,a.wav\n", "1:3: there is no column \"name\""},
    MistakeCase{"c_keyword", kHeader + "1,int,a.wav,\n", "2:2: name int is a keyword of C or C++"},
    MistakeCase{"c_keyword_with_underscore", kHeader + "1,_Bool,a.wav,\n",
                "2:2: name _Bool is reserved to the compiler (it begins with _ and a capital or a second _)"},
    MistakeCase{"compiler_macro", kHeader + "1,__LINE__,a.wav,\n",
                "2:2: name __LINE__ is reserved to the compiler (it begins with _ and a capital or a second _)"},
    MistakeCase{"cpp_keyword", kHeader + "1,class,a.wav,\n", "2:2: name class is a keyword of C or C++"},
    MistakeCase{"the_enums_own_name", kHeader + "1,tamberlo_prompt,a.wav,\n",
                "2:2: name tamberlo_prompt is a keyword of C or C++"},
    MistakeCase{"carriage_returns_alone_end_lines", "number,name,english,english_text\r1,A,a.wav,\r1,B,,bee\r",
                "3:1: number 1 is already used on line 2"},
    MistakeCase{"carriage_return_line_feed_is_one_line_end",
                "number,name,english,english_text\r\n1,A,a.wav,\r\n1,B,,bee\r\n",
                "3:1: number 1 is already used on line 2"},
    // A spreadsheet's CSV on a Chinese Windows: "nihao" in GBK.
    MistakeCase{"gbk_text", kHeader + "1,A,a.wav,\xc4\xe3\xba\xc3\n",
                "2:4: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"gbk_column_name", "number,name,english,english_text,\xb1\xb8\xd7\xa2\n1,A,a.wav,,\n",
                "1:5: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"utf16_list", std::string("\xff\xfen\0u\0m\0,\0n\0a\0m\0e\0\n\0", 20),
                "1:1: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"sequence_cut_short", kHeader + "1,A,a.wav,\xe4\xbd\n",
                "2:4: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"overlong_slash", kHeader + "1,A\xc0\xaf,a.wav,\n",
                "2:2: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"surrogate", kHeader + "1,A,a.wav,\xed\xa0\x80\n",
                "2:4: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"not_utf8_in_a_cell_after_a_cell_across_lines", kHeader + "1,A,\"a\nb.wav\",\xff\n",
                "3:4: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"not_utf8_before_other_mistakes", kHeader + "1,A,a.wav,\n1,A,,\xff\n",
                "3:4: the text is not UTF-8 (save the list as UTF-8)"},
    MistakeCase{"header_row_only", kHeader, " the list has no prompts, only its header row"},
    MistakeCase{"header_row_and_rows_of_commas_only", kHeader + ",,,\n,,,\n",
                " the list has no prompts, only its header row"},
    MistakeCase{"rows_of_commas_are_blank_lines", kHeader + ",,,\n1,A,a.wav,\n , ,,\n1,B,,bee\n,,,\n",
                "5:1: number 1 is already used on line 3"},
    MistakeCase{"separated_by_semicolons", "number;name;english;english_text\n1;A;a.wav;\n",
                "1:1: the list is separated by ';': save it with commas"},
    MistakeCase{"separated_by_semicolons_with_a_comma_in_a_name", "Number;Name;English,English_Text\n1;A;a.wav,\n",
                "1:1: the list is separated by ';': save it with commas"},
    MistakeCase{"separated_by_tabs", "number\tname\tenglish\n1\tA\ta.wav\n",
                "1:1: the list is separated by tabs: save it with commas"},
    // A quoted cell breaks the reading as CSV before the header is seen.
    MistakeCase{"separated_by_semicolons_with_a_quoted_cell", "number;name;english_text\n1;A;\"Hello\"\n",
                "1:1: the list is separated by ';': save it with commas"},
    MistakeCase{"separated_by_semicolons_with_a_comma_and_a_quoted_cell",
                "Number;Name;English,English_Text\n1;A;\"Hello, you\";\n",
                "1:1: the list is separated by ';': save it with commas"},
    MistakeCase{"separated_by_tabs_with_a_quoted_cell", "number\tname\tenglish_text\n1\tA\t\"Hello\"\n",
                "1:1: the list is separated by tabs: save it with commas"},
    MistakeCase{"no_column_of_the_language", "number,name,chinese_text\n1,A,ni hao\n2,B,zai jian\n",
                " the list has no english column (english, english_text or english_speech); its languages are "
                "chinese"},
    MistakeCase{"column_named_twice", "number,name,english,english\n1,A,a.wav,a.wav\n",
                "1:4: column \"english\" is named twice"},
    MistakeCase{"columns_without_a_name_are_left_alone",
                "number,name,english,,english_text, \n1,A,a.wav,x,,\n1,B,,,bee,\n",
                "3:1: number 1 is already used on line 2"},
    MistakeCase{"column_named_twice_in_other_capitals", "number,name,english,Name\n1,A,a.wav,B\n",
                "1:4: column \"Name\" is named twice"},
    MistakeCase{"recording_is_a_folder", kHeader + "1,A,a.wav,\n2,B,sub,\n",
                "3:3: recording \"sub\" is a folder, not a recording"},
#ifndef _WIN32
    MistakeCase{"recording_is_a_pipe", kHeader + "1,A,pipe,\n", "2:3: recording \"pipe\" is not a regular file"},
#endif
    MistakeCase{"number_256", kHeader + "255,A,a.wav,\n256,B,a.wav,\n",
                "3:1: The recording number 256 is outside 0 to 255"},
};

// The last argument names the cases for GoogleTest, which demands unique names of letters, digits
// and underscores; the labels keep to that, and a new one must too.
INSTANTIATE_TEST_SUITE_P(Lists, ListMistakeTest, ::testing::ValuesIn(kListMistakes), CaseLabel());

// What spreadsheets and editors write, read as the list means it.
TEST(PromptList, TakesWhatSpreadsheetsWrite) {
  TempDir dir;
  testing::WriteFile(dir / "a.wav", Wav({1}));
  const std::string csv =
      "\xEF\xBB\xBFNumber,NAME,English,English_Text,Chinese_TEXT\r\n"
      "255,LAST,a.wav,,\xf0\x9f\x94\x8a \xef\xbf\xbd\r\n"
      ",,,,\r\n"
      "0,FIRST,,Hello,\r\n"
      ",,,,\r\n"
      ",,,,\r\n";
  const PromptList list = ParsePromptList(csv, "list.csv", dir.path(), kLanguageEnglish);
  // The prompts stay in the order of the list, 255 before 0, and the rows of commas add none.
  // ASSERT stops the test here if the count is wrong, since the lines below index the vector.
  ASSERT_EQ(list.prompts.size(), 2u);
  EXPECT_EQ(list.prompts[0].number, 255);
  EXPECT_EQ(list.prompts[0].name, "LAST");
  EXPECT_EQ(list.prompts[0].recording, "a.wav");
  EXPECT_EQ(list.prompts[0].texts.at(kLanguageChinese), "\xf0\x9f\x94\x8a \xef\xbf\xbd");
  // The second prompt keeps its physical line: header 1, LAST 2, commas 3, FIRST 4. Counting
  // prompts instead would give 3 and send the user to the wrong row.
  EXPECT_EQ(list.prompts[1].line, 4);
  EXPECT_EQ(list.prompts[1].number, 0);
  EXPECT_EQ(list.prompts[1].text, "Hello");
}

TEST(PromptList, ReportsEveryMistakeNotOnlyTheFirst) {
  TempDir dir;
  const std::string message =
      MessageOf([&] { ParsePromptList(kHeader + "1,A,,\n1,9,,t\n", "list.csv", dir.path(), kLanguageEnglish); });
  EXPECT_EQ(message,
            "list.csv:2:3: the row has neither a recording nor a text for english\n"
            "list.csv:3:1: number 1 is already used on line 2\n"
            "list.csv:3:2: name \"9\" is not a C identifier");
}

// Two plain 8-bit recordings at the bank's rate, which preparation without
// fades leaves as they are, and one prompt spoken from its text.
// "é" composed (NFC, as a spreadsheet types it) and decomposed (NFD, as
// some systems write file names): the file is found under the other form
// when exactly one name matches after normalising, and said so; with more,
// the mistake names them.
TEST(PromptListNames, ARecordingNamedInAnotherNormalFormIsFoundOrNamed) {
  TempDir dir;
  const std::string composed = "caf\xc3\xa9.wav";     // U+00E9
  const std::string decomposed = "cafe\xcc\x81.wav";  // e, U+0301
  // The disk holds only the decomposed name while the list asks for the composed one. They look
  // the same on screen but differ in bytes: c3 a9 against 65 cc 81.
  testing::WriteFile(dir / testing::Utf8Name(decomposed), Wav({1}));
  const std::string csv = "number,name,english\n1,CAFE," + composed + "\n";
  const PromptList list = ParsePromptList(csv, "list.csv", dir.path(), kLanguageEnglish);
  ASSERT_EQ(list.prompts.size(), 1u);
  // The prompt takes the name found on the disk, not the one in the list, so that later steps can
  // open the file. The difference is a warning kept with the prompt rather than a mistake that
  // stops the parsing.
  EXPECT_EQ(list.prompts[0].recording, testing::Utf8Name(decomposed));
  ASSERT_EQ(list.prompts[0].warnings.size(), 1u);
  EXPECT_EQ(list.prompts[0].warnings[0], "list.csv:2:3: recording \"" + composed + "\" is taken from \"" + decomposed +
                                             "\", whose name differs from it only in Unicode normalisation");

  // Two letters, each composed or not: two names on the disk match.
  const std::string twoComposed = "\xc3\xa9\xc3\xa9.wav";
  // Both names normalise to the composed pair, and neither is byte for byte what the list asks
  // for, so there is no ground for choosing one of them.
  const std::string mixedA = "e\xcc\x81\xc3\xa9.wav";
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, "\xa9e" would be read as a single escape too large for a char.
  const std::string mixedB =
      "\xc3\xa9"
      "e\xcc\x81.wav";
  testing::WriteFile(dir / testing::Utf8Name(mixedA), Wav({1}));
  testing::WriteFile(dir / testing::Utf8Name(mixedB), Wav({1}));
  // With two candidates the recording counts as missing, and the message offers both names for the
  // user to choose from. The expected order is also byte order: the first name begins with 65, the
  // second with c3.
  EXPECT_EQ(
      MessageOf([&] {
        ParsePromptList("number,name,english\n1,TWO," + twoComposed + "\n", "list.csv", dir.path(), kLanguageEnglish);
      }),
      "list.csv:2:3: recording \"" + twoComposed + "\" does not exist in " + dir.path().string() + "; \"" + mixedA +
          "\" and \"" + mixedB + "\" differ from it only in Unicode normalisation");
}

// A folder with two recordings and a list that names them, plus the options for a build. Tests
// change the list or options_ first and then call Build or BuildFromList, both of which read the
// list from the disk at that moment.
class BuildTest : public ::testing::Test {
 protected:
  // The body may use hello_ and bye_ although they are declared further down, because all members
  // are initialised before a constructor's body runs. The list gives 7 before 3 on purpose: output
  // in number order can then be told from output in list order.
  BuildTest() {
    testing::WriteFile(dir_ / "hello.wav", Wav(hello_));
    testing::WriteFile(dir_ / "bye.wav", Wav(bye_));
    testing::WriteText(dir_ / "prompts.csv",
                       "number,name,english,english_text,chinese,chinese_text\n"
                       "7,BYE,bye.wav,Goodbye,,\n"
                       "3,HELLO,hello.wav,Hello,,\n");
    options_.language = kLanguageEnglish;
    options_.preparation.rate = 8000;
    // Fades would change the samples at both ends of a recording, and the tests compare the
    // archive's bytes with hello_ and bye_ directly.
    options_.preparation.fadeMs = 0;
  }
  BuildResult Build() { return BuildBank(ReadPromptList(dir_ / "prompts.csv", kLanguageEnglish), options_); }
  // A row without a recording: a spoken placeholder.
  void AddPlaceholderRow() {
    testing::WriteText(dir_ / "prompts.csv",
                       testing::ReadText(dir_ / "prompts.csv") + "10,LOW_BATTERY,,Battery low,,\n");
  }

  TempDir dir_;
  Bytes hello_ = testing::Samples(800, 3);
  Bytes bye_ = testing::Samples(400, 9);
  BuildOptions options_;
};

// Checks the archive's layout from its raw bytes, without the library's own reader. The samples
// start at 2064: 16 bytes of header and 256 table entries of 8 bytes, 16 + 2048. An entry's place
// follows from the prompt's number, not from its position in the list.
TEST_F(BuildTest, EntriesPointAtEachPromptsSamples) {
  AddPlaceholderRow();
  const BuildResult result = Build();
  const Bytes& archive = result.archive;
  // The fixed offsets read below lie within this size, so a short archive ends the test here
  // instead of being read past its end.
  ASSERT_GE(archive.size(), 2064u + 800 + 400);
  EXPECT_EQ(archive[0], 1);  // English
  const auto entry = [&](int number) {
    // Entry 3 begins at 16 + 24 = 40 and entry 7 at 16 + 56 = 72. Offset and length are 24-bit
    // numbers, low byte first, in bytes 0 to 2 and 4 to 6. The offset 2064 is 0x0810, so its bytes
    // are 10 08 00, and the length 800 is 0x0320, stored as 20 03 00.
    const std::size_t at = 16 + 8 * number;
    return std::pair<std::uint32_t, std::uint32_t>{archive[at] | archive[at + 1] << 8 | archive[at + 2] << 16,
                                                   archive[at + 4] | archive[at + 5] << 8 | archive[at + 6] << 16};
  };
  // In number order: 3 at 2064 (800 bytes), 7 at 2864 (400), 10 after them.
  EXPECT_EQ(entry(3), std::make_pair(2064u, 800u));
  EXPECT_EQ(entry(7), std::make_pair(2864u, 400u));
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.begin() + 2864), hello_);
  EXPECT_EQ(Bytes(archive.begin() + 2864, archive.begin() + 3264), bye_);
  EXPECT_EQ(entry(10).first, 3264u);
  // The placeholder is speech, not silence.
  const Bytes spoken(archive.begin() + 3264, archive.end());
  // The placeholder has the highest number and so comes last. Its length reaching exactly to the
  // end of the archive shows that nothing follows the samples.
  EXPECT_EQ(spoken.size(), entry(10).second);
  EXPECT_GT(spoken.size(), 2000u);
  // Silence in unsigned 8-bit samples is 128. More than one sample in twenty must lie over 8 steps
  // away from it: out of 8000 samples, at least 401. The subtraction is done in int, so values
  // below 128 turn negative and do not wrap.
  int away = 0;
  for (std::uint8_t s : spoken) away += std::abs(s - 128) > 8;
  EXPECT_GT(away, static_cast<int>(spoken.size() / 20));
  // LOW_BATTERY is third both in the list (7, 3, 10) and in number order (3, 7, 10), so the index
  // holds for either order.
  EXPECT_TRUE(result.prompts[2].placeholder);
}

TEST_F(BuildTest, HeaderNamesEveryNumberWithItsTextsAndIsWrittenOnlyWhenItChanges) {
  BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "english.tb", dir_ / "prompts.h", false, {}, {}, {}};
  const BuildResult first = BuildFromList(request);
  EXPECT_TRUE(first.headerWritten);
  // The header is read back from the disk, so the checks cover the file itself and not just the
  // returned text. The last enumerator must have no comma after it, because C89 and C++98 do not
  // allow one there.
  const std::string header = testing::ReadText(dir_ / "prompts.h");
  EXPECT_EQ(header, first.header);
  EXPECT_NE(header.find("#ifndef PROMPTS_H\n#define PROMPTS_H\n"), std::string::npos) << header;
  // In number order, each with the texts the list gives.
  EXPECT_NE(header.find("  HELLO = 3, /* english \"Hello\" */\n"
                        "  BYE = 7 /* english \"Goodbye\" */\n"
                        "};\n"),
            std::string::npos)
      << header;
  EXPECT_EQ(testing::ReadFile(dir_ / "english.tb"), first.archive);

  // Make and Ninja compare modification times, so rewriting an unchanged header would recompile
  // every source that includes it. The second build must therefore leave the file alone, which
  // both the result's flag and the file's time confirm.
  const auto written = std::filesystem::last_write_time(dir_ / "prompts.h");
  EXPECT_FALSE(BuildFromList(request).headerWritten);
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "prompts.h"), written);
}

// The header holds the texts of both languages whichever bank is built, so the Chinese build finds
// exactly the bytes the English one wrote and leaves the file as it is. If its content depended on
// the language, alternating builds would keep rewriting it. Chinese stands first in the comment
// though the list has the English columns first.
TEST_F(BuildTest, OneHeaderServesEveryLanguage) {
  testing::WriteText(dir_ / "prompts.csv",
                     "number,name,english,english_text,chinese,chinese_text\n"
                     "3,HELLO,hello.wav,Hello,hello.wav,\xe4\xbd\xa0\xe5\xa5\xbd\n"
                     "7,BYE,bye.wav,Goodbye,bye.wav,\xe5\x86\x8d\xe8\xa7\x81\n");
  BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "english.tb", dir_ / "prompts.h", false, {}, {}, {}};
  EXPECT_TRUE(BuildFromList(request).headerWritten);
  const std::string english = testing::ReadText(dir_ / "prompts.h");
  // The language and the archive's path change while the header's path stays the same, so both
  // builds share one header.
  request.options.language = kLanguageChinese;
  request.archive = dir_ / "chinese.tb";
  EXPECT_FALSE(BuildFromList(request).headerWritten);
  EXPECT_EQ(testing::ReadText(dir_ / "prompts.h"), english);
  EXPECT_NE(english.find("  HELLO = 3, /* chinese \"\xe4\xbd\xa0\xe5\xa5\xbd\", english \"Hello\" */\n"),
            std::string::npos)
      << english;
}

TEST_F(BuildTest, NameThatIsTheIncludeGuardIsRefused) {
  testing::WriteText(dir_ / "prompts.csv", "number,name,english,english_text\n3,PROMPTS_H,hello.wav,Hello\n");
  BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "english.tb", dir_ / "prompts.h", false, {}, {}, {}};
  EXPECT_EQ(MessageOf([&] { BuildFromList(request); }),
            (dir_ / "prompts.csv").string() +
                ":2:2: name PROMPTS_H is the header's include guard; name the header otherwise or rename the prompt");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "english.tb"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "prompts.h"));
}

// The text file exists, so the list itself parses, and the fault shows when the file is read as
// audio. The message must still lead back to the cell. The english column is moved to fourth place
// here, so 3:4 proves that the column comes from the header row and is not fixed.
TEST_F(BuildTest, RecordingThatIsNotAudioIsNamedWhereTheListGivesIt) {
  testing::WriteText(dir_ / "notes.txt", "not a recording\n");
  testing::WriteText(dir_ / "prompts.csv",
                     "number,name,english_text,english\n3,HELLO,Hello,hello.wav\n7,NOTES,,notes.txt\n");
  BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "english.tb", dir_ / "prompts.h", false, {}, {}, {}};
  const std::string message = MessageOf([&] { BuildFromList(request); });
  // A search from the end that may start no later than position 0 finds the text only at the very
  // beginning, so this is a "starts with" test. The rest of the message is left open except that
  // it names the file.
  EXPECT_EQ(message.rfind((dir_ / "prompts.csv").string() + ":3:4: ", 0), 0u) << message;
  EXPECT_NE(message.find("notes.txt"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "english.tb"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "prompts.h"));
}

// Include guards: an identifier for any file name, and never one reserved
// to the compiler ("__" anywhere, or "_" first).
struct GuardCase {
  const char* label;
  const char* file;  // UTF-8
  const char* guard;
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.label; }

class HeaderGuardTest : public ::testing::TestWithParam<GuardCase> {};

// The exact guard is compared first, then the rules a guard has to keep. These catch a new row in
// the table whose expected value would itself break them.
TEST_P(HeaderGuardTest, IsAnIdentifierNotReservedToTheCompiler) {
  const std::string guard = HeaderGuard(testing::Utf8Name(GetParam().file));
  EXPECT_EQ(guard, GetParam().guard);
  // An empty guard has to end the test here, before guard[0] is looked at.
  ASSERT_FALSE(guard.empty());
  EXPECT_TRUE(guard[0] >= 'A' && guard[0] <= 'Z') << guard;
  EXPECT_EQ(guard.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos) << guard;
  EXPECT_EQ(guard.find("__"), std::string::npos) << guard;
}

// Letters become capitals, and a run of other characters becomes one underscore: in "x_.h" the
// underscore and the dot together give X_H. What would not begin with a letter gets PROMPTS in
// front with a single underscore between, so "1prompts.h" gives PROMPTS_1PROMPTS_H, and a name
// with no ASCII before ".h" gives PROMPTS_H. The "ber.h" literal is split because b and e are hex
// digits and would join the escape before them.
const GuardCase kGuardCases[] = {
    {"plain", "prompts.h", "PROMPTS_H"},
    {"dashes_and_dots", "my-prompts.v2.h", "MY_PROMPTS_V2_H"},
    {"digit_first", "1prompts.h", "PROMPTS_1PROMPTS_H"},
    {"underscore_first", "_x.h", "PROMPTS_X_H"},
    {"double_underscore", "a__b.h", "A_B_H"},
    {"underscore_before_the_extension", "x_.h", "X_H"},
    {"non_ascii_first",
     "\xc3\xbc"
     "ber.h",
     "PROMPTS_BER_H"},
    {"all_non_ascii", "\xe6\x8f\x90\xe7\xa4\xba.h", "PROMPTS_H"},
    {"only_underscores", "__.h", "PROMPTS_H"},
    {"empty_stem", ".h", "PROMPTS_H"},
    {"no_extension", "prompts", "PROMPTS"},
    {"no_name", "", "PROMPTS"},
};

INSTANTIATE_TEST_SUITE_P(Files, HeaderGuardTest, ::testing::ValuesIn(kGuardCases), CaseLabel());

#ifdef TAMBERLO_C_COMPILER
// The header as the firmware's build takes it: included twice and used, by
// this build's compilers at every C and C++ standard a firmware may be
// written in, any warning an error.
struct CompileCase {
  const char* label;
  std::string csv;
  const char* headerFile;  // UTF-8
};
void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.label; }

// BuildTest already derives from GoogleTest's Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in Test a second time.
class HeaderCompileTest : public BuildTest, public ::testing::WithParamInterface<CompileCase> {};

TEST_P(HeaderCompileTest, CompilesAtEveryStandard) {
  testing::WriteText(dir_ / "prompts.csv", GetParam().csv);
  const PromptList list = ReadPromptList(dir_ / "prompts.csv", kLanguageEnglish);
  const std::filesystem::path header = testing::Utf8Name(GetParam().headerFile);
  testing::WriteText(dir_ / header, FirmwareHeader(list, HeaderGuard(header), "*/ prompts.csv ?\?/"));
  const std::string include = std::string("#include \"") + GetParam().headerFile + "\"\n";
  // The double include shows that the guard works, since a second definition of the enum would be
  // an error. The function uses the first prompt's name as an enumerator, so a name swallowed by
  // an unfinished comment is noticed.
  testing::WriteText(dir_ / "use.c", include + include + "int first(void) { enum tamberlo_prompt p = " +
                                         list.prompts.front().name + "; return (int)p; }\n");
  // The oldest standards are the strictest: C89 has no // comments and, like C++98, no comma after
  // the last enumerator. The C++ runs name the language with -x because the file ends in .c.
  const std::pair<std::string, std::string> compilers[] = {{TAMBERLO_C_COMPILER, "-std=c89"},
                                                           {TAMBERLO_C_COMPILER, "-std=c99"},
                                                           {TAMBERLO_C_COMPILER, "-std=c11"},
                                                           {TAMBERLO_CXX_COMPILER, "-x c++ -std=c++98"},
                                                           {TAMBERLO_CXX_COMPILER, "-x c++ -std=c++17"}};
  for (const auto& [compiler, standard] : compilers) {
    // -fsyntax-only checks the code without producing a file. The paths are quoted since the
    // temporary folder may contain blanks, and the compiler's messages go to cc.txt so that a
    // failure can show them next to the header.
    const std::string command = "\"" + compiler + "\" " + standard +
                                " -Wall -Wextra -pedantic-errors -Werror -fsyntax-only \"" + (dir_ / "use.c").string() +
                                "\" 2>\"" + (dir_ / "cc.txt").string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << standard << "\n"
        << testing::ReadText(dir_ / "cc.txt") << testing::ReadText(dir_ / header);
  }
}

// Texts that would end a comment early, open another, make a trigraph or
// join lines, in both languages.
std::string HostileTextsList() {
  const std::string hostile[] = {"ends */ early",       "opens /* another", "trigraph ?\?/",
                                 "line\nbreak \x1b[2K", "back\\slash\\",    "\xe4\xbd\xa0\xe5\xa5\xbd */ /*"};
  std::string csv = "number,name,english,english_text,chinese,chinese_text\n";
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    csv += std::to_string(i) + ",P" + std::to_string(i) + ",,\"" + hostile[i] + "\",,\"" + hostile[i] + "\"\n";
  }
  return csv;
}

const std::string kTwoPrompts = "number,name,english,english_text\n3,HELLO,hello.wav,Hello\n7,BYE,bye.wav,\n";

// The first cases vary the list: hostile texts, a single enumerator, the two ends of the number
// range given in reverse order, and rows without any text to put in a comment. The others keep two
// prompts and vary the file name, so that each guard meets a real preprocessor.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderCompileTest,
    ::testing::Values(CompileCase{"hostile_texts", HostileTextsList(), "prompts.h"},
                      CompileCase{"one_prompt", "number,name,english_text\n0,ONLY,Hello\n", "prompts.h"},
                      CompileCase{"first_and_last_number",
                                  "number,name,english,english_text\n255,LAST,hello.wav,\n0,FIRST,,First\n",
                                  "prompts.h"},
                      CompileCase{"no_texts", "number,name,english\n3,HELLO,hello.wav\n7,BYE,bye.wav\n", "prompts.h"},
                      CompileCase{"digit_first_file", kTwoPrompts, "1prompts.h"},
                      CompileCase{"underscore_first_file", kTwoPrompts, "_x.h"},
                      CompileCase{"double_underscore_file", kTwoPrompts, "a__b.h"},
                      CompileCase{"non_ascii_first_file", kTwoPrompts,
                                  "\xc3\xbc"
                                  "ber.h"},
                      CompileCase{"all_non_ascii_file", kTwoPrompts, "\xe6\x8f\x90\xe7\xa4\xba.h"},
                      CompileCase{"empty_stem_file", kTwoPrompts, ".h"}),
    CaseLabel());

// A CRC-32 written out bit by bit (the reflected polynomial 0xEDB88320 of
// zip and PNG), apart from the library the build uses, and a program that
// checks the C array against the archive file, byte for byte.
const char kCArrayCheck[] = R"(#include <stdio.h>
#include "prompts.h"
#ifdef __cplusplus
extern "C" {
#endif
extern const unsigned char english[];
extern const unsigned long english_size;
extern const unsigned long english_crc32;
extern const unsigned long english_prompts_hash;
#ifdef __cplusplus
}
#endif
static unsigned long crc32_of(const unsigned char* bytes, unsigned long size) {
  unsigned long crc = 0xFFFFFFFFUL;
  unsigned long i;
  int bit;
  for (i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1UL)));
  }
  return crc ^ 0xFFFFFFFFUL;
}
#if TAMBERLO_PROMPT_COUNT != 2 || TAMBERLO_PROMPT_HIGHEST != 7
#error "the header's prompt count or highest number"
#endif
int main(int argc, char** argv) {
  static const unsigned char lines[] = "3 HELLO\n7 BYE\n";
  FILE* archive;
  unsigned long i;
  int c;
  if (argc != 2 || (archive = fopen(argv[1], "rb")) == NULL) return 10;
  for (i = 0; (c = getc(archive)) != EOF; ++i) {
    if (i >= english_size || c != english[i]) return 11;
  }
  if (i != english_size) return 12;
  if (crc32_of(english, english_size) != english_crc32) return 13;
  if (crc32_of(lines, sizeof lines - 1) != TAMBERLO_PROMPT_HASH || english_prompts_hash != TAMBERLO_PROMPT_HASH) return 14;
  if ((unsigned long)(const void*)english % 8 != 0) return 15;
  return 0;
}
)";

// The bank as C source, compiled and linked at every C and C++ standard
// by this build's compilers (the C++ ones linked with the check compiled
// as C, so that its C linkage is used), any warning an error, and run.
TEST_F(BuildTest, CArrayIsTheArchiveByteForByteAtEveryStandard) {
  BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "english.tb", dir_ / "prompts.h", false, {}, {}, {}};
  request.firmware.cArray = dir_ / "english.c";
  BuildFromList(request);
  // The program's exit code tells what failed: 10 the archive could not be opened, 11 a byte
  // differs or the file is longer than the array, 12 the array is longer, 13 the CRC, 14 the hash
  // of names and numbers, 15 the array does not start on an 8-byte boundary.
  testing::WriteText(dir_ / "check.c", kCArrayCheck);
  const std::string strict = " -Wall -Wextra -pedantic-errors -Werror ";
  const auto quoted = [](const std::filesystem::path& path) { return "\"" + path.string() + "\""; };
  // Every step overwrites the log, and && stops at the first step that fails, so the log holds the
  // messages of the failing compilation.
  const std::string log = " 2>" + quoted(dir_ / "cc.txt");
  const std::string check = quoted(dir_ / "check");
  const std::string c = std::string("\"") + TAMBERLO_C_COMPILER + "\"";
  const std::string cxx = std::string("\"") + TAMBERLO_CXX_COMPILER + "\"";
  std::vector<std::pair<std::string, std::string>> builds;  // label, command
  for (const char* standard : {"c89", "c99", "c11"}) {
    builds.push_back({standard, c + " -std=" + standard + strict + quoted(dir_ / "check.c") + " " +
                                    quoted(dir_ / "english.c") + " -o " + check + log});
  }
  // A const object at namespace scope is local to its file in C++ unless it is declared extern.
  // Without such declarations the array would compile here and the link with check.o would then
  // fail to find it, which is why array and check are compiled apart and linked in a third step.
  for (const char* standard : {"c++98", "c++11", "c++14", "c++17"}) {
    builds.push_back({standard, cxx + " -x c++ -std=" + standard + strict + "-c " + quoted(dir_ / "english.c") +
                                    " -o " + quoted(dir_ / "english.o") + log + " && " + c + " -std=c99" + strict +
                                    "-c " + quoted(dir_ / "check.c") + " -o " + quoted(dir_ / "check.o") + log +
                                    " && " + cxx + " " + quoted(dir_ / "check.o") + " " + quoted(dir_ / "english.o") +
                                    " -o " + check + log});
  }
  for (const auto& [standard, command] : builds) {
    // The previous program is removed first, so a build that produced nothing cannot pass by
    // running the one before it.
    std::filesystem::remove(dir_ / "check");
    ASSERT_EQ(std::system(command.c_str()), 0) << standard << "\n" << testing::ReadText(dir_ / "cc.txt");
    // On Linux std::system returns a wait status, with the exit code in the second byte: a wrong
    // CRC, code 13, shows up as 3328.
    EXPECT_EQ(std::system((check + " " + quoted(dir_ / "english.tb")).c_str()), 0) << standard;
  }
}
#endif

// The hash covers one line per prompt, its number, a blank and its name, in number order although
// the list gives 7 first. Texts are not part of it, so rewording a prompt keeps the hash while
// renaming or renumbering one changes it. The count is 2 while the highest number is 7, as numbers
// may have gaps.
TEST_F(BuildTest, HeaderGivesTheCountTheHighestNumberAndTheHashOfNamesAndNumbers) {
  BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "english.tb", dir_ / "prompts.h", false, {}, {}, {}};
  const std::string header = BuildFromList(request).header;
  // zlib.crc32(b"3 HELLO\n7 BYE\n"), computed apart from this build.
  EXPECT_NE(header.find("#define TAMBERLO_PROMPT_COUNT 2\n#define TAMBERLO_PROMPT_HIGHEST 7\n"
                        "#define TAMBERLO_PROMPT_HASH 0x2BFA700AUL\n"),
            std::string::npos)
      << header;
}

// Names that are the header's macros are refused, as the guard is.
TEST_F(BuildTest, NameThatIsAMacroOfTheHeaderIsRefused) {
  // The preprocessor would replace this enumerator with the hash's value, leaving a number where
  // the enum needs a name.
  testing::WriteText(dir_ / "prompts.csv", "number,name,english_text\n1,TAMBERLO_PROMPT_HASH,Hello\n");
  BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "english.tb", dir_ / "prompts.h", false, {}, {}, {}};
  EXPECT_EQ(
      MessageOf([&] { BuildFromList(request); }),
      (dir_ / "prompts.csv").string() + ":2:2: name TAMBERLO_PROMPT_HASH is a macro of the header; rename the prompt");
}

// A depfile's paths as GCC writes them, which Make and Ninja both read.
struct DepfileCase {
  const char* label;
  const char* path;
  const char* written;
};

void PrintTo(const DepfileCase& c, std::ostream* os) { *os << c.label; }

class DepfileTest : public ::testing::TestWithParam<DepfileCase> {};

// The rule is the target, a colon, an escaped line break, and then the input indented by two
// blanks. For the plain case that is "bank.tb: \" followed by "  en/hello.wav" on the next line.
TEST_P(DepfileTest, EscapesThePathAsMakeAndNinjaReadIt) {
  const std::filesystem::path inputs[] = {testing::Utf8Name(GetParam().path)};
  EXPECT_EQ(DepfileText("bank.tb", inputs), std::string("bank.tb: \\\n  ") + GetParam().written + "\n");
}

const DepfileCase kDepfileCases[] = {
    {"plain", "en/hello.wav", "en/hello.wav"},
    {"space", "my prompts/a b.wav", "my\\ prompts/a\\ b.wav"},
    {"dollar", "a$b.wav", "a$$b.wav"},
    {"hash", "a#b.wav", "a\\#b.wav"},
    {"tab", "a\tb.wav", "a\\\tb.wav"},
    {"non_ascii", "\xe4\xbd\xa0\xe5\xa5\xbd.wav", "\xe4\xbd\xa0\xe5\xa5\xbd.wav"},
#ifdef _WIN32
    // A drive's colon is no separator; a path is written with "/".
    {"drive", "C:\\Users\\me\\a b.wav", "C:/Users/me/a\\ b.wav"},
    {"drive_relative", "D:take.wav", "D:take.wav"},
#else
    {"colon", "a:b.wav", "a\\:b.wav"},
    {"colon_first", "C:/x.wav", "C\\:/x.wav"},
    // A backslash is a name's own character: doubled before a blank only.
    {"backslash", "a\\b.wav", "a\\b.wav"},
    {"backslash_before_space", "a\\ b.wav", "a\\\\\\ b.wav"},
    {"backslash_before_hash", "a\\#b.wav", "a\\\\#b.wav"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Paths, DepfileTest, ::testing::ValuesIn(kDepfileCases), CaseLabel());

// A line break ends a rule, and a backslash at the end of a path would join it to the line break
// after it. Neither has a form that both tools read back, so the function throws rather than name
// a wrong file.
TEST(Depfile, RefusesAPathNoDepfileCanHold) {
  std::vector<const char*> paths = {"a\nb.wav", "a\rb.wav"};
#ifndef _WIN32
  paths.push_back("a\\");  // a backslash of the name's own at its end (on Windows a separator)
#endif
  for (const char* path : paths) {
    const std::filesystem::path inputs[] = {path};
    EXPECT_THROW(DepfileText("bank.tb", inputs), ELimitError) << path;
  }
}

struct CArrayNameCase {
  const char* label;
  const char* file;
  const char* name;
};

void PrintTo(const CArrayNameCase& c, std::ostream* os) { *os << c.label; }

class CArrayNameTest : public ::testing::TestWithParam<CArrayNameCase> {};

TEST_P(CArrayNameTest, IsAnIdentifierAFirmwareMayUse) {
  EXPECT_EQ(CArrayName(testing::Utf8Name(GetParam().file)), GetParam().name);
}

// The folder and the extension are dropped, and a run of other characters inside the name becomes
// one underscore: "bank - en--us" gives bank_en_us. At the start such a run is dropped, so "_x"
// gives x. A leading digit or a keyword gets "bank_" in front, and a name with nothing left
// becomes "bank".
const CArrayNameCase kCArrayNameCases[] = {
    {"plain", "out/english.c", "english"},
    {"runs_of_others", "bank - en--us.c", "bank_en_us"},
    {"digit_first", "1st.c", "bank_1st"},
    {"underscore_first", "_x.c", "x"},
    {"keyword", "int.c", "bank_int"},
    {"non_ascii",
     "\xc3\xbc"
     "ber.c",
     "ber"},
    {"all_non_ascii", "\xe6\x8f\x90.c", "bank"},
};

INSTANTIATE_TEST_SUITE_P(Files, CArrayNameTest, ::testing::ValuesIn(kCArrayNameCases), CaseLabel());

// Outputs that would overwrite an input or each other: refused before
// anything is written.
struct OutputCase {
  // The depfile and the C array default to null, which leaves them out of the request, so cases
  // about the archive or the header need not mention them.
  const char* label;
  const char* archive;  // in the list's folder
  const char* header;
  const char* message;  // with <dir> for the folder
  const char* depfile = nullptr;
  const char* cArray = nullptr;
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.label; }

class BuildOutputTest : public BuildTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(BuildOutputTest, IsRefusedAndEveryFileStaysAsItWas) {
#ifndef _WIN32
  // The link has a name of its own but leads to the list, so comparing paths as text would miss
  // the clash and writing through it would replace the list.
  std::filesystem::create_symlink(dir_ / "prompts.csv", dir_ / "link-to-list.tb");
#endif
  // The inputs are copied before the build. The refusal alone would not show that the list and the
  // recording kept their bytes.
  const Bytes list = testing::ReadFile(dir_ / "prompts.csv");
  const Bytes hello = testing::ReadFile(dir_ / "hello.wav");
  BuildRequest request{
      dir_ / "prompts.csv", options_, dir_ / GetParam().archive, dir_ / GetParam().header, false, {}, {}, {}};
  if (GetParam().depfile) request.firmware.depfile = dir_ / GetParam().depfile;
  if (GetParam().cArray) request.firmware.cArray = dir_ / GetParam().cArray;
  std::string expected = GetParam().message;
  // <dir>/NAME is the file's full name as the system writes it.
  for (auto at = expected.find("<dir>/"); at != std::string::npos; at = expected.find("<dir>/")) {
    // A file name in the message runs up to the next double quote, and "<dir>/" takes 6
    // characters, so "<dir>/hello.wav" yields hello.wav. Joining it to the folder as a path gives
    // the system's own separator. The replacement no longer contains "<dir>/", so the loop ends.
    const auto end = expected.find('"', at);
    expected.replace(at, end - at, (dir_ / expected.substr(at + 6, end - at - 6)).string());
  }
  EXPECT_EQ(MessageOf([&] { BuildFromList(request); }), expected);
  EXPECT_EQ(testing::ReadFile(dir_ / "prompts.csv"), list);
  EXPECT_EQ(testing::ReadFile(dir_ / "hello.wav"), hello);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bank.tb"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "prompts.h"));
}

const OutputCase kOutputCases[] = {
    {"archive_is_the_list", "prompts.csv", "prompts.h",
     "The archive \"<dir>/prompts.csv\" is the prompt list \"<dir>/prompts.csv\"; nothing was written"},
    {"archive_is_a_recording", "hello.wav", "prompts.h",
     "The archive \"<dir>/hello.wav\" is the recording of prompt HELLO (number 3, line 3) \"<dir>/hello.wav\"; "
     "nothing was written"},
    {"header_is_the_list", "bank.tb", "prompts.csv",
     "The header \"<dir>/prompts.csv\" is the prompt list \"<dir>/prompts.csv\"; nothing was written"},
    {"header_is_the_archive", "bank.tb", "bank.tb",
     "The archive and the header are both \"<dir>/bank.tb\"; nothing was written"},
    {"depfile_is_a_recording", "bank.tb", "prompts.h",
     "The depfile \"<dir>/bye.wav\" is the recording of prompt BYE (number 7, line 2) \"<dir>/bye.wav\"; "
     "nothing was written",
     "bye.wav"},
    {"depfile_is_the_header", "bank.tb", "prompts.h",
     "The header and the depfile are both \"<dir>/prompts.h\"; nothing was written", "prompts.h"},
    {"c_array_is_the_list", "bank.tb", "prompts.h",
     "The C array \"<dir>/prompts.csv\" is the prompt list \"<dir>/prompts.csv\"; nothing was written", nullptr,
     "prompts.csv"},
    {"c_array_is_the_archive", "bank.tb", "prompts.h",
     "The archive and the C array are both \"<dir>/bank.tb\"; nothing was written", nullptr, "bank.tb"},
    {"c_array_is_the_depfile", "bank.tb", "prompts.h",
     "The depfile and the C array are both \"<dir>/bank.d\"; nothing was written", "bank.d", "bank.d"},
#ifndef _WIN32
    {"archive_is_a_link_to_the_list", "link-to-list.tb", "prompts.h",
     "The archive \"<dir>/link-to-list.tb\" is the prompt list \"<dir>/prompts.csv\"; nothing was written"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Outputs, BuildOutputTest, ::testing::ValuesIn(kOutputCases), CaseLabel());

// The outputs succeed or fail together: an archive renewed beside an old header could give
// firmware numbers that no longer match. Each failure is tried in two ways, with a folder standing
// where the file should go and with a parent folder that does not exist.
TEST_F(BuildTest, HeaderThatCannotBeWrittenLeavesTheOldArchive) {
  testing::WriteFile(dir_ / "bank.tb", Bytes{'o', 'l', 'd'});
  std::filesystem::create_directory(dir_ / "folder.h");
  for (const std::filesystem::path& header : {dir_ / "folder.h", dir_ / "missing" / "prompts.h"}) {
    BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "bank.tb", header, false, {}, {}, {}};
    EXPECT_THROW(BuildFromList(request), EStreamError) << header;
    EXPECT_EQ(testing::ReadFile(dir_ / "bank.tb"), (Bytes{'o', 'l', 'd'})) << header;
  }
  // So does a depfile or a C array, and the header is not written either.
  for (const std::filesystem::path& file : {dir_ / "folder.h", dir_ / "missing" / "bank.c"}) {
    // The archive and the header could be written here, and only the extra output fails. Both must
    // still stay as they were, which means neither is put in place before the extra file is known
    // to work.
    for (const bool depfile : {true, false}) {
      BuildRequest request{dir_ / "prompts.csv", options_, dir_ / "bank.tb", dir_ / "prompts.h", false, {}, {}, {}};
      (depfile ? request.firmware.depfile : request.firmware.cArray) = file;
      EXPECT_THROW(BuildFromList(request), EStreamError) << file;
      EXPECT_EQ(testing::ReadFile(dir_ / "bank.tb"), (Bytes{'o', 'l', 'd'})) << file;
      EXPECT_FALSE(std::filesystem::exists(dir_ / "prompts.h")) << file;
    }
  }
  // The exact listing also rules out temporary files left behind by the failed builds and a
  // "missing" folder created along the way.
  EXPECT_EQ(testing::FolderEntries(dir_.path()),
            (std::vector<std::string>{"bank.tb", "bye.wav", "folder.h", "hello.wav", "prompts.csv"}));
}

TEST(SpeakPlaceholder, EachLanguageSpeaksTheSameTextInItsOwnVoice) {
  const std::string text = "\xe4\xbd\xa0\xe5\xa5\xbd";  // Chinese for "hello"
  const Bytes chinese = SpeakPlaceholder(text, kLanguageChinese, Voice{}, "test");
  const Bytes english = SpeakPlaceholder(text, kLanguageEnglish, Voice{}, "test");
  // A plain WAV header takes 44 bytes, so these lines ask for sample data after it: over 2000
  // bytes from the Chinese voice, and at least some from the English one, which is given
  // characters foreign to it.
  EXPECT_GT(chinese.size(), 44u + 2000);
  EXPECT_GT(english.size(), 44u);
  EXPECT_NE(chinese, english);
  // The same text and voice: the same samples.
  EXPECT_EQ(SpeakPlaceholder(text, kLanguageChinese, Voice{}, "test"), chinese);
}

// A placeholder's samples as numbers, and the voice's pitch: the median
// over its loud frames of the lag between 60 and 400 Hz at which a frame
// is most like itself.
struct Speech {
  std::vector<std::int16_t> samples;
  // The pitch is found by autocorrelation: a voiced sound repeats itself after one period, so the
  // shift at which a frame best matches what follows gives the period. Quiet frames are skipped,
  // and the median keeps a few misjudged frames from moving the result. Without a loud frame it
  // returns 0.
  double PitchHz() const {
    // A frame is 1024 samples, about 46 ms. The shifts run from 22050 / 400 = 55 to 22050 / 60 =
    // 367 samples in integer division. The rate is assumed here and not read from the WAV header.
    constexpr std::size_t kFrame = 1024, kRate = 22050, kShortest = kRate / 400, kLongest = kRate / 60;
    std::vector<double> pitches;
    // The furthest sample read is at + 1023 + 367, so a frame is used only while a whole frame and
    // the longest shift fit behind it.
    for (std::size_t at = 0; at + kFrame + kLongest < samples.size(); at += kFrame) {
      double energy = 0;
      for (std::size_t i = 0; i < kFrame; ++i) energy += double(samples[at + i]) * samples[at + i];
      // The threshold is a mean square of 1000 squared: a frame whose effective level is below
      // 1000, out of a full scale of 32767, is taken for a pause.
      if (energy < kFrame * 1000.0 * 1000.0) continue;
      std::size_t best = kShortest;
      double bestLikeness = -1;
      for (std::size_t lag = kShortest; lag <= kLongest; ++lag) {
        double likeness = 0;
        for (std::size_t i = 0; i < kFrame; ++i) likeness += double(samples[at + i]) * samples[at + i + lag];
        // The strict comparison keeps the shorter shift when two match equally well. A signal that
        // repeats after 100 samples also repeats after 200, and the longer shift would halve the
        // pitch.
        if (likeness > bestLikeness) bestLikeness = likeness, best = lag;
      }
      // A best shift of 110 samples gives 22050 / 110, about 200 Hz.
      pitches.push_back(double(kRate) / best);
    }
    // Only the middle element has to be in its sorted place, so a full sort is not needed. With no
    // pitches, all three iterators are equal and nothing happens.
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches.empty() ? 0 : pitches[pitches.size() / 2];
  }
};
Speech Spoken(const std::string& text, const Voice& voice) {
  const Bytes wav = SpeakPlaceholder(text, kLanguageEnglish, voice, "test");
  Speech speech;
  // The samples start after the 44-byte header, two bytes each with the low byte first. The bytes
  // 34 FF make 0xFF34 = 65332, which the cast turns into -204. The bound on i + 1 leaves out an
  // odd last byte.
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
    speech.samples.push_back(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8));
  return speech;
}

TEST(SpeakPlaceholder, SpeedAndPitchChangeTheSpeechAsAsked) {
  const std::string text = "Battery low, please charge the device";
  const Speech normal = Spoken(text, Voice{});
  // The defaults are the engine's own: naming them changes nothing.
  EXPECT_EQ(Spoken(text, Voice{"en", kDefaultSpeechSpeed, kDefaultSpeechPitch}).samples, normal.samples);
  // Three times the words per minute: well under half the samples.
  const Speech slow = Spoken(text, Voice{"", 100, kDefaultSpeechPitch});
  // The engine's pauses need not shrink exactly with the speed, so the test asks for less than
  // half the samples and not for exactly a third.
  const Speech fast = Spoken(text, Voice{"", 300, kDefaultSpeechPitch});
  EXPECT_LT(fast.samples.size() * 2, slow.samples.size()) << fast.samples.size() << " " << slow.samples.size();
  const Speech low = Spoken(text, Voice{"", kDefaultSpeechSpeed, 0});
  const Speech high = Spoken(text, Voice{"", kDefaultSpeechSpeed, 100});
  // The margin of 1.3 is far wider than one step of the measurement, where neighbouring shifts
  // differ by less than 2 percent. The two voices must really be apart, and a high voice without a
  // loud frame, measured as 0, fails.
  EXPECT_GT(high.PitchHz(), low.PitchHz() * 1.3) << high.PitchHz() << " " << low.PitchHz();
}

TEST(ResolveVoice, NamesTheVoiceAsTheEngineDoesOrRefusesIt) {
  // An empty name becomes the language's default voice, and a given one comes back in the engine's
  // spelling whatever capitals it was typed in. The result is therefore one fixed description of a
  // voice, however the user wrote it.
  EXPECT_EQ(ResolveVoice(kLanguageEnglish, Voice{}), (Voice{"en", kDefaultSpeechSpeed, kDefaultSpeechPitch}));
  EXPECT_EQ(ResolveVoice(kLanguageChinese, Voice{}).name, "cmn");
  EXPECT_EQ(ResolveVoice(kLanguageEnglish, Voice{"EN-gb-SCOTLAND", 90, 10}), (Voice{"en-GB-scotland", 90, 10}));
  // A voice of another language is not this one's.
  EXPECT_EQ(MessageOf([] { ResolveVoice(kLanguageChinese, Voice{"en-US"}); }),
            "The speech engine has no voice \"en-US\" for Chinese (--list-voices shows the voices there are)");
  // 79 is the first speed below the range, so this also pins down that 80 is its lower end. The
  // pitch of 101 below does the same for the upper end of 100, with a valid speed of 175 beside it
  // so that the pitch alone is at fault.
  EXPECT_EQ(MessageOf([] {
              ResolveVoice(kLanguageEnglish, Voice{"", 79});
            }),
            "The speech speed 79 words per minute is outside 80 to 450 words per minute");
  EXPECT_EQ(MessageOf([] {
              ResolveVoice(kLanguageEnglish, Voice{"", 175, 101});
            }),
            "The pitch 101 points is outside 0 to 100 points");
}

TEST(PromptList, SpeechColumnIsWhatAPlaceholderSaysAndTextStaysAsWritten) {
  TempDir dir;
  const PromptList list =
      ParsePromptList("number,name,english_text,English_Speech,chinese_text\n1,VTX,VTX, vee tee ex ,VTX\n2,HI,Hi,,\n",
                      "list.csv", dir.path(), kLanguageEnglish);
  EXPECT_EQ(list.prompts[0].text, "VTX");
  // The blanks around the spoken form are trimmed. The second prompt has an empty speech cell and
  // falls back to its text, so speech can be used as it stands without looking at the text first.
  EXPECT_EQ(list.prompts[0].speech, "vee tee ex");
  EXPECT_EQ(list.prompts[1].speech, "Hi");
  // The spoken form is missing from this map on purpose: these are the texts that are shown, and
  // "vee tee ex" is meant for the engine alone.
  EXPECT_EQ(list.prompts[0].texts,
            (std::map<std::uint8_t, std::string>{{kLanguageChinese, "VTX"}, {kLanguageEnglish, "VTX"}}));
  // What is said is no text to show: a row needs its text still.
  EXPECT_EQ(MessageOf([&] {
              // The row has a spoken form but its text cell is empty, and it is refused. The list
              // has no english column for recordings, so the mistake is placed one past the four
              // columns there are, at 5.
              ParsePromptList("number,name,english_text,english_speech\n1,VTX,,vee\n", "list.csv", dir.path(),
                              kLanguageEnglish);
            }),
            "list.csv:2:5: the row has neither a recording nor a text for english");
}

// Build reads the list and the recordings afresh both times, and the whole archives are compared,
// table included, so a value that varies between the two runs would show.
TEST_F(BuildTest, TwoRunsGiveTheSameBytes) {
  const BuildResult first = Build();
  const BuildResult second = Build();
  EXPECT_EQ(first.archive, second.archive);
}

TEST_F(BuildTest, WithoutPlaceholdersAMissingRecordingIsAnError) {
  AddPlaceholderRow();
  // The row is valid in the list because it has a text, so reading succeeds and the bank's build
  // refuses it. That is why the message names the prompt with its number and line instead of
  // starting with a file, line and column.
  options_.placeholders = false;
  EXPECT_EQ(MessageOf([&] { Build(); }),
            "prompt LOW_BATTERY (number 10, line 4) has no english recording, and placeholders are off");
}

// An archive with entries number -> samples, laid out as the pack does.
Bytes Archive(std::uint8_t language, const std::vector<std::pair<int, Bytes>>& entries) {
  // The header and the table, 16 + 256 * 8 bytes, start out as 0xFF, so a number without samples
  // keeps an entry of FF bytes, which stands for "no prompt".
  Bytes archive(2064, 0xFF);
  archive[0] = language;
  for (const auto& [number, samples] : entries) {
    // The offset is the archive's size before the samples are appended, so entries follow one
    // another without gaps: two samples for the first put it at 2064 and the next at 2066.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const auto length = static_cast<std::uint32_t>(samples.size());
    const std::size_t at = 16 + 8 * static_cast<std::size_t>(number);
    // The offset's three bytes are stored low byte first, which holds offsets below 16 MiB. The
    // small archives of these tests stay far under that.
    archive[at] = offset & 0xFF, archive[at + 1] = (offset >> 8) & 0xFF, archive[at + 2] = offset >> 16;
    archive[at + 3] = 0;
    archive[at + 4] = length & 0xFF, archive[at + 5] = (length >> 8) & 0xFF, archive[at + 6] = length >> 16;
    archive.insert(archive.end(), samples.begin(), samples.end());
  }
  return archive;
}

TEST(DiffArchives, NamesAddedRemovedAndChangedEntries) {
  const Bytes before = Archive(0, {{1, {1, 2}}, {2, {3}}, {4, {5, 5}}});
  EXPECT_TRUE(DiffArchives(before, "a", before, "b").Identical());

  // Entry 1 stays as it was, 2 grows from one sample to three, 4 disappears and 9 is new, while
  // the language byte goes from 0 to 1. The three changes are expected in number order, and the
  // unchanged entry must not appear among them.
  const Bytes after = Archive(1, {{1, {1, 2}}, {2, {3, 3, 3}}, {9, {7}}});
  const ArchiveDiff diff = DiffArchives(before, "a", after, "b");
  EXPECT_FALSE(diff.Identical());
  EXPECT_EQ(diff.languageBefore, 0);
  EXPECT_EQ(diff.languageAfter, 1);
  ASSERT_EQ(diff.changes.size(), 3u);
  EXPECT_EQ(diff.changes[0].number, 2);
  EXPECT_EQ(diff.changes[0].kind, EntryChange::Kind::kChanged);
  EXPECT_EQ(diff.changes[0].lengthBefore, 1u);
  EXPECT_EQ(diff.changes[0].lengthAfter, 3u);
  EXPECT_EQ(diff.changes[1].number, 4);
  EXPECT_EQ(diff.changes[1].kind, EntryChange::Kind::kRemoved);
  EXPECT_EQ(diff.changes[2].number, 9);
  EXPECT_EQ(diff.changes[2].kind, EntryChange::Kind::kAdded);

  // Same length, other samples: changed.
  const ArchiveDiff samples = DiffArchives(before, "a", Archive(0, {{1, {1, 9}}, {2, {3}}, {4, {5, 5}}}), "b");
  // Only one sample of entry 1 differs, 2 against 9, while its offset and length are the same, so
  // comparing the tables alone would miss it.
  ASSERT_EQ(samples.changes.size(), 1u);
  EXPECT_EQ(samples.changes[0].number, 1);
}

}  // namespace
}  // namespace tamberlo::prompts
