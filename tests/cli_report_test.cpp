// report through the real program: each flag from a small fixture that has
// it and one that nearly has it, the figures derived by hand; the exit
// status CI gates on; and the table, JSON and CSV giving the same rows.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

#ifndef _WIN32
#include "scratch_mount.h"
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;
using testing::WriteText;

constexpr std::size_t kRate8 = 8000;

// An 8-bit recording at 8000 Hz as the device takes it: 0.2 s at the zero
// level, 1 s of a 500 Hz sine of 50 steps (-8.2 dBFS), 0.3 s at the zero level.
struct Take8 {
  double leadSeconds = 0.2;
  double toneSeconds = 1.0;
  double tailSeconds = 0.3;
  int amplitude = 50;
  int offset = 0;
  std::function<std::uint8_t(std::size_t)> quiet = [](std::size_t) { return std::uint8_t{128}; };

  Bytes Samples() const {
    Bytes out;
    const auto lead = static_cast<std::size_t>(leadSeconds * kRate8);
    const auto tone = static_cast<std::size_t>(toneSeconds * kRate8);
    const auto tail = static_cast<std::size_t>(tailSeconds * kRate8);
    for (std::size_t i = 0; i < lead; ++i) out.push_back(static_cast<std::uint8_t>(quiet(i) + offset));
    for (std::size_t i = 0; i < tone; ++i) {
      const double x = amplitude * std::sin(2 * std::numbers::pi * 500 * static_cast<double>(i) / kRate8);
      out.push_back(static_cast<std::uint8_t>(std::lround(128 + offset + x)));
    }
    for (std::size_t i = 0; i < tail; ++i) out.push_back(static_cast<std::uint8_t>(quiet(i) + offset));
    return out;
  }
};

// A 16-bit recording at 16000 Hz: 0.2 s of silence, 1 s of 500 Hz and
// 5000 Hz at amplitude each, 0.3 s of silence.
std::vector<double> Take16(double amplitude, double highShare = 1.0) {
  std::vector<double> levels(static_cast<std::size_t>(1.5 * 16000), 0.0);
  for (std::size_t i = 3200; i < 3200 + 16000; ++i) {
    const double t = static_cast<double>(i - 3200) / 16000;
    levels[i] =
        amplitude * (std::sin(2 * std::numbers::pi * 500 * t) + highShare * std::sin(2 * std::numbers::pi * 5000 * t));
  }
  return levels;
}

const nlohmann::json* RowOf(const nlohmann::json& report, int number, const std::string& language = "") {
  for (const auto& row : report["rows"]) {
    if (row["number"] == number && (language.empty() || row["language"] == language)) return &row;
  }
  return nullptr;
}

class ReportTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args) { return RunCli(args, work_.path()); }
  nlohmann::json Json(std::vector<std::string> args) {
    args.insert(args.end(), {"--json", "--fail-on", "none"});
    const Outcome run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out);
  }
  // Two clean recordings and a third, the subject.
  std::string Folder(const Bytes& subject) {
    std::filesystem::create_directories(work_ / "rec");
    WriteFile(work_ / "rec" / "1.wav", Wav(Take8{}.Samples()));
    WriteFile(work_ / "rec" / "2.wav", Wav(Take8{}.Samples()));
    WriteFile(work_ / "rec" / "3.wav", Wav(subject));
    return (work_ / "rec").string();
  }
  TempDir work_;
};

struct FolderCase {
  const char* label;
  const char* flag;
  Take8 has;
  Take8 nearly;
  double figure;    // the flag's figure where it is
  const char* key;  // its name in the flag's JSON object
  double within;
};

Take8 With(std::function<void(Take8&)> change) {
  Take8 take;
  change(take);
  return take;
}

// -8.17 dBFS: the sine's 50 steps of 128.
const double kTonePeakDbfs = 20 * std::log10(50.0 / 128);

