// Prompt lists: every mistake with its line and column, a bank built from
// recordings and a spoken placeholder, the firmware header, repeatable
// output, and the comparison of two banks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "tamberlo/archive.h"
#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {
namespace {

using testing::Bytes;
using testing::CaseLabel;
using testing::MessageOf;
using testing::TempDir;
using testing::Wav;

struct MistakeCase {
  const char* label;
  std::string csv;
  std::string message;  // after "list.csv:"
};
void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.label; }

class ListMistakeTest : public ::testing::TestWithParam<MistakeCase> {
 protected:
  ListMistakeTest() { testing::WriteFile(dir_ / "a.wav", Wav({1})); }
  TempDir dir_;
};

TEST_P(ListMistakeTest, IsReportedWithItsLineAndColumn) {
  std::string expected = "list.csv:" + GetParam().message;
  if (const auto at = expected.find("<dir>"); at != std::string::npos) expected.replace(at, 5, dir_.path().string());
  EXPECT_EQ(MessageOf([&] { ParsePromptList(GetParam().csv, "list.csv", dir_.path(), kLanguageEnglish); }), expected);
}

const std::string kHeader = "number,name,english,english_text\n";

INSTANTIATE_TEST_SUITE_P(
    Lists, ListMistakeTest,
    ::testing::Values(
        MistakeCase{"duplicate_number", kHeader + "1,A,a.wav,\n1,B,,bee\n", "3:1: number 1 is already used on line 2"},
        MistakeCase{"duplicate_name", kHeader + "1,A,a.wav,\n2,A,,bee\n", "3:2: name A is already used on line 2"},
        MistakeCase{"number_above_255", kHeader + "256,A,a.wav,\n",
                    "2:1: number \"256\" is not a whole number from 0 to 255"},
        MistakeCase{"number_not_a_number", kHeader + "x,A,a.wav,\n",
                    "2:1: number \"x\" is not a whole number from 0 to 255"},
        MistakeCase{"name_not_an_identifier", kHeader + "1,2FAST,a.wav,\n",
                    "2:2: name \"2FAST\" is not a C identifier"},
        MistakeCase{"neither_recording_nor_text", kHeader + "1,A,,\n",
                    "2:3: the row has neither a recording nor a text for english"},
        MistakeCase{"recording_missing", kHeader + "1,A,gone.wav,\n",
                    "2:3: recording \"gone.wav\" does not exist in <dir>"},
        MistakeCase{"too_few_fields", kHeader + "1,A,a.wav,\n2,B\n", "3:3: the row has 2 fields, the header 4"},
        MistakeCase{"quote_inside_a_field", kHeader + "1,A,a.wav,\n2,B\"x,,t\n",
                    "3:2: malformed CSV: error parsing data while strict checking enabled"},
        MistakeCase{"quoted_text_across_lines_then_mistake", kHeader + "1,A,a.wav,\"one\ntwo\"\n3,B,,\n",
                    "4:3: the row has neither a recording nor a text for english"},
        MistakeCase{"no_name_column", "number,english\n1,a.wav\n", "1:3: there is no column \"name\""}),
    CaseLabel());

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
class BuildTest : public ::testing::Test {
 protected:
  BuildTest() {
    testing::WriteFile(dir_ / "hello.wav", Wav(hello_));
    testing::WriteFile(dir_ / "bye.wav", Wav(bye_));
    testing::WriteText(dir_ / "prompts.csv",
                       "number,name,english,english_text,chinese,chinese_text\n"
                       "7,BYE,bye.wav,Goodbye,,\n"
                       "3,HELLO,hello.wav,Hello,,\n"
                       "10,LOW_BATTERY,,Battery low,,\n");
    options_.language = kLanguageEnglish;
    options_.preparation.rate = 8000;
    options_.preparation.fadeMs = 0;
  }
  BuildResult Build() { return BuildBank(ReadPromptList(dir_ / "prompts.csv", kLanguageEnglish), options_); }

  TempDir dir_;
  Bytes hello_ = testing::Samples(800, 3);
  Bytes bye_ = testing::Samples(400, 9);
  BuildOptions options_;
};

