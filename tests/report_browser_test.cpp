// The HTML report in a real browser: Debian's Chromium, driven by
// puppeteer-core, loads each report from its file with every request
// blocked, decodes every player with the page's own audio decoding and
// counts every waveform's points; the banks tamberlo-cli build makes of the
// same list say what the device plays. One browser start for a small list
// and one of 256 prompts in two languages.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteText;

// The bank's entries hold one byte per sample, so an entry's size divided by this rate is its
// duration in seconds.
constexpr std::uint32_t kDeviceRate = 8000;
constexpr std::size_t kWaveformPointsAtMost = 600;  // two for each of 300 columns
// MakeList appends its cells in this order, so it must match the language columns of the CSV
// header. The same strings go to --language and form half of each row's key.
const char* const kLanguages[] = {"english", "chinese"};

// A tone of seconds at 16000 Hz, 16-bit: silence around it, a frequency of its own.
Bytes Tone(double seconds, double hz, double amplitude) {
  // The count is cut to whole samples: 0.05 s gives 800, of which 80 to 719 carry the sine and the
  // rest stay at zero.
  std::vector<double> levels(static_cast<std::size_t>(seconds * 16000), 0.0);
  for (std::size_t i = levels.size() / 10; i < levels.size() * 9 / 10; ++i)
    levels[i] = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000);
  return testing::Wav16(levels, 16000);
}

// MakeList fills rows from what it writes; SetUpTestSuite adds the rest once the banks, the report
// and the browser's findings exist.
struct Loaded {
  std::set<std::pair<std::string, int>> rows;                  // every prompt in every language of the list
  std::map<std::pair<std::string, int>, Bytes> deviceSamples;  // what each bank holds
  std::uintmax_t fileBytes = 0;
  std::string screenshot;
  nlohmann::json page;  // what the browser found
};

// Building the lists and starting the browser happens once for the whole suite, so the results
// live in static members. The test parameter is a list's label and the key into loaded_.
class ReportInBrowser : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite() { work_.reset(); }
  static const Loaded& Report() { return loaded_.at(GetParam()); }

  static inline std::unique_ptr<TempDir> work_;
  static inline std::map<std::string, Loaded> loaded_;
  // SetUpTestSuite gathers its error messages here and goes on where it can. Each test asserts
  // that this is empty before it reads a result, so one failed step shows its cause in every test.
  static inline std::string failure_;
};

// A list of count prompts in both languages: recordings of 0.05 to 1 s
// (the shortest with fewer samples than a waveform's points), one silent,
// one Chinese placeholder and one untranslated (spoken all the same).
Loaded MakeList(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  std::string csv = "number,name,english,english_text,chinese,chinese_text\n";
  Loaded loaded;
  for (int n = 0; n < count; ++n) {
    // Prompts 0 to 4 last 0.25, 0.4375, 0.625, 0.05 and 1 s. With the special cases at 1, 2 and 4,
    // a list of five already holds every kind of prompt.
    const double seconds = n % 7 == 3 ? 0.05 : 0.25 + 0.75 * (n % 5) / 4.0;
    const std::string name = "P" + std::to_string(n);
    std::string row = std::to_string(n) + "," + name;
    for (const char* language : kLanguages) {
      // Entered before the kind of cell is chosen, so prompts without a recording are expected in
      // the report too.
      loaded.rows.insert({language, n});
      const std::string file = std::string(language).substr(0, 2) + std::to_string(n) + ".wav";
      const bool chinese = std::string(language) == "chinese";
      if (chinese && n == 1) {
        row += ",,你好";  // a placeholder
      } else if (chinese && n == 2) {
        // This text must stay equal to the English cell that the last branch writes for prompt 2.
        row += ",,Text 2";  // untranslated: the English text, spoken all the same
      } else {
        const double amplitude = n == 4 ? 0.0 : 0.3;
        // The 10 Hz steps and the 5 Hz shift give every recording its own pitch, so a player
        // holding another prompt's audio fails the sample comparison. The highest, 2755 Hz for
        // prompt 255, stays below half the device's rate.
        WriteFile(folder / file, Tone(seconds, 200 + 10.0 * n + (chinese ? 5 : 0), amplitude));
        row += "," + file + ",Text " + std::to_string(n);
      }
    }
    csv += row + "\n";
  }
  WriteText(folder / "list.csv", csv);
  return loaded;
}