const FolderCase kFolderCases[] = {
    // The tone from the first sample: its first 10 ms peak at the tone's
    // level. Nearly: the tone begins 12 ms in.
    {"CutStart", "cut_start", With([](Take8& t) { t.leadSeconds = 0; }), With([](Take8& t) { t.leadSeconds = 0.012; }),
     kTonePeakDbfs, "dbfs", 0.3},
    {"CutEnd", "cut_end", With([](Take8& t) { t.tailSeconds = 0; }), With([](Take8& t) { t.tailSeconds = 0.012; }),
     kTonePeakDbfs, "dbfs", 0.3},
    // At the edges: the tone 8 ms in, inside the 10 ms; and a tone of 5
    // steps (-28.2 dBFS) from the first sample, just above -30 dBFS where
    // one of 3 steps (-32.6 dBFS) is just below it. The offset filter's
    // start lifts the first peaks of a tone that starts at once by some 4 %
    // (its 20 Hz against the tone's 500 Hz): half a dB is allowed there.
    {"CutStartWithinItsWindow", "cut_start", With([](Take8& t) { t.leadSeconds = 0.008; }),
     With([](Take8& t) { t.leadSeconds = 0.012; }), kTonePeakDbfs, "dbfs", 0.3},
    {"CutStartJustAboveItsLevel", "cut_start", With([](Take8& t) {
       t.leadSeconds = 0;
       t.amplitude = 5;
     }),
     With([](Take8& t) {
       t.leadSeconds = 0;
       t.amplitude = 3;
     }),
     20 * std::log10(5.0 / 128), "dbfs", 0.5},
    {"CutEndWithinItsWindow", "cut_end", With([](Take8& t) { t.tailSeconds = 0.008; }),
     With([](Take8& t) { t.tailSeconds = 0.012; }), kTonePeakDbfs, "dbfs", 0.3},
    {"CutEndJustAboveItsLevel", "cut_end", With([](Take8& t) {
       t.tailSeconds = 0;
       t.amplitude = 5;
     }),
     With([](Take8& t) {
       t.tailSeconds = 0;
       t.amplitude = 3;
     }),
     20 * std::log10(5.0 / 128), "dbfs", 0.3},
    // 0.6 s at the zero level before the sine's first sample above -45 dBFS
    // (its second, 19 steps). Nearly: 0.45 s.
    {"LeadingSilence", "leading_silence", With([](Take8& t) { t.leadSeconds = 0.6; }),
     With([](Take8& t) { t.leadSeconds = 0.45; }), 0.6 + 1.0 / kRate8, "seconds", 0.001},
    // After the last sample, the offset filter's tail dies away in about
    // 26 ms (from 19 steps to -45 dBFS at a 20 Hz pole).
    {"TrailingSilence", "trailing_silence", With([](Take8& t) { t.tailSeconds = 0.6; }),
     With([](Take8& t) { t.tailSeconds = 0.45; }), 0.6, "seconds", 0.04},
    // 3 steps of offset everywhere: 3/128 = 2.34 % of full scale. Nearly: 1
    // step, 0.78 %.
    {"DcOffset", "dc_offset", With([](Take8& t) { t.offset = 3; }), With([](Take8& t) { t.offset = 1; }),
     100 * 3.0 / 128, "percent", 0.02},
    // The pauses alternate one step either way: 1 step RMS, -42.1 dBFS.
    // Nearly: one step up every 8th sample, 0.331 steps RMS once the offset
    // is taken away (sqrt(1/8 - 1/64)): -51.7 dBFS.
    {"Noisy", "noisy",
     With([](Take8& t) { t.quiet = [](std::size_t i) { return static_cast<std::uint8_t>(i % 2 == 0 ? 127 : 129); }; }),
     With([](Take8& t) { t.quiet = [](std::size_t i) { return static_cast<std::uint8_t>(i % 8 == 0 ? 129 : 128); }; }),
     20 * std::log10(1.0 / 128), "dbfs", 0.1},
    // Three samples in a row at 255 (set in the test). Nearly: two.
    {"Clipped", "clipped", Take8{}, Take8{}, 1, "runs", 0},
    // Every sample at the zero level. Nearly: one sample a step above it
    // (set in the test).
    {"Silent", "silent", With([](Take8& t) { t.amplitude = 0; }), With([](Take8& t) { t.amplitude = 0; }), 12000,
     "samples", 0},
};

