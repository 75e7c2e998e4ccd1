// tamberlo-cli: the voice bank builder for scripts, and a way to look inside
// archives. Every step is the same library call the window makes.

#include <CLI/CLI.hpp>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tamberlo/archive.h"
#include "tamberlo/check.h"
#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/pack.h"
#include "tamberlo/scan.h"
#include "tamberlo/text.h"
#include "tamberlo/version.h"
#include "tamberlo/voice_bank.h"

#ifdef TAMBERLO_HAS_PREPARE
#include "tamberlo/prepare.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/prompt_list.h"
#endif

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

using tamberlo::RecordingNames;
namespace fs = std::filesystem;

constexpr const char* kProgram = "tamberlo-cli";
constexpr std::size_t kEchoedTextLimit = 40;  // characters of a rejected argument shown back
constexpr const char* kStandardOutput = "-";
constexpr const char* kUsage =
    "usage: tamberlo-cli scan FOLDER\n"
    "       tamberlo-cli pack FOLDER -o FILE|- [--language chinese|english] [--gain G] [--quiet]\n"
    "                         [--rate HZ [prepare's options]]\n"
    "       tamberlo-cli inspect FILE [--json]\n"
    "       tamberlo-cli unpack FILE DIR [--rate HZ] [--force]\n"
    "       tamberlo-cli check FOLDER\n"
    "       tamberlo-cli prepare INPUT... -o OUTDIR [--rate HZ] [--trim [DBFS]] [--loudness LUFS] [--peak DBFS]\n"
    "                            [--fade MS] [--dither] [--json]\n"
    "       tamberlo-cli build LIST -o FILE --language chinese|english [--header FILE.h] [--gain G]\n"
    "                          [--no-placeholders] [--json] [prepare's options]\n"
    "       tamberlo-cli diff A.tb B.tb\n"
    "Run 'tamberlo-cli SUBCOMMAND --help' for more.";

void Warn(const std::string& message) {
  std::cerr << kProgram << ": warning: " << tamberlo::WithFullStop(message) << "\n";
}

void WarnAll(const std::vector<std::string>& warnings) {
  for (const auto& warning : warnings) Warn(warning);
}

// Names as the system holds them, control characters escaped; on Linux,
// bytes that are not UTF-8 go out as they are.
std::string NameText(const fs::path& name) {
#ifdef _WIN32
  return tamberlo::DisplayText(name);
#else
  return tamberlo::EscapeControlCharacters(name.native());
#endif
}

// Arguments are UTF-8 on Windows (see main), the system's bytes elsewhere.
fs::path PathArgument(const std::string& text) {
#ifdef _WIN32
  return fs::path(std::u8string(text.begin(), text.end()));
#else
  return fs::path(text);
#endif
}

#ifdef _WIN32
// The command line as UTF-8: the narrow argv loses what the code page lacks.
std::vector<std::string> Utf8Arguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(tamberlo::DisplayText(fs::path(wide[i])));
  if (wide != nullptr) ::LocalFree(wide);
  return arguments;
}

BOOL WINAPI OnConsoleInterrupt(DWORD) {
  tamberlo::RemovePendingTemporaryFiles();
  return FALSE;  // then the default: the process ends
}

void RemoveTemporaryFilesWhenInterrupted() { ::SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE); }
#else
extern "C" void OnInterrupt(int signal) {
  tamberlo::RemovePendingTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void RemoveTemporaryFilesWhenInterrupted() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, OnInterrupt);
}
#endif

float GainArgument(const std::string& text) {
  try {
    return tamberlo::GainFromText(text, ".");
  } catch (const tamberlo::EConvertError&) {
    throw tamberlo::EConvertError::InvalidFloat(tamberlo::ShortenedText(text, kEchoedTextLimit));
  }
}

// -o FILE saves the archive as the window does; -o - writes it to standard output.
void WriteArchive(const std::string& outputText, std::span<const std::uint8_t> bytes) {
  if (outputText != kStandardOutput) {
    tamberlo::SaveBuffer(PathArgument(outputText), bytes);
    return;
  }
  std::cout.flush();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    throw tamberlo::EWriteError("writing the archive to standard output");
  }
}

