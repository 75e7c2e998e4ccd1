// tamberlo-cli: the voice bank builder for scripts, and a way to look inside
// archives. Every step is the same library call the window makes.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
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
    "       tamberlo-cli inspect FILE [--json]\n"
    "       tamberlo-cli unpack FILE DIR [--rate HZ] [--force]\n"
    "       tamberlo-cli check FOLDER\n"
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

void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
  std::cout.flush();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    throw tamberlo::EWriteError("writing the archive to standard output");
  }
}

int Pack(const std::string& folderText, const std::string& outputText, const std::string& language,
         const std::string& gainText, bool quiet) {
  const bool toStandardOutput = outputText == kStandardOutput;
  // The archive owns standard output then; the report goes with the warnings.
  std::ostream& report = toStandardOutput ? std::cerr : std::cout;
  tamberlo::VoiceBank bank;
  bank.Gain = GainArgument(gainText);
  std::uint64_t clippedTotal = 0;
  const auto observe = [&](const tamberlo::PackedRecording& packed) {
    for (const std::string& problem : packed.headerProblems) {
      std::cerr << kProgram << ": warning: " << NameText(packed.name) << ": " << problem << "\n";
    }
    clippedTotal += packed.clippedSamples;
    if (!quiet) {
      report << std::setw(3) << packed.number << "  " << NameText(packed.name) << "  " << packed.sampleBytes
             << " bytes, " << packed.clippedSamples << " clipped\n";
    }
  };
  const tamberlo::ScanResult scan =
      tamberlo::PackFolder(bank, PathArgument(folderText),
                           language == "english" ? tamberlo::kLanguageEnglish : tamberlo::kLanguageChinese, observe);
  WarnAll(scan.warnings);
  if (scan.listingFailure) {
    try {
      std::rethrow_exception(scan.listingFailure);
    } catch (const tamberlo::Exception& e) {
      Warn("the listing file " + std::string(tamberlo::kListingFileName) +
           " was not written, the archive does not depend on it: " + e.MessageWithDetail());
    }
  }
  if (toStandardOutput) {
    WriteToStandardOutput(bank.ArchiveBytes());
  } else {
    tamberlo::SaveBuffer(PathArgument(outputText), bank.ArchiveBytes());
  }

  if (!quiet) {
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
  std::string gain = "2.0";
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
  pack->add_option("--gain", gain, "Gain applied to every sample, with '.' as decimal separator (default 2.0)");
  pack->add_flag("-q,--quiet", quiet, "Print nothing but warnings and errors");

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
    if (*pack) return Pack(folder, output, language, gain, quiet);
    if (*inspect) return Inspect(file, json);
    if (*unpack) return Unpack(file, dir, rate, force);
    if (*check) return Check(folder);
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