class ReportFolderFlagTest : public ReportTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ReportFolderFlagTest, TheFixtureHasTheFlagAndItsFigureAndTheNearOneHasNot) {
  const FolderCase& c = GetParam();
  Bytes has = c.has.Samples();
  Bytes nearly = c.nearly.Samples();
  if (std::string(c.flag) == "clipped") {
    has[3000] = has[3001] = has[3002] = 255;
    nearly[3000] = nearly[3001] = 255;
  }
  if (std::string(c.flag) == "silent") nearly[5000] = 129;
  const std::string folder = Folder(has);
  const nlohmann::json report = Json({"report", folder, "--gain", "1"});
  ASSERT_EQ(report["rows"].size(), 3u);
  const nlohmann::json* subject = RowOf(report, 3);
  ASSERT_NE(subject, nullptr);
  ASSERT_TRUE((*subject)["flags"].contains(c.flag)) << subject->dump(1);
  EXPECT_NEAR((*subject)["flags"][c.flag][c.key].get<double>(), c.figure, c.within) << subject->dump(1);
  // The flagged row comes first; the clean ones have no flag at all.
  EXPECT_EQ(report["rows"][0]["number"], 3);
  for (const int clean : {1, 2}) EXPECT_TRUE((*RowOf(report, clean))["flags"].empty()) << RowOf(report, clean)->dump(1);

  WriteFile(work_ / "rec" / "3.wav", Wav(nearly));
  const nlohmann::json nearOne = Json({"report", folder, "--gain", "1"});
  EXPECT_FALSE((*RowOf(nearOne, 3))["flags"].contains(c.flag)) << RowOf(nearOne, 3)->dump(1);
}

INSTANTIATE_TEST_SUITE_P(Flags, ReportFolderFlagTest, ::testing::ValuesIn(kFolderCases), testing::CaseLabel());

TEST_F(ReportTest, AnOffsetAloneIsFlaggedAsAnOffsetAlone) {
  // The level-based flags are measured with the offset taken away, as the
  // preparation takes it away: 20 steps of offset (15.6 %) and nothing else.
  const std::string folder = Folder(With([](Take8& t) { t.offset = 20; }).Samples());
  const nlohmann::json report = Json({"report", folder, "--gain", "1"});
  const nlohmann::json& flags = (*RowOf(report, 3))["flags"];
  EXPECT_EQ(flags.size(), 1u) << flags.dump();
  EXPECT_NEAR(flags["dc_offset"]["percent"].get<double>(), 100 * 20.0 / 128, 0.05);
}

// A list of three clean rows in English ("Hello there": 10 characters for
// 1.5 s) and a fourth, the subject, with its own recording and text.
struct ListCase {
  const char* label;
  const char* flag;
  std::vector<double> has;
  std::string hasText;
  std::vector<double> nearly;
  std::string nearlyText;
  double figure;
  const char* key;
  double within;
  friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }
};

const ListCase kListCases[] = {
    // 3.5 dB quieter than the three others, the median: -3.5 LU. Nearly: -2.5.
    {"Quiet", "quiet", Take16(0.2 * std::pow(10, -3.5 / 20)), "Hello there", Take16(0.2 * std::pow(10, -2.5 / 20)),
     "Hello there", -3.5, "lu", 0.1},
    {"Loud", "loud", Take16(0.2 * std::pow(10, 3.5 / 20)), "Hello there", Take16(0.2 * std::pow(10, 2.5 / 20)),
     "Hello there", 3.5, "lu", 0.1},
    // The same 1.5 s for 4 characters: 2.5 times the others' seconds per
    // character. Nearly: 6 characters, 1.67 times.
    {"RateOutlier", "rate_outlier", Take16(0.2), "Hey!", Take16(0.2), "Hey you", 2.5, "ratio", 0.001},
    // 500 Hz alone at 16000 Hz: nothing above 4 kHz. Nearly: 5 kHz 30 dB
    // below it, a thousandth of the energy.
    {"BandLimited", "band_limited", Take16(0.2, 0.0), "Hello there", Take16(0.2, std::pow(10, -30.0 / 20)),
     "Hello there", -100, "db", 40},
};