// What prepare and pack --rate take from the command line.
struct PreparationFlags {
  std::uint32_t rate = 0;  // 0: pack as the window does, nothing converted
  std::vector<std::string> trim;
  CLI::Option* trimOption = nullptr;
  std::optional<double> loudness;
  double peak = -1.0;
  double fade = 5.0;
  bool dither = false;
};

#ifdef TAMBERLO_HAS_PREPARE
tamberlo::prepare::Options PreparationOptions(const PreparationFlags& flags) {
  tamberlo::prepare::Options options;
  options.rate = flags.rate == 0 ? tamberlo::prepare::kDefaultRate : flags.rate;
  if (flags.trimOption != nullptr && flags.trimOption->count() > 0) {
    options.trimDbfs =
        // Given without a value, the option holds nothing or one empty text.
        flags.trim.empty() || flags.trim.front().empty() ? tamberlo::prepare::kDefaultTrimDbfs
                                                         : tamberlo::StrToFloat(flags.trim.front(), ".");
  }
  options.loudnessLufs = flags.loudness;
  options.peakDbfs = flags.peak;
  options.fadeMs = flags.fade;
  options.dither = flags.dither;
  return options;
}

std::string Decibels(double value, const char* unit) {
  if (!std::isfinite(value)) return std::string("-inf ") + unit;
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << value << " " << unit;
  return out.str();
}

nlohmann::json DecibelsJson(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(); }

std::string FormatText(const tamberlo::prepare::SourceFormat& format) {
  std::ostringstream out;
  out << format.container << " " << format.encoding << " " << format.rate << " Hz " << format.channels << " ch "
      << std::fixed << std::setprecision(2) << format.seconds << " s";
  return out.str();
}

nlohmann::json OutcomeJson(const tamberlo::prepare::Outcome& outcome, std::uint64_t outputBytes) {
  nlohmann::json out;
  out["input"] = tamberlo::DisplayText(outcome.input);
  if (!outcome.error.empty()) {
    out["error"] = outcome.error;
    return out;
  }
  const auto& p = outcome.prepared;
  out["format"] = {{"container", p.source.container},
                   {"encoding", p.source.encoding},
                   {"rate", p.source.rate},
                   {"channels", p.source.channels},
                   {"seconds", p.source.seconds}};
  out["peakBeforeDbfs"] = DecibelsJson(p.peakBeforeDbfs);
  out["peakAfterDbfs"] = DecibelsJson(p.peakAfterDbfs);
  out["loudnessBeforeLufs"] = DecibelsJson(p.loudnessBeforeLufs);
  out["loudnessAfterLufs"] = DecibelsJson(p.loudnessAfterLufs);
  out["clippedSamples"] = p.clippedSamples;
  out["outputBytes"] = outputBytes;
  return out;
}

std::string OutcomeLine(const tamberlo::prepare::Outcome& outcome, std::uint64_t outputBytes) {
  const auto& p = outcome.prepared;
  return NameText(outcome.input.filename()) + "  " + FormatText(p.source) + "  peak " +
         Decibels(p.peakBeforeDbfs, "dBFS") + " -> " + Decibels(p.peakAfterDbfs, "dBFS") + "  loudness " +
         Decibels(p.loudnessBeforeLufs, "LUFS") + " -> " + Decibels(p.loudnessAfterLufs, "LUFS") + "  " +
         std::to_string(p.clippedSamples) + " clipped  " + std::to_string(outputBytes) + " bytes";
}

std::string BudgetLine(const tamberlo::prepare::Budget& budget) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << budget.sampleBytes << " of " << tamberlo::kMaxSampleData
      << " sample bytes (" << budget.SecondsUsed() << " of " << budget.SecondsThatFit() << " s at " << budget.rate
      << " Hz), " << budget.BytesLeft() << " bytes left";
  return out.str();
}