TEST_F(BuildTest, EntriesPointAtEachPromptsSamples) {
  const BuildResult result = Build();
  const Bytes& archive = result.archive;
  ASSERT_GT(archive.size(), 2064u + 800 + 400);
  EXPECT_EQ(archive[0], 1);  // English
  const auto entry = [&](int number) {
    const std::size_t at = 16 + 8 * number;
    return std::pair<std::uint32_t, std::uint32_t>{archive[at] | archive[at + 1] << 8 | archive[at + 2] << 16,
                                                   archive[at + 4] | archive[at + 5] << 8 | archive[at + 6] << 16};
  };
  // In number order: 3 at 2064 (800 bytes), 7 at 2864 (400), 10 after them.
  EXPECT_EQ(entry(3), std::make_pair(2064u, 800u));
  EXPECT_EQ(entry(7), std::make_pair(2864u, 400u));
  EXPECT_EQ(entry(10).first, 3264u);
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.begin() + 2864), hello_);
  EXPECT_EQ(Bytes(archive.begin() + 2864, archive.begin() + 3264), bye_);
  // The placeholder is speech, not silence.
  const Bytes spoken(archive.begin() + 3264, archive.end());
  EXPECT_EQ(spoken.size(), entry(10).second);
  EXPECT_GT(spoken.size(), 2000u);
  int away = 0;
  for (std::uint8_t s : spoken) away += std::abs(s - 128) > 8;
  EXPECT_GT(away, static_cast<int>(spoken.size() / 20));
  EXPECT_TRUE(result.prompts[2].placeholder);
}

TEST_F(BuildTest, HeaderNamesEveryNumberWithItsTextAndDuration) {
  const BuildResult result = Build();
  const std::string header = FirmwareHeader(result, dir_ / "prompts.h", "prompts.csv");
  EXPECT_NE(header.find("#ifndef PROMPTS_H\n#define PROMPTS_H\n"), std::string::npos) << header;
  EXPECT_NE(header.find("  HELLO = 3, /* \"Hello\", 0.10 s */\n"), std::string::npos) << header;
  EXPECT_NE(header.find("  BYE = 7, /* \"Goodbye\", 0.05 s */\n"), std::string::npos) << header;
  EXPECT_NE(header.find("  LOW_BATTERY = 10, /* \"Battery low\", "), std::string::npos) << header;
  EXPECT_NE(header.find(", placeholder */\n"), std::string::npos) << header;

  EXPECT_TRUE(WriteIfChanged(dir_ / "prompts.h", header));
  const auto written = std::filesystem::last_write_time(dir_ / "prompts.h");
  EXPECT_FALSE(WriteIfChanged(dir_ / "prompts.h", header));
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "prompts.h"), written);
}

TEST_F(BuildTest, TwoRunsGiveTheSameBytes) {
  const BuildResult first = Build();
  const BuildResult second = Build();
  EXPECT_EQ(first.archive, second.archive);
  EXPECT_EQ(FirmwareHeader(first, "p.h", "prompts.csv"), FirmwareHeader(second, "p.h", "prompts.csv"));
}

TEST_F(BuildTest, WithoutPlaceholdersAMissingRecordingIsAnError) {
  options_.placeholders = false;
  EXPECT_EQ(MessageOf([&] { Build(); }),
            "prompt LOW_BATTERY (number 10, line 4) has no english recording, and placeholders are off");
}

// An archive with entries number -> samples, laid out as the pack does.
Bytes Archive(std::uint8_t language, const std::vector<std::pair<int, Bytes>>& entries) {
  Bytes archive(2064, 0xFF);
  archive[0] = language;
  for (const auto& [number, samples] : entries) {
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const auto length = static_cast<std::uint32_t>(samples.size());
    const std::size_t at = 16 + 8 * static_cast<std::size_t>(number);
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
  ASSERT_EQ(samples.changes.size(), 1u);
  EXPECT_EQ(samples.changes[0].number, 1);
}

}  // namespace
}  // namespace tamberlo::prompts