class ReportListFlagTest : public ReportTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ReportListFlagTest, TheFixtureHasTheFlagAndItsFigureAndTheNearOneHasNot) {
  const ListCase& c = GetParam();
  for (const int n : {1, 2, 3})
    WriteFile(work_ / ("en" + std::to_string(n) + ".wav"), testing::Wav16(Take16(0.2), 16000));
  const auto list = [&](const std::vector<double>& subject, const std::string& text) {
    WriteFile(work_ / "en4.wav", testing::Wav16(subject, 16000));
    WriteText(work_ / "prompts.csv",
              "number,name,english,english_text\n1,ONE,en1.wav,Hello there\n2,TWO,en2.wav,Hello there\n"
              "3,THREE,en3.wav,Hello there\n4,FOUR,en4.wav," +
                  text + "\n");
    return Json({"report", (work_ / "prompts.csv").string()});
  };
  const nlohmann::json report = list(c.has, c.hasText);
  const nlohmann::json* subject = RowOf(report, 4);
  ASSERT_NE(subject, nullptr);
  ASSERT_TRUE((*subject)["flags"].contains(c.flag)) << subject->dump(1);
  // band_limited's figure is -inf (null) when nothing at all lies above.
  const nlohmann::json& figure = (*subject)["flags"][c.flag][c.key];
  if (!figure.is_null()) {
    EXPECT_NEAR(figure.get<double>(), c.figure, c.within) << subject->dump(1);
  }
  for (const int clean : {1, 2, 3})
    EXPECT_TRUE((*RowOf(report, clean))["flags"].empty()) << RowOf(report, clean)->dump(1);
  const nlohmann::json nearOne = list(c.nearly, c.nearlyText);
  EXPECT_FALSE((*RowOf(nearOne, 4))["flags"].contains(c.flag)) << RowOf(nearOne, 4)->dump(1);
}

INSTANTIATE_TEST_SUITE_P(Flags, ReportListFlagTest, ::testing::ValuesIn(kListCases), testing::CaseLabel());

TEST_F(ReportTest, APlaceholderIsFlaggedAndARecordedPromptIsNot) {
  WriteFile(work_ / "en1.wav", testing::Wav16(Take16(0.2), 16000));
  WriteText(work_ / "prompts.csv", "number,name,english,english_text\n1,ONE,en1.wav,Hello there\n2,TWO,,Goodbye\n");
  const nlohmann::json report = Json({"report", (work_ / "prompts.csv").string()});
  EXPECT_TRUE((*RowOf(report, 2))["flags"].contains("placeholder"));
  EXPECT_EQ((*RowOf(report, 2))["state"], "placeholder");
  EXPECT_FALSE((*RowOf(report, 1))["flags"].contains("placeholder"));
}

// Named composed in the list and decomposed on the disk (as macOS writes
// names): found as build finds it, with its warning, by status and report
// alike, and not counted among the recordings no row names.
TEST_F(ReportTest, ARecordingNamedInAnotherUnicodeFormIsFoundAsBuildFindsIt) {
  WriteFile(work_ / testing::Utf8Name("cafe\xcc\x81.wav"), testing::Wav16(Take16(0.2), 16000));
  WriteText(work_ / "prompts.csv", "number,name,english,english_text\n1,CAFE,caf\xc3\xa9.wav,Coffee\n");
  const std::string warning = "prompts.csv:2:3: recording \"caf\xc3\xa9.wav\" is taken from \"cafe\xcc\x81.wav\"";
  const Outcome status = Run({"status", (work_ / "prompts.csv").string(), "--json"});
  EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
  EXPECT_NE(status.err.find(warning), std::string::npos) << status.err;
  const nlohmann::json statusJson = nlohmann::json::parse(status.out);
  EXPECT_EQ(statusJson["prompts"][0]["cells"]["english"]["state"], "recorded");
  EXPECT_EQ(statusJson["unlisted"], nlohmann::json::array());
  const Outcome report = Run({"report", (work_ / "prompts.csv").string(), "--json", "--fail-on", "none"});
  EXPECT_NE(report.err.find(warning), std::string::npos) << report.err;
  const nlohmann::json row = nlohmann::json::parse(report.out)["rows"][0];
  EXPECT_EQ(row["state"], "recorded");
  EXPECT_EQ(row["device"]["samples"], 1.5 * 8000) << row.dump();
}