void ReportInBrowser::SetUpTestSuite() {
  work_ = std::make_unique<TempDir>();
  // A label names the list's folder and its screenshot, keys loaded_ and is the test parameter.
  const std::map<std::string, int> lists = {{"small", 5}, {"256x2", 256}};
  nlohmann::json pages = nlohmann::json::array();
  for (const auto& [label, count] : lists) {
    const std::filesystem::path folder = *work_ / label;
    Loaded loaded = MakeList(folder, count);
    for (const char* language : kLanguages) {
      const std::filesystem::path bank = folder / (std::string(language) + ".tb");
      const Outcome built =
          RunCli({"build", (folder / "list.csv").string(), "-o", bank.string(), "--language", language}, work_->path());
      if (built.exitCode != 0) {
        failure_ += "build " + label + " " + language + ": " + built.err;
        continue;
      }
      // Both banks number their prompts alike, so the language has to be part of the key.
      for (const auto& [number, samples] : testing::ArchiveEntries(testing::ReadFile(bank)))
        loaded.deviceSamples[{language, number}] = samples;
    }
    const std::filesystem::path html = folder / "report.html";
    const Outcome reported =
        RunCli({"report", (folder / "list.csv").string(), "-o", html.string(), "--fail-on", "none"}, work_->path());
    if (reported.exitCode != 0) failure_ += "report " + label + ": " + reported.err;
    loaded.fileBytes = std::filesystem::file_size(html);
    // Beside the test's output, to be looked at.
    loaded.screenshot = (std::filesystem::current_path() / ("report-" + label + "-top.png")).string();
    // A picture left by an earlier run would let the screenshot test pass without a new one.
    std::filesystem::remove(loaded.screenshot);
    pages.push_back({{"html", html.string()}, {"screenshot", loaded.screenshot}});
    loaded_[label] = std::move(loaded);
  }
  WriteText(*work_ / "pages.json", pages.dump());
  std::filesystem::create_directory(*work_ / "profile");
  // The script takes Chromium, the profile folder, the pages to load and the file for its
  // findings, in that order. The quotes keep paths with spaces whole, and both output streams go
  // to node.log, which is read back on failure.
  const std::string command = std::string("\"") + TAMBERLO_NODE + "\" \"" + TAMBERLO_BROWSER_CHECK + "\" \"" +
                              TAMBERLO_CHROMIUM + "\" \"" + (*work_ / "profile").string() + "\" \"" +
                              (*work_ / "pages.json").string() + "\" \"" + (*work_ / "found.json").string() +
                              "\" > \"" + (*work_ / "node.log").string() + "\" 2>&1";
  if (std::system(command.c_str()) != 0) {
    failure_ += "the browser check failed: " + testing::ReadText(*work_ / "node.log");
    return;
  }
  // Findings are matched to their list by the path of the HTML file, so their order does not
  // matter.
  for (const auto& page : nlohmann::json::parse(testing::ReadText(*work_ / "found.json"))) {
    for (auto& [label, loaded] : loaded_) {
      if (page["html"] == (*work_ / label / "report.html").string()) loaded.page = page;
    }
  }
  for (const auto& [label, loaded] : loaded_) {
    std::cout << "report of " << label << ": " << loaded.fileBytes << " bytes, first paint after "
              << loaded.page["firstPaintMs"].dump() << " ms, loaded after " << loaded.page["loadMs"].dump()
              << " ms, the matrix " << loaded.page["matrixHeight"].dump() << " px high of a page of "
              << loaded.page["pageHeight"].dump() << " px\n";
  }
}

TEST_P(ReportInBrowser, NoRequestLeavesThePage) {
  ASSERT_EQ(failure_, "");
  EXPECT_EQ(Report().page["blocked"], nlohmann::json::array());
}

TEST_P(ReportInBrowser, EveryRowIsThere) {
  ASSERT_EQ(failure_, "");
  std::set<std::pair<std::string, int>> shown;
  for (const auto& row : Report().page["rows"]) shown.insert({row["language"], row["number"].get<int>()});
  EXPECT_EQ(shown, Report().rows);
  // The set above swallows duplicates; comparing the sizes catches a row shown twice.
  EXPECT_EQ(Report().page["rows"].size(), Report().rows.size());
}