int Prepare(const std::vector<std::string>& inputTexts, const std::string& outputText, const PreparationFlags& flags,
            bool json) {
  std::vector<fs::path> inputs;
  for (const auto& text : inputTexts) inputs.push_back(PathArgument(text));
  const tamberlo::prepare::Options options = PreparationOptions(flags);
  nlohmann::json recordings = nlohmann::json::array();
  const auto report = tamberlo::prepare::PrepareToFolder(
      inputs, PathArgument(outputText), options,
      [&](const tamberlo::prepare::Budget& estimate) {
        if (!estimate.Fits()) Warn(estimate.Problem());
      },
      [&](const tamberlo::prepare::Outcome& outcome) {
        const std::uint64_t bytes = outcome.error.empty() ? tamberlo::kWavHeaderSize + outcome.sampleBytes : 0;
        if (json) {
          recordings.push_back(OutcomeJson(outcome, bytes));
        } else if (outcome.error.empty()) {
          std::cout << OutcomeLine(outcome, bytes) << "\n";
        }
        if (!outcome.error.empty()) std::cerr << kProgram << ": " << tamberlo::WithFullStop(outcome.error) << "\n";
      });
  if (json) {
    nlohmann::json out;
    out["recordings"] = recordings;
    out["sampleBytes"] = report.budget.sampleBytes;
    out["budgetBytes"] = tamberlo::kMaxSampleData;
    out["bytesLeft"] = report.budget.BytesLeft();
    out["rate"] = report.budget.rate;
    out["secondsUsed"] = report.budget.SecondsUsed();
    out["secondsThatFit"] = report.budget.SecondsThatFit();
    out["fits"] = report.budget.Fits();
    if (!report.budget.Fits()) out["highestFittingRate"] = report.budget.HighestFittingRate();
    out["failures"] = report.failures;
    std::cout << out.dump(2) << "\n";
  } else {
    std::cout << "Prepared " << report.recordings.size() - report.failures << " of " << report.recordings.size()
              << " recordings: " << BudgetLine(report.budget) << "\n";
  }
  return report.failures == 0 ? 0 : 1;
}

int Build(const std::string& listText, const std::string& outputText, const std::string& language,
          const std::optional<std::string>& headerText, std::optional<std::string> gainText, bool placeholders,
          const PreparationFlags& flags, bool quiet, bool json) {
  namespace prompts = tamberlo::prompts;
  prompts::BuildOptions options;
  options.language = language == "english" ? prompts::Language::kEnglish : prompts::Language::kChinese;
  options.preparation = PreparationOptions(flags);
  options.gain = GainArgument(gainText.value_or("1.0"));
  options.placeholders = placeholders;
  const fs::path list = PathArgument(listText);
  const prompts::BuildResult result = prompts::BuildBank(prompts::ReadPromptList(list, options.language), options);

  for (const auto& prompt : result.prompts) {
    if (prompt.placeholder) {
      Warn(prompt.prompt.name + " (" + std::to_string(prompt.prompt.number) + ") is a spoken placeholder for \"" +
           prompt.prompt.text + "\": its " + prompts::ColumnName(options.language) + " recording is missing");
    }
    if (prompt.clippedSamples > 0) {
      Warn(prompt.prompt.name + ": the gain clips " + std::to_string(prompt.clippedSamples) + " samples");
    }
  }
  WriteArchive(outputText, result.archive);
  bool headerWritten = false;
  if (headerText) {
    const fs::path header = PathArgument(*headerText);
    headerWritten = prompts::WriteIfChanged(header, prompts::FirmwareHeader(result, header, list.filename().string()));
  }
  std::ostream& report = outputText == kStandardOutput ? std::cerr : std::cout;
  if (json) {
    nlohmann::json out;
    out["prompts"] = nlohmann::json::array();
    for (const auto& prompt : result.prompts) {
      nlohmann::json entry = OutcomeJson(prompt.outcome, tamberlo::kWavHeaderSize + prompt.sampleBytes);
      entry["number"] = prompt.prompt.number;
      entry["name"] = prompt.prompt.name;
      entry["placeholder"] = prompt.placeholder;
      entry["sampleBytes"] = prompt.sampleBytes;
      entry["clippedByGain"] = prompt.clippedSamples;
      out["prompts"].push_back(entry);
    }
    out["sampleBytes"] = result.budget.sampleBytes;
    out["bytesLeft"] = result.budget.BytesLeft();
    out["secondsUsed"] = result.budget.SecondsUsed();
    out["secondsLeft"] = result.budget.SecondsThatFit() - result.budget.SecondsUsed();
    out["archiveBytes"] = result.archive.size();
    if (headerText) out["headerWritten"] = headerWritten;
    report << out.dump(2) << "\n";
  } else if (!quiet) {
    for (const auto& prompt : result.prompts) {
      report << std::setw(3) << prompt.prompt.number << "  " << prompt.prompt.name << "  "
             << (prompt.placeholder ? "placeholder  " : "") << OutcomeLine(prompt.outcome, prompt.sampleBytes + 44)
             << "\n";
    }
    report << "Built " << result.prompts.size() << " prompts: " << BudgetLine(result.budget) << ", archive "
           << result.archive.size() << " bytes";
    if (headerText) report << (headerWritten ? ", header written" : ", header unchanged");
    report << "\n";
  }
  return 0;
}
#endif