// The page is refused, before anything is measured and with every file
// left as it was, where it would replace a file reported on or is a folder.
TEST_F(ReportTest, APageOverAnInputOrAFolderIsRefused) {
  const Bytes recording = testing::Wav16(Take16(0.2), 16000);
  WriteFile(work_ / "en1.wav", recording);
  const std::string csv = "number,name,english,english_text\n1,ONE,en1.wav,Hello there\n";
  WriteText(work_ / "prompts.csv", csv);
  Folder(Take8{}.Samples());
  std::filesystem::create_directory(work_ / "pages");
  struct Case {
    std::string what, page;
    int exitCode;
    std::string said;
  };
  const Case cases[] = {
      {"prompts.csv", "prompts.csv", 1, "is the prompt list"},
      {"prompts.csv", "en1.wav", 1, "is the english recording of ONE"},
      {"rec", "rec/2.wav", 1, "is a recording reported on"},
      {"prompts.csv", "pages", 2, "\"" + (work_ / "pages").string() + "\" is a folder: give the page's name in it"},
      {"prompts.csv", "pages/", 2, "is a folder: give the page's name in it, as"},
  };
  for (const Case& c : cases) {
    const Outcome run =
        Run({"report", (work_ / c.what).string(), "--fail-on", "none", "-o", (work_ / c.page).string()});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.page << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.page << ": " << run.err;
  }
  EXPECT_EQ(testing::ReadText(work_ / "prompts.csv"), csv);
  EXPECT_TRUE(testing::ReadFile(work_ / "en1.wav") == recording);
  EXPECT_TRUE(testing::ReadFile(work_ / "rec" / "2.wav") == Wav(Take8{}.Samples()));
  EXPECT_TRUE(std::filesystem::is_empty(work_ / "pages"));
}

// A folder of more recordings than the index has numbers: each past it is
// refused with pack's reason, and its samples are not counted.
TEST_F(ReportTest, ARecordingNumberPastTheIndexIsDamagedAsPackRefusesIt) {
  const std::string folder = Folder(Take8{}.Samples());
  WriteFile(work_ / "rec" / "256.wav", Wav(Take8{}.Samples()));
  const nlohmann::json report = Json({"report", folder, "--gain", "1"});
  ASSERT_EQ(report["rows"].size(), 4u);
  const nlohmann::json* past = RowOf(report, 256);
  ASSERT_NE(past, nullptr);
  EXPECT_EQ((*past)["state"], "damaged");
  EXPECT_NE((*past)["detail"].get<std::string>().find("has recording number 256; the archive's index holds numbers 0 "
                                                      "to 255"),
            std::string::npos)
      << past->dump();
  EXPECT_EQ(report["budgets"][report["languages"][0].get<std::string>()]["sampleBytes"], 3 * 12000);
}

