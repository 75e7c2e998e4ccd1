/*
 * Prints a folder's recordings on standard output, one escaped name a line, and sends warnings and
 * a failed listing file to standard error, the failure ending the run with status 1.
 */
#include "tamberlo/scan.h"

#include <iostream>
#include <memory>

#include "commands.h"
#include "options.h"
#include "output.h"

namespace tamberlo::cli {

void AddScanCommand(CLI::App& app) {
  // Shared with the callback, which runs during the parse, after this function has returned.
  auto folder = std::make_shared<std::filesystem::path>();
  auto* command =
      app.add_subcommand("scan", std::string("List a folder's recordings in order and write ") + kListingFileName);
  AddPath(*command, "FOLDER", *folder, "Recordings folder", "FOLDER")->required();
  command->callback([folder] {
    RecordingNames names;
    const ScanResult result = ScanRecordingFolder(*folder, names);
    for (const auto& name : names) std::cout << EscapedNameBytes(name) << "\n";
    PrintWarnings(result.warnings);
    // The listing is what scan is for: without it the scan failed.
    if (!result.listingFailure.empty()) {
      PrintError(result.listingFailure);
      throw CLI::RuntimeError(1);
    }
  });
}

}  // namespace tamberlo::cli