int Scan(const std::string& folder) {
  RecordingNames names;
  const tamberlo::ScanResult result = tamberlo::ScanRecordingFolder(PathArgument(folder), names);
  for (const auto& name : names) std::cout << NameText(name) << "\n";
  WarnAll(result.warnings);
  if (result.listingFailure) std::rethrow_exception(result.listingFailure);
  return 0;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << (100.0 * static_cast<double>(part) / static_cast<double>(whole)) << "%";
  return out.str();
}

int Pack(const std::string& folderText, const std::string& outputText, const std::string& language,
         std::optional<std::string> gainText, bool quiet, const PreparationFlags& flags) {
  const bool toStandardOutput = outputText == kStandardOutput;
  const bool prepared = flags.rate != 0;
  // The archive owns standard output then; the report goes with the warnings.
  std::ostream& report = toStandardOutput ? std::cerr : std::cout;
  tamberlo::VoiceBank bank;
  // Prepared recordings keep their level unless asked for more.
  bank.Gain = GainArgument(gainText.value_or(prepared ? "1.0" : "2.0"));
  const fs::path folder = PathArgument(folderText);
  tamberlo::RecordingReader reader;
#ifdef TAMBERLO_HAS_PREPARE
  std::optional<tamberlo::prepare::PreparedFolder> preparation;
  if (prepared) {
    preparation = tamberlo::prepare::PrepareFolderForPack(folder, PreparationOptions(flags));
    reader = preparation->reader;
    if (!quiet) {
      for (const auto& outcome : preparation->recordings) {
        report << "prepared  " << OutcomeLine(outcome, tamberlo::kWavHeaderSize + outcome.sampleBytes) << "\n";
      }
    }
  }
#endif
  std::uint64_t clippedTotal = 0;
  const auto observe = [&](const tamberlo::PackedRecording& packed) {
    if (!prepared) {
      for (const std::string& problem : packed.headerProblems) {
        std::cerr << kProgram << ": warning: " << NameText(packed.name) << ": " << problem << "\n";
      }
    } else if (packed.clippedSamples > 0) {
      Warn(NameText(packed.name) + ": the gain clips " + std::to_string(packed.clippedSamples) +
           " samples of the prepared recording");
    }
    clippedTotal += packed.clippedSamples;
    if (!quiet) {
      report << std::setw(3) << packed.number << "  " << NameText(packed.name) << "  " << packed.sampleBytes
             << " bytes, " << packed.clippedSamples << " clipped\n";
    }
  };
  const tamberlo::ScanResult scan = tamberlo::PackFolder(
      bank, folder, language == "english" ? tamberlo::kLanguageEnglish : tamberlo::kLanguageChinese, observe, reader);
  WarnAll(scan.warnings);
  if (scan.listingFailure) {
    try {
      std::rethrow_exception(scan.listingFailure);
    } catch (const tamberlo::Exception& e) {
      Warn("the listing file " + std::string(tamberlo::kListingFileName) +
           " was not written, the archive does not depend on it: " + e.MessageWithDetail());
    }
  }
  WriteArchive(outputText, bank.ArchiveBytes());

  if (!quiet) {
#ifdef TAMBERLO_HAS_PREPARE
    if (preparation) report << "Budget: " << BudgetLine(preparation->budget) << "\n";
#endif
    const auto used = static_cast<std::uint64_t>(bank.BankDataSize);
    report << "Packed " << bank.RecordingCount << " recordings: " << used << " of " << tamberlo::kMaxSampleData
           << " sample bytes used (" << Percent(used, tamberlo::kMaxSampleData) << "), archive "
           << bank.ArchiveBytes().size() << " bytes, " << clippedTotal << " samples clipped\n";
  }
  return 0;
}