TEST_F(ReportTest, ABanksEntriesAreMeasuredAsTheyAre) {
  // Entry 0: two runs at full scale (3 at 255, 4 at 0); entry 5: silence.
  Bytes archive(2064, 0xFF);
  archive[0] = 1;
  const Bytes entry0 = {128, 255, 255, 255, 128, 0, 0, 0, 0, 128, 255, 255, 128};
  const Bytes entry5(80, 128);
  const auto index = [&](int number, std::uint32_t offset, std::uint32_t length) {
    const std::size_t at = 16 + 8 * static_cast<std::size_t>(number);
    for (int b = 0; b < 3; ++b) archive[at + b] = static_cast<std::uint8_t>(offset >> (8 * b));
    archive[at + 3] = 0;
    for (int b = 0; b < 3; ++b) archive[at + 4 + b] = static_cast<std::uint8_t>(length >> (8 * b));
  };
  index(0, 2064, 13);
  index(5, 2077, 80);
  archive.insert(archive.end(), entry0.begin(), entry0.end());
  archive.insert(archive.end(), entry5.begin(), entry5.end());
  WriteFile(work_ / "bank.tb", archive);
  const nlohmann::json report = Json({"report", (work_ / "bank.tb").string()});
  ASSERT_EQ(report["rows"].size(), 2u);
  EXPECT_EQ((*RowOf(report, 0))["flags"]["clipped"], (nlohmann::json{{"runs", 2}, {"samples", 7}}));
  EXPECT_EQ((*RowOf(report, 5))["flags"]["silent"]["samples"], 80);
  EXPECT_EQ((*RowOf(report, 0))["language"], "english");
  EXPECT_EQ(report["budgets"]["english"]["sampleBytes"], 93);
  // A language code the program knows nothing of, as inspect shows it.
  archive[0] = 99;
  WriteFile(work_ / "other.tb", archive);
  const nlohmann::json other = Json({"report", (work_ / "other.tb").string()});
  ASSERT_EQ(other["rows"].size(), 2u);
  EXPECT_EQ(other["rows"][0]["language"], "code 99");
}

struct ExitCase {
  const char* label;
  bool cutStart;  // the third recording is cut at its start (and noisy not)
  std::vector<std::string> args;
  int exitCode;
  friend void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.label; }
};

class ReportExitTest : public ReportTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ReportExitTest, ExitsOneOnlyForAFlagOfFailOn) {
  const ExitCase& c = GetParam();
  std::vector<std::string> args = {"report",
                                   Folder(With([&](Take8& t) { t.leadSeconds = c.cutStart ? 0 : 0.2; }).Samples())};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome run = Run(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    FailOn, ReportExitTest,
    ::testing::Values(ExitCase{"CleanByDefault", false, {}, 0}, ExitCase{"CutStartByDefault", true, {}, 1},
                      ExitCase{"CutStartNotAsked", true, {"--fail-on", "clipped,noisy"}, 0},
                      ExitCase{"CutStartAskedWithBlanks", true, {"--fail-on", "noisy, cut_start"}, 1},
                      ExitCase{"None", true, {"--fail-on", "none"}, 0},
                      ExitCase{"CutStartAskedInCapitals", true, {"--fail-on", "Cut_Start"}, 1},
                      ExitCase{"UnknownFlagIsWrongUsage", false, {"--fail-on", "clipping"}, 2},
                      ExitCase{"EmptyNameIsWrongUsage", false, {"--fail-on", "clipped,"}, 2},
                      ExitCase{"NoneAmongFlagsIsWrongUsage", false, {"--fail-on", "none,clipped"}, 2},
                      ExitCase{"JsonAndCsvTogetherAreWrongUsage", false, {"--json", "--csv"}, 2},
                      ExitCase{"PreparationWithoutRateIsWrongUsage", false, {"--trim"}, 2}),
    testing::CaseLabel());

// The table's rows: number, name, language and the flags' names on the
// lines under each.
struct TableRow {
  int number;
  std::string language;
  std::vector<std::string> flags;
  bool operator==(const TableRow&) const = default;
};

std::vector<TableRow> TableRows(const std::string& table) {
  std::vector<TableRow> rows;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the two heading lines
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.rfind("        ", 0) == 0) {
      rows.back().flags.push_back(line.substr(8, line.find(' ', 8) - 8));
    } else if (line.find(": ") != std::string::npos && line.find("sample bytes") != std::string::npos) {
      break;  // the budgets below the rows
    } else {
      std::istringstream words(line);
      TableRow row{};
      std::string name;
      words >> row.number >> name >> row.language;
      rows.push_back(row);
    }
  }
  return rows;
}

