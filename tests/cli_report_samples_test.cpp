// The report of a list measures the very samples build packs, spoken and
// prepared by the same path and each once: its players hold the banks'
// bytes and its figures their lengths and peaks. From the cache it is the
// report made without one, byte for byte, and speaks nothing: with voice
// data that can no longer speak, kept the same size and time so that the
// cache still takes it for the same, it is still the same report.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures.h"

namespace tamberlo {
namespace {
// Its own names, beside those of the other files built with it.
namespace report_samples {

using testing::Bytes;
using testing::ReadFile;
using testing::ReadText;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteText;

constexpr std::size_t kWavHeader = 44;
constexpr std::uint32_t kRate = 8000;

// Placeholders in both languages, a recording in English whose Chinese is
// the English text (untranslated, spoken all the same), and a recording in
// both that the gain clips.
const std::string kList =
    "number,name,english,english_text,chinese,chinese_text\n"
    "1,HELLO,,Hello,,\xe4\xbd\xa0\xe5\xa5\xbd\n"
    "2,BYE,bye.wav,Goodbye,,Goodbye\n"
    "3,LOUD,loud.wav,Too loud,loud.wav,\xe5\xa4\xaa\xe5\x93\x8d\n";

// A tone of seconds at 22050 Hz, 16-bit: a recording the preparation resamples.
Bytes Tone(double seconds, double hz, double amplitude) {
  std::vector<double> levels(static_cast<std::size_t>(seconds * 22050));
  for (std::size_t n = 0; n < levels.size(); ++n)
    levels[n] = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 22050);
  return testing::Wav16(levels, 22050);
}

using Cell = std::pair<std::string, int>;  // language, number

// The samples of every player of a report page, by the row it is in: the
// WAV in its data: URI, its header checked by hand.
std::map<Cell, Bytes> Players(const std::string& html) {
  std::map<Cell, Bytes> players;
  const auto attribute = [&](std::size_t from, std::size_t end, const std::string& name) {
    const std::size_t at = html.find(name + "=\"", from);
    if (at == std::string::npos || at > end) return std::string();
    const std::size_t begin = at + name.size() + 2;
    return html.substr(begin, html.find('"', begin) - begin);
  };
  for (std::size_t at = 0; (at = html.find("<article class=\"row\"", at)) != std::string::npos; ++at) {
    const std::size_t end = html.find("</article>", at);
    const std::string src = attribute(at, end, "<audio class=\"player\" controls preload=\"none\" src");
    if (src.empty()) continue;
    const std::string prefix = "data:audio/wav;base64,";
    EXPECT_EQ(src.rfind(prefix, 0), 0u);
    const Bytes wav = testing::FromBase64(src.substr(prefix.size()));
    EXPECT_GE(wav.size(), kWavHeader);
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, static_cast<int>(kRate));
    EXPECT_EQ(wav[34], 8);  // bits per sample
    players[{attribute(at, end, "data-language"), std::stoi(attribute(at, end, "data-number"))}] =
        Bytes(wav.begin() + kWavHeader, wav.end());
  }
  return players;
}

// The peak of device samples in dBFS, 128 steps to full scale; null for silence.
nlohmann::json PeakDbfs(const Bytes& samples) {
  int most = 0;
  for (const std::uint8_t s : samples) most = std::max(most, std::abs(s - 128));
  return most == 0 ? nlohmann::json() : nlohmann::json(20 * std::log10(most / 128.0));
}

class ReportSamplesTest : public ::testing::Test {
 protected:
  ReportSamplesTest() {
    WriteText(dir_ / "list.csv", kList);
    WriteFile(dir_ / "bye.wav", Tone(0.4, 440, 0.3));
    WriteFile(dir_ / "loud.wav", Tone(0.3, 300, 0.9));
  }
  Outcome Run(std::vector<std::string> args, const EnvironmentChanges& environment = {}) {
    EnvironmentChanges changes = {{kCacheVariable, cache_.path().string()}};
    changes.insert(changes.end(), environment.begin(), environment.end());
    return RunCli(args, work_.path(), changes);
  }
  // The report's JSON (and its page as html, when given).
  Outcome Report(const std::string& html, std::vector<std::string> more = {},
                 const EnvironmentChanges& environment = {}) {
    std::vector<std::string> args = {"report", (dir_ / "list.csv").string(), "--json", "--fail-on", "none", "--gain",
                                     "3"};
    if (!html.empty()) args.insert(args.end(), {"-o", (dir_ / html).string()});
    args.insert(args.end(), more.begin(), more.end());
    return Run(args, environment);
  }