std::string LanguageName(std::uint8_t code) {
  switch (code) {
    case tamberlo::kLanguageChinese:
      return "Chinese";
    case tamberlo::kLanguageEnglish:
      return "English";
    default:
      return "unknown";
  }
}

int Inspect(const std::string& fileText, bool json) {
  const fs::path file = PathArgument(fileText);
  const std::vector<std::uint8_t> bytes = tamberlo::ReadArchiveFile(file);
  const tamberlo::ArchiveSummary summary = tamberlo::InspectArchive(bytes, tamberlo::FullPathText(file));
  if (json) {
    nlohmann::json out;
    out["language"] = summary.language;
    out["entries"] = nlohmann::json::array();
    for (const auto& entry : summary.entries) {
      out["entries"].push_back({{"number", entry.number}, {"offset", entry.offset}, {"length", entry.length}});
    }
    out["dataSize"] = summary.dataSize;
    std::cout << out.dump(2) << "\n";
    return 0;
  }
  std::cout << "language " << static_cast<int>(summary.language) << " (" << LanguageName(summary.language) << ")\n";
  std::cout << "number  offset  length\n";
  for (const auto& entry : summary.entries) {
    std::cout << std::setw(6) << entry.number << "  " << std::setw(6) << entry.offset << "  " << std::setw(6)
              << entry.length << "\n";
  }
  std::cout << "data size " << summary.dataSize << "\n";
  return 0;
}

int Unpack(const std::string& fileText, const std::string& dirText, std::uint32_t rate, bool force) {
  try {
    const auto result = tamberlo::UnpackArchive(PathArgument(fileText), PathArgument(dirText), rate, force);
    std::cout << "Unpacked " << result.entries.size() << " recordings\n";
  } catch (const tamberlo::EWouldReplaceError& e) {
    throw tamberlo::EWouldReplaceError(e.Message() + " (--force replaces them)");
  }
  return 0;
}

// Exit 0 when the archives are identical, 1 when they differ, 2 on trouble, as cmp does.
int Diff(const std::string& beforeText, const std::string& afterText) {
  try {
    const fs::path before = PathArgument(beforeText);
    const fs::path after = PathArgument(afterText);
    const std::vector<std::uint8_t> a = tamberlo::ReadArchiveFile(before);
    const std::vector<std::uint8_t> b = tamberlo::ReadArchiveFile(after);
    const tamberlo::ArchiveDiff diff =
        tamberlo::DiffArchives(a, tamberlo::FullPathText(before), b, tamberlo::FullPathText(after));
    if (diff.languageBefore != diff.languageAfter) {
      std::cout << "language " << static_cast<int>(diff.languageBefore) << " (" << LanguageName(diff.languageBefore)
                << ") -> " << static_cast<int>(diff.languageAfter) << " (" << LanguageName(diff.languageAfter) << ")\n";
    }
    for (const auto& change : diff.changes) {
      switch (change.kind) {
        case tamberlo::EntryChange::Kind::kAdded:
          std::cout << "added    " << std::setw(3) << change.number << "  " << change.lengthAfter << " bytes\n";
          break;
        case tamberlo::EntryChange::Kind::kRemoved:
          std::cout << "removed  " << std::setw(3) << change.number << "  " << change.lengthBefore << " bytes\n";
          break;
        case tamberlo::EntryChange::Kind::kChanged:
          std::cout << "changed  " << std::setw(3) << change.number << "  " << change.lengthBefore << " -> "
                    << change.lengthAfter << " bytes\n";
          break;
      }
    }
    if (diff.Identical()) return 0;
    if (diff.changes.empty() && diff.languageBefore == diff.languageAfter) {
      std::cout << "the archives differ outside their entries' samples (header, index or unused bytes)\n";
    }
    return 1;
  } catch (const tamberlo::Exception& e) {
    std::cerr << kProgram << ": " << tamberlo::WithFullStop(e.MessageWithDetail()) << "\n";
    return 2;
  }
}