TEST_F(ReportTest, TableJsonAndCsvGiveTheSameRowsInTheSameOrder) {
  std::filesystem::create_directories(work_ / "rec");
  WriteFile(work_ / "rec" / "1.wav", Wav(Take8{}.Samples()));
  WriteFile(work_ / "rec" / "2.wav", Wav(With([](Take8& t) {
                                           t.leadSeconds = 0;
                                           t.offset = 3;
                                         }).Samples()));
  WriteFile(work_ / "rec" / "3.wav", Wav(With([](Take8& t) { t.amplitude = 0; }).Samples()));
  WriteFile(work_ / "rec" / "4.wav", Wav(With([](Take8& t) { t.tailSeconds = 0.7; }).Samples()));
  const std::string folder = (work_ / "rec").string();
  const Outcome table = Run({"report", folder, "--gain", "1", "--fail-on", "none"});
  const Outcome json = Run({"report", folder, "--gain", "1", "--fail-on", "none", "--json"});
  const Outcome csv = Run({"report", folder, "--gain", "1", "--fail-on", "none", "--csv"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  std::vector<TableRow> fromJson;
  const nlohmann::json parsed = nlohmann::json::parse(json.out);
  for (const auto& row : parsed["rows"]) {
    TableRow r{row["number"].get<int>(), row["language"].get<std::string>(), {}};
    for (const auto& [name, figure] : row["flags"].items()) r.flags.push_back(name);
    fromJson.push_back(r);
  }
  std::vector<TableRow> fromCsv;
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("\xEF\xBB\xBFlanguage,number,name,state,", 0), 0u) << line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
    TableRow r{std::stoi(cells[1]), cells[0], {}};
    std::istringstream names(cells[14]);
    for (std::string name; names >> name;) r.flags.push_back(name);
    fromCsv.push_back(r);
  }
  // JSON keys come sorted: the flags compared as sets.
  const auto sorted = [](std::vector<TableRow> rows) {
    for (auto& row : rows) std::sort(row.flags.begin(), row.flags.end());
    return rows;
  };
  const std::vector<TableRow> fromTable = TableRows(table.out);
  ASSERT_EQ(fromTable.size(), 4u) << table.out;
  EXPECT_EQ(sorted(fromTable), sorted(fromJson));
  EXPECT_EQ(sorted(fromTable), sorted(fromCsv)) << csv.out << csv.err;
  EXPECT_FALSE(fromTable[0].flags.empty());  // flagged rows first
  EXPECT_TRUE(fromTable[3].flags.empty());
  std::istringstream widths(table.out);
  while (std::getline(widths, line)) EXPECT_LE(line.size(), 100u) << line;
}

// A text a spreadsheet would take for a formula (= + - @ first) is written
// with an apostrophe before it, so that opening the CSV runs nothing; the
// cells as a spreadsheet reads them, written by hand.
TEST_F(ReportTest, CsvTextsThatLookLikeFormulasAreWrittenAsText) {
  struct Cell {
    const char* inList;
    const char* inCsv;
  };
  const Cell cells[] = {
      {"=1+2", "'=1+2"},
      {"+33 1 23", "'+33 1 23"},
      {"-5 dB", "'-5 dB"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\"=HYPERLINK(\"\"http://example.com\"\",\"\"go\"\")\"",
       "\"'=HYPERLINK(\"\"http://example.com\"\",\"\"go\"\")\""},
      {"Hello = you", "Hello = you"},
  };
  std::string list = "number,name,english,english_text\n";
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    const std::string n = std::to_string(i + 1);
    WriteFile(work_ / ("en" + n + ".wav"), testing::Wav16(Take16(0.2), 16000));
    list += n + ",P" + n + ",en" + n + ".wav," + cells[i].inList + "\n";
  }
  WriteText(work_ / "prompts.csv", list);
  const Outcome csv = Run({"report", (work_ / "prompts.csv").string(), "--fail-on", "none", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    const std::string row =
        "english," + std::to_string(i + 1) + ",P" + std::to_string(i + 1) + ",recorded," + cells[i].inCsv + ",";
    EXPECT_NE(csv.out.find("\r\n" + row), std::string::npos) << row << "\n" << csv.out;
  }
}

