// tamberlo-cli: the voice bank builder for scripts, and a way to look inside
// archives. Every step is the same library call the window makes.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tamberlo/archive.h"
#include "tamberlo/errors.h"
#include "tamberlo/scan.h"
#include "tamberlo/text.h"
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
constexpr const char* kVersion = "V1.02.01";
constexpr const char* kUsage =
    "usage: tamberlo-cli scan FOLDER\n"
    "       tamberlo-cli pack FOLDER -o FILE [--language chinese|english] [--gain G] [--quiet]\n"
    "       tamberlo-cli inspect FILE [--json]\n"
    "       tamberlo-cli unpack FILE DIR [--rate HZ]\n"
    "       tamberlo-cli check FOLDER\n"
    "Run 'tamberlo-cli SUBCOMMAND --help' for more.";

void Warn(const std::string& message) {
  std::cerr << kProgram << ": warning: " << tamberlo::WithFullStop(message) << "\n";
}

// Names as the system holds them; text that is not UTF-8 goes out as it is.
void PrintName(std::ostream& out, const fs::path& name) {
#ifdef _WIN32
  out << tamberlo::DisplayText(name);
#else
  out << name.native();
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
#endif

int Scan(const std::string& folder) {
  RecordingNames names;
  const tamberlo::ScanResult result = tamberlo::ScanRecordingFolder(PathArgument(folder), names);
  for (const auto& name : names) {
    PrintName(std::cout, name);
    std::cout << "\n";
  }
  if (result.listingFailure) std::rethrow_exception(result.listingFailure);
  return 0;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << (100.0 * static_cast<double>(part) / static_cast<double>(whole)) << "%";
  return out.str();
}

int Pack(const std::string& folderText, const std::string& outputText, const std::string& language,
         const std::string& gainText, bool quiet) {
  const fs::path folder = PathArgument(folderText);
  tamberlo::VoiceBank bank;
  bank.FillImage();
  RecordingNames names;
  const tamberlo::ScanResult scan = tamberlo::ScanRecordingFolder(folder, names);
  bank.RecordingCount = scan.count;
  if (scan.listingFailure) {
    try {
      std::rethrow_exception(scan.listingFailure);
    } catch (const std::exception& e) {
      Warn(e.what());
    }
  }
  bank.SetLanguage(language == "english" ? tamberlo::kLanguageEnglish : tamberlo::kLanguageChinese);
  bank.Gain = tamberlo::GainFromText(gainText, ".");

  std::uint64_t clippedTotal = 0;
  bank.PackRecordings(folder, names, bank.RecordingCount, [&](const tamberlo::PackedRecording& packed) {
    const auto header =
        std::span<const std::uint8_t>(bank.RecordingFileBuffer)
            .first(std::min<std::size_t>(tamberlo::kWavHeaderSize, static_cast<std::size_t>(bank.RecordingFileSize)));
    for (const std::string& problem :
         tamberlo::PlainWavProblems(header, static_cast<std::uint64_t>(bank.RecordingFileSize))) {
      std::cerr << kProgram << ": warning: ";
      PrintName(std::cerr, packed.name);
      std::cerr << ": " << problem << "\n";
    }
    clippedTotal += packed.clippedSamples;
    if (!quiet) {
      std::cout << std::setw(3) << packed.number << "  ";
      PrintName(std::cout, packed.name);
      std::cout << "  " << packed.sampleBytes << " bytes, " << packed.clippedSamples << " clipped\n";
    }
  });
  tamberlo::SaveBuffer(PathArgument(outputText), bank.ArchiveBytes());

  if (!quiet) {
    const auto used = static_cast<std::uint64_t>(bank.BankDataSize);
    std::cout << "Packed " << bank.RecordingCount << " recordings: " << used << " of " << tamberlo::kMaxSampleData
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
  const std::vector<std::uint8_t> bytes = tamberlo::ReadWholeFile(file);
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

int Unpack(const std::string& fileText, const std::string& dirText, std::uint32_t rate) {
  const fs::path file = PathArgument(fileText);
  const fs::path dir = PathArgument(dirText);
  const std::vector<std::uint8_t> bytes = tamberlo::ReadWholeFile(file);
  const tamberlo::ArchiveSummary summary = tamberlo::InspectArchive(bytes, tamberlo::FullPathText(file));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw tamberlo::EFCreateError(tamberlo::FullPathText(dir), ec.message());
  for (const auto& entry : summary.entries) {
    const auto header = tamberlo::CanonicalWavHeader(entry.length, rate);
    std::vector<std::uint8_t> wav(header.size() + entry.length);
    std::copy(header.begin(), header.end(), wav.begin());
    std::copy_n(bytes.begin() + entry.offset, entry.length, wav.begin() + header.size());
    tamberlo::SaveBuffer(dir / (std::to_string(entry.number) + ".wav"), wav);
  }
  std::cout << "Unpacked " << summary.entries.size() << " recordings\n";
  return 0;
}

int Check(const std::string& folderText) {
  const fs::path folder = PathArgument(folderText);
  // The scan's search and order, without its listing file.
  const RecordingNames names = tamberlo::OrderByRecordingNumber(tamberlo::SearchRecordingFolder(folder));

  tamberlo::VoiceBank scratch;
  scratch.Gain = 1.0f;
  std::vector<std::uint8_t> file(tamberlo::kRecordingFileBufferSize);
  std::size_t packed = 0;
  bool clean = true;
  for (const auto& name : names) {
    const fs::path path = folder / name;
    std::vector<std::string> problems;
    try {
      tamberlo::IndexEntryNumber(name, path);
    } catch (const tamberlo::Exception& e) {
      problems.push_back("the pack would refuse it: " + e.Message());
    }
    try {
      const auto size = static_cast<std::size_t>(tamberlo::LoadWholeFile(path, file));
      const auto bytes = std::span<const std::uint8_t>(file).first(size);
      for (auto& problem : tamberlo::PlainWavProblems(bytes, size)) problems.push_back("not plain: " + problem);
      const auto samples = static_cast<std::size_t>(
          scratch.LoadRecordingSamplesFromBytes(bytes, tamberlo::FullPathText(path), scratch.SampleStaging));
      tamberlo::CheckDataAreaRoom(path, packed, samples);
      packed += samples;
    } catch (const tamberlo::Exception& e) {
      problems.push_back("the pack would refuse it: " + e.Message());
    }
    PrintName(std::cout, name);
    if (problems.empty()) {
      std::cout << ": ok\n";
      continue;
    }
    clean = false;
    std::cout << ":\n";
    for (const auto& problem : problems) std::cout << "  " << problem << "\n";
  }
  std::cout << (clean ? "All " : "Not all ") << names.size() << " recordings are plain and packable\n";
  return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Build voice bank archives (.tb) from folders of numbered recordings, and look inside them.", kProgram);
  app.set_version_flag("--version", kVersion);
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

  auto* scan = app.add_subcommand("scan", "List a folder's recordings in order and write Record-wav.txt");
  scan->add_option("FOLDER", folder, "Recordings folder")->required();

  auto* pack = app.add_subcommand("pack", "Build an archive from a folder (writes Record-wav.txt too)");
  pack->add_option("FOLDER", folder, "Recordings folder")->required();
  pack->add_option("-o,--output", output, "Archive to write")->required();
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

  try {
    if (*scan) return Scan(folder);
    if (*pack) return Pack(folder, output, language, gain, quiet);
    if (*inspect) return Inspect(file, json);
    if (*unpack) return Unpack(file, dir, rate);
    if (*check) return Check(folder);
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << tamberlo::WithFullStop(e.what()) << "\n";
    return 1;
  } catch (...) {
    std::cerr << kProgram << ": \n";
    return 1;
  }
  return 2;
}