int Check(const std::string& folderText) {
  const tamberlo::FolderCheck check = tamberlo::CheckRecordingFolder(PathArgument(folderText));
  for (const auto& recording : check.recordings) {
    std::cout << NameText(recording.name);
    if (recording.notPlain.empty() && recording.refusals.empty()) {
      std::cout << ": ok\n";
      continue;
    }
    std::cout << ":\n";
    for (const auto& problem : recording.notPlain) std::cout << "  not plain: " << problem << "\n";
    for (const auto& refusal : recording.refusals) std::cout << "  the pack would refuse it: " << refusal << "\n";
  }
  WarnAll(check.warnings);
  const bool clean = check.Clean();
  std::cout << (clean ? "All " : "Not all ") << check.recordings.size() << " recordings are plain and packable\n";
  return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Build voice bank archives (.tb) from folders of numbered recordings, and look inside them.", kProgram);
  app.set_version_flag("--version", tamberlo::kVersionText);
  app.require_subcommand(1);

  std::string folder;
  std::string output;
  std::string language = "chinese";
  std::optional<std::string> gain;
  std::vector<std::string> inputs;
  PreparationFlags preparation;
  std::string file;
  std::string dir;
  std::uint32_t rate = 8000;
  bool quiet = false;
  bool json = false;
  bool force = false;

  auto* scan = app.add_subcommand("scan", "List a folder's recordings in order and write Record-wav.txt");
  scan->add_option("FOLDER", folder, "Recordings folder")->required();

  auto* pack = app.add_subcommand("pack", "Build an archive from a folder (writes Record-wav.txt too)");
  pack->add_option("FOLDER", folder, "Recordings folder")->required();
  pack->add_option("-o,--output", output, "Archive to write; - writes it to standard output")->required();
  pack->add_option("--language", language, "chinese (code 0, the default) or english (code 1)")
      ->transform(CLI::IsMember({"chinese", "english"}, CLI::ignore_case));
  pack->add_option("--gain", gain,
                   "Gain applied to every sample, with '.' as decimal separator (default 2.0; 1.0 with --rate)");
  pack->add_flag("-q,--quiet", quiet, "Print nothing but warnings and errors");
  const auto addPreparation = [&](CLI::App* sub, const char* rateHelp) {
#ifdef TAMBERLO_HAS_PREPARE
    sub->add_option("--rate", preparation.rate, rateHelp)->check(CLI::Range(1000u, 192000u));
    preparation.trimOption =
        sub->add_option("--trim", preparation.trim,
                        "Cut leading and trailing sound below DBFS (default -45 when given without a value), "
                        "keeping 10 ms around what is left; write --trim=-40 for a value")
            ->expected(0, 1);
    sub->add_option("--loudness", preparation.loudness,
                    "Bring each recording to this integrated loudness in LUFS (EBU R128), so prompts sound equally "
                    "loud; off unless given")
        ->check(CLI::Range(-70.0, 0.0));
    sub->add_option("--peak", preparation.peak,
                    "With --loudness, limit so that no sample passes this level in dBFS (default -1)")
        ->check(CLI::Range(-60.0, 0.0));
    sub->add_option("--fade", preparation.fade,
                    "Fade in and out over this many milliseconds, so each prompt starts and ends at the zero level "
                    "128 (default 5; 0 for none)")
        ->check(CLI::Range(0.0, 1000.0));
    sub->add_flag("--dither", preparation.dither,
                  "Add triangular dither before rounding to 8 bits; digital silence stays exactly 128");
#else
    static_cast<void>(rateHelp);
    sub->footer(
        "This Windows build has no recording preparation (prepare, pack --rate, build): build natively with "
        "libsndfile, libsoxr, libebur128, libcsv and espeak-ng (for example from vcpkg) to have it.");
#endif
  };
  addPreparation(pack,
                 "Prepare every recording on the way in: any format libsndfile reads becomes 8-bit mono at HZ "
                 "(1000-192000). Without it the pack takes the files byte for byte, as the window does");

  auto* prepareCommand = app.add_subcommand(
      "prepare", "Convert recordings of any format into the device's: plain 8-bit unsigned mono WAV at --rate");
  prepareCommand->add_option("INPUT", inputs, "Recordings, or folders whose entries are taken as the scan takes them")
      ->required();
  prepareCommand->add_option("-o,--output", output, "Folder for the prepared recordings (<stem>.wav each)")->required();
  prepareCommand->add_flag("--json", json, "Print the report as one JSON object");
  addPreparation(prepareCommand, "Samples per second of the output (default 8000; 1000-192000)");

  auto* inspect = app.add_subcommand("inspect", "Show an archive's language and index, and check it");
  inspect->add_option("FILE", file, "Archive")->required();
  inspect->add_flag("--json", json, "Print one JSON object");

  auto* unpack = app.add_subcommand("unpack", "Write each recording of an archive as DIR/N.wav");
  unpack->add_option("FILE", file, "Archive")->required();
  unpack->add_option("DIR", dir, "Folder for the recordings")->required();
  unpack->add_option("--rate", rate, "Samples per second in the WAV headers (default 8000)")
      ->check(CLI::Range(1u, 0xFFFFFFFFu));
  unpack->add_flag("--force", force, "Replace N.wav files already in DIR (otherwise nothing is written)");

  auto* check = app.add_subcommand("check", "Say whether every recording is a plain WAV the pack takes");
  check->add_option("FOLDER", folder, "Recordings folder")->required();

  std::optional<std::string> header;
  bool noPlaceholders = false;
  auto* build = app.add_subcommand(
      "build", "Build the bank of one language from a prompt list (CSV: number, name, chinese, chinese_text, ...)");
  build->add_option("LIST", file, "The prompt list; recordings are found from its folder")->required();
  build->add_option("-o,--output", output, "Archive to write; - writes it to standard output")->required();
  build->add_option("--language", language, "chinese or english: which columns give the recordings and texts")
      ->required()
      ->transform(CLI::IsMember({"chinese", "english"}, CLI::ignore_case));
  build->add_option("--header", header,
                    "Also write a C header with an enum NAME = number for every prompt (only when it changes)");
  build->add_option("--gain", gain, "Gain applied to every prepared sample (default 1.0: the prepared level)");
  build->add_flag("--no-placeholders", noPlaceholders,
                  "Make a missing recording an error instead of speaking its text as a placeholder");
  build->add_flag("-q,--quiet", quiet, "Print nothing but warnings and errors");
  build->add_flag("--json", json, "Print the report as one JSON object");
  addPreparation(build, "Samples per second in the bank (default 8000; 1000-192000)");

  std::string before;
  std::string after;
  auto* diff = app.add_subcommand(
      "diff", "Say which entries of B.tb were added, removed or changed against A.tb; exit 0 when identical, 1 if not");
  diff->add_option("A.tb", before, "The archive before")->required();
  diff->add_option("B.tb", after, "The archive after")->required();

#ifdef _WIN32
  // Output is UTF-8 with plain line feeds, as on other systems.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
  static_cast<void>(argv);
  const std::vector<std::string> arguments = Utf8Arguments();
  std::vector<const char*> pointers;
  for (const auto& argument : arguments) pointers.push_back(argument.c_str());
  argc = static_cast<int>(pointers.size());
  const char* const* argvUtf8 = pointers.data();
#else
  const char* const* argvUtf8 = argv;
#endif
  try {
    app.parse(argc, argvUtf8);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << kProgram << ": " << e.what() << "\n" << kUsage << "\n";
    return 2;
  }

  RemoveTemporaryFilesWhenInterrupted();
  try {
    if (*scan) return Scan(folder);
    if (*pack) return Pack(folder, output, language, gain, quiet, preparation);
    if (*prepareCommand) {
#ifdef TAMBERLO_HAS_PREPARE
      return Prepare(inputs, output, preparation, json);
#else
      throw tamberlo::Exception(
          "This build has no recording preparation: build it with libsndfile, libsoxr and libebur128");
#endif
    }
    if (*inspect) return Inspect(file, json);
    if (*unpack) return Unpack(file, dir, rate, force);
    if (*check) return Check(folder);
    if (*diff) return Diff(before, after);
    if (*build) {
#ifdef TAMBERLO_HAS_PREPARE
      return Build(file, output, language, header, gain, !noPlaceholders, preparation, quiet, json);
#else
      throw tamberlo::Exception(
          "This build has no prompt lists: build it with libsndfile, libsoxr, libebur128, libcsv and espeak-ng");
#endif
    }
  } catch (const tamberlo::Exception& e) {
    std::cerr << kProgram << ": " << tamberlo::WithFullStop(e.MessageWithDetail()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << tamberlo::WithFullStop(e.what()) << "\n";
    return 1;
  } catch (...) {
    std::cerr << kProgram << ": \n";
    return 1;
  }
  return 2;
}