#ifdef __linux__
// Under AddressSanitizer the program's allocator keeps what is freed for a
// while (its quarantine), so its memory is no longer the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The processors of this thread (and of the programs it starts) for a
// while: at most count of those it may use.
class FewerProcessors {
 public:
  explicit FewerProcessors(int count) {
    CPU_ZERO(&before_);
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &fewer);
        ++taken;
      }
    }
    sched_setaffinity(0, sizeof fewer, &fewer);
  }
  ~FewerProcessors() { sched_setaffinity(0, sizeof before_, &before_); }
  FewerProcessors(const FewerProcessors&) = delete;
  FewerProcessors& operator=(const FewerProcessors&) = delete;

 private:
  cpu_set_t before_;
};

// Four recordings of 200 s at 48000 Hz, each 38.4 MB as levels: read whole
// side by side, one a processor, they took 268 MB; within the room the
// sources share, 59 MB.
TEST_F(ReportTest, LongRecordingsAreMeasuredInBoundedMemory) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator holds what the program frees";
  constexpr std::uint64_t kMostMemory = 128u << 20;
  std::vector<double> levels(200 * 48000);
  for (std::size_t i = 0; i < levels.size(); ++i)
    levels[i] = 0.3 * std::sin(2 * std::numbers::pi * 300 * static_cast<double>(i) / 48000);
  const Bytes wav = testing::Wav16(levels, 48000);
  std::string csv = "number,name,english,english_text\n";
  for (int n = 1; n <= 4; ++n) {
    WriteFile(work_ / (std::to_string(n) + ".wav"), wav);
    csv += std::to_string(n) + ",P" + std::to_string(n) + "," + std::to_string(n) + ".wav,Prompt " + std::to_string(n) +
           "\n";
  }
  WriteText(work_ / "prompts.csv", csv);
  const FewerProcessors four(4);
  const Outcome run = Run({"report", (work_ / "prompts.csv").string(), "--json", "--fail-on", "none", "--no-cache"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["rows"].size(), 4u);
  EXPECT_LT(run.peakBytes, kMostMemory);
}
#endif

#ifndef _WIN32
// Twenty recordings of 1.5 s: a page of some 400 KB, a JSON report of 25.
std::string TwentyRecordings(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (int n = 1; n <= 20; ++n) WriteFile(folder / (std::to_string(n) + ".wav"), Wav(Take8{}.Samples()));
  return folder.string();
}

// A page that does not fit on its disk fails the run, keeps the page that
// was there whole and leaves nothing beside it; a report on standard output
// that does not all reach it fails the run too, where it ended as done.
TEST_F(ReportTest, AFullDiskFailsTheRunAndKeepsThePageThatWasThere) {
  testing::ScratchMount disk("size=16k");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a file system of its own needs root";
  const std::string folder = TwentyRecordings(work_ / "rec");
  WriteText(disk.Path() / "report.html", "the page before\n");
  const Outcome page =
      Run({"report", folder, "--gain", "1", "--fail-on", "none", "-o", (disk.Path() / "report.html").string()});
  EXPECT_EQ(page.exitCode, 1) << page.err;
  EXPECT_NE(page.err.find((disk.Path() / "report.html").string() + "\": No space left on device"), std::string::npos)
      << page.err;
  EXPECT_EQ(testing::ReadText(disk.Path() / "report.html"), "the page before\n");
  EXPECT_EQ(testing::FolderEntries(disk.Path()), std::vector<std::string>{"report.html"});

  std::filesystem::remove(work_ / "stdout");  // the run before's
  std::filesystem::create_symlink(disk.Path() / "out.json", work_ / "stdout");
  const Outcome json = Run({"report", folder, "--gain", "1", "--fail-on", "none", "--json"});
  EXPECT_EQ(json.exitCode, 1) << json.err;
  EXPECT_NE(json.err.find("Cannot write to standard output"), std::string::npos) << json.err;
}
#endif

}  // namespace
}  // namespace tamberlo