  TempDir dir_;    // the list, its recordings and the reports
  TempDir cache_;  // the user's cache folder
  TempDir work_;   // what the program prints
};

TEST_F(ReportSamplesTest, PlayersAndFiguresAreWhatBuildPacks) {
  std::map<Cell, Bytes> banks;
  for (const std::string language : {"english", "chinese"}) {
    const Outcome built = Run({"build", (dir_ / "list.csv").string(), "-o", (dir_ / (language + ".tb")).string(),
                               "--language", language, "--gain", "3", "--no-cache"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    for (auto& [number, samples] : testing::ArchiveEntries(ReadFile(dir_ / (language + ".tb"))))
      banks[{language, number}] = std::move(samples);
  }
  ASSERT_EQ(banks.size(), 6u);
  const Outcome run = Report("report.html");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Players(ReadText(dir_ / "report.html")) == banks);
  const nlohmann::json report = nlohmann::json::parse(run.out);
  ASSERT_EQ(report["rows"].size(), 6u);
  for (const nlohmann::json& row : report["rows"]) {
    const Bytes& bank = banks.at({row["language"], row["number"]});
    EXPECT_EQ(row["device"]["samples"], bank.size()) << row.dump();
    EXPECT_EQ(row["device"]["rate"], kRate);
    const nlohmann::json peak = PeakDbfs(bank);
    if (peak.is_null()) {
      EXPECT_TRUE(row["device"]["peakDbfs"].is_null()) << row.dump();
    } else {
      EXPECT_NEAR(row["device"]["peakDbfs"].get<double>(), peak.get<double>(), 1e-9) << row.dump();
    }
  }
  // The gain of 3 clips the loud recording in both banks.
  for (const std::string language : {"english", "chinese"}) {
    const auto loud = std::find_if(report["rows"].begin(), report["rows"].end(),
                                   [&](const auto& row) { return row["number"] == 3 && row["language"] == language; });
    EXPECT_TRUE((*loud)["flags"].contains("clipped")) << loud->dump();
  }
}

#ifndef _WIN32
TEST_F(ReportSamplesTest, FromTheCacheIsTheReportMadeWithoutItAndSpeaksNothing) {
  if (!testing::CopySystemVoiceData(dir_ / "data")) GTEST_SKIP() << "no voice data where Debian puts it";
  const std::filesystem::path data = dir_ / "data" / "espeak-ng-data";
  const EnvironmentChanges voiceData = {{"ESPEAK_DATA_PATH", (dir_ / "data").string()}};

  const Outcome cold = Report("cold.html", {}, voiceData);
  ASSERT_EQ(cold.exitCode, 0) << cold.err;
  const Outcome fresh = Report("fresh.html", {"--no-cache"}, voiceData);
  EXPECT_EQ(fresh.out, cold.out);
  EXPECT_TRUE(ReadFile(dir_ / "fresh.html") == ReadFile(dir_ / "cold.html"));

  // The phonemes made naught, at their size and time.
  const std::filesystem::path phonemes = data / "phondata";
  const auto written = std::filesystem::last_write_time(phonemes);
  WriteFile(phonemes, Bytes(std::filesystem::file_size(phonemes), 0));
  std::filesystem::last_write_time(phonemes, written);
  const Outcome unspeakable = Report("", {"--no-cache"}, voiceData);
  ASSERT_EQ(unspeakable.exitCode, 0) << unspeakable.err;
  std::size_t damaged = 0;
  const nlohmann::json unspoken = nlohmann::json::parse(unspeakable.out);
  for (const nlohmann::json& row : unspoken["rows"]) {
    if (row["state"] == "damaged") ++damaged;
  }
  EXPECT_EQ(damaged, 3u) << unspeakable.out;  // every text spoken: both HELLOs and the Chinese BYE

  const Outcome warm = Report("warm.html", {}, voiceData);
  ASSERT_EQ(warm.exitCode, 0) << warm.err;
  EXPECT_EQ(warm.out, cold.out);
  EXPECT_EQ(warm.err, cold.err);
  EXPECT_TRUE(ReadFile(dir_ / "warm.html") == ReadFile(dir_ / "cold.html"));
}
#endif

}  // namespace report_samples
}  // namespace
}  // namespace tamberlo
