/*
 * Prints an archive's language, entry index and data size, as aligned text or as one JSON object.
 * Run has the complete summary from InspectArchiveFile before it prints, so an exception from
 * there leaves no half-written output.
 */
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "options.h"
#include "output.h"
#include "tamberlo/archive.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {
namespace {

struct InspectCommand {
  std::filesystem::path file;
  bool json = false;
};

void Run(const InspectCommand& flags) {
  const ArchiveSummary summary = InspectArchiveFile(flags.file);
  if (flags.json) {
    nlohmann::json out;
    out["language"] = summary.language;
    // Made an array before the loop, so an archive without entries gives [] and the key is still
    // there.
    out["entries"] = nlohmann::json::array();
    for (const auto& entry : summary.entries) {
      out["entries"].push_back({{"number", entry.number}, {"offset", entry.offset}, {"length", entry.length}});
    }
    out["dataSize"] = summary.dataSize;
    std::cout << out.dump(2) << "\n";
    return;
  }
  const Language* language = FindLanguage(summary.language);
  // The cast makes sure a number is printed: a byte-sized code streams as a character, so 65 would
  // show as A.
  std::cout << "language " << static_cast<int>(summary.language) << " (" << (language ? language->name : "unknown")
            << ")\n";
  std::cout << "number  offset  length\n";
  for (const auto& entry : summary.entries) {
    std::cout << std::setw(6) << entry.number << "  " << std::setw(6) << entry.offset << "  " << std::setw(6)
              << entry.length << "\n";
  }
  std::cout << "data size " << summary.dataSize << "\n";
}

}  // namespace

void AddInspectCommand(CLI::App& app) {
  auto flags = std::make_shared<InspectCommand>();
  auto* command = app.add_subcommand("inspect", "Show an archive's language and index, and check it");
  AddPath(*command, "FILE", flags->file, "Archive", ArchiveName())->required();
  command->add_flag("--json", flags->json, "Print one JSON object");
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