TEST_P(ReportInBrowser, EveryPlayerDecodesToExactlyTheDevicesSamplesAndDuration) {
  ASSERT_EQ(failure_, "");
  std::size_t players = 0;
  for (const auto& row : Report().page["rows"]) {
    const std::pair<std::string, int> key{row["language"], row["number"].get<int>()};
    const auto bank = Report().deviceSamples.find(key);
    if (bank == Report().deviceSamples.end()) {
      EXPECT_TRUE(row["audio"].is_null()) << key.first << " " << key.second << " plays, but its bank has no entry";
      continue;
    }
    ++players;
    const nlohmann::json& audio = row["audio"];
    // The lines below read the fields of an object, so a null or an error ends the test here.
    ASSERT_TRUE(audio.is_object() && !audio.contains("error")) << key.first << " " << key.second << ": " << audio;
    EXPECT_EQ(audio["rate"], kDeviceRate);
    EXPECT_EQ(audio["channels"], 1);
    // An entry of 2000 bytes must last 0.25 s. The tolerance is far below one sample, which is
    // 0.000125 s.
    EXPECT_NEAR(audio["duration"].get<double>(), static_cast<double>(bank->second.size()) / kDeviceRate, 1e-9);
    const Bytes decoded = testing::FromBase64(audio["samples"]);
    // Compared as a bool so that a mismatch prints the two sizes instead of all the bytes.
    EXPECT_TRUE(decoded == bank->second) << key.first << " " << key.second << ": " << decoded.size()
                                         << " samples decoded of " << bank->second.size();
  }
  // The loop starts from the page's rows, so this count is what finds a bank entry that has no
  // row.
  EXPECT_EQ(players, Report().deviceSamples.size());
}

TEST_P(ReportInBrowser, EveryWaveformHasAPointPerSampleOrTwoPerColumn) {
  ASSERT_EQ(failure_, "");
  for (const auto& row : Report().page["rows"]) {
    const auto bank = Report().deviceSamples.find({row["language"], row["number"].get<int>()});
    if (bank == Report().deviceSamples.end()) continue;
    // An entry of 400 samples needs 400 points, one of 2000 is held to 600.
    EXPECT_EQ(row["waveformPoints"], std::min(bank->second.size(), kWaveformPointsAtMost))
        << row["language"] << " " << row["number"];
  }
}

TEST_P(ReportInBrowser, TheMatrixHasACellForEveryRowInItsStatesColourLinkedToIt) {
  ASSERT_EQ(failure_, "");
  std::map<std::pair<std::string, int>, std::string> states;  // of the rows
  for (const auto& row : Report().page["rows"]) states[{row["language"], row["number"].get<int>()}] = row["state"];
  std::map<std::pair<std::string, int>, std::string> cells;
  std::map<std::string, std::set<std::string>> colours;  // by state
  for (const auto& cell : Report().page["matrix"]) {
    const std::pair<std::string, int> key{cell["language"], cell["number"].get<int>()};
    // emplace refuses a key it already has, which exposes a second cell for the same prompt and
    // language.
    EXPECT_TRUE(cells.emplace(key, cell["state"]).second) << key.first << " " << key.second << " twice";
    EXPECT_EQ(cell["text"], std::to_string(key.second));
    // Its number and name, language and state first.
    const std::string named = std::to_string(key.second) + " P" + std::to_string(key.second) + ", " + key.first + ": " +
                              cell["state"].get<std::string>();
    // rfind from position 0 can match only at the start, so the title may go on after this text.
    EXPECT_EQ(cell["title"].get<std::string>().rfind(named, 0), 0u) << cell["title"];
    EXPECT_EQ(cell["target"], (nlohmann::json{{"language", key.first}, {"number", key.second}}));
    EXPECT_TRUE(cell["fits"].get<bool>()) << key.first << " " << key.second;
    colours[cell["state"]].insert(cell["colour"]);
  }
  // Equal maps mean that no row lacks a cell, no cell lacks a row, and each pair agrees on the
  // state.
  EXPECT_EQ(cells, states);
  std::set<std::string> all;
  for (const auto& [state, colour] : colours) {
    EXPECT_EQ(colour.size(), 1u) << state;
    all.insert(colour.begin(), colour.end());
  }
  // With one colour per state, the union is as large as the number of states only if none is
  // shared: three states in two colours would give 2 against 3.
  EXPECT_EQ(all.size(), colours.size()) << "two states share a colour";
  EXPECT_GE(colours.size(), 3u);  // recorded, placeholder, untranslated
}

TEST_P(ReportInBrowser, TheTopIsSavedAsAScreenshot) {
  ASSERT_EQ(failure_, "");
  const Bytes png = testing::ReadFile(Report().screenshot);
  // The comparison below reads eight bytes, so a shorter file must stop here.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

// The values must be labels from SetUpTestSuite, since Report() looks them up with at(). A further
// list also needs its own name in the lambda, because GoogleTest requires unique names.
INSTANTIATE_TEST_SUITE_P(Lists, ReportInBrowser, ::testing::Values("small", "256x2"),
                         [](const auto& info) { return info.param == "small" ? std::string("Small") : "Of256x2"; });

}  // namespace
}  // namespace tamberlo
