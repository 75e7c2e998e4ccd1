/*
 * Prints, for each recording that CheckRecordingFolder returns, either ok or the problems found in
 * it, then a closing total. The callback shares ownership of the folder path, since parsing fills
 * it in after AddCheckCommand has returned.
 */
#include "tamberlo/check.h"

#include <iostream>
#include <memory>

#include "commands.h"
#include "options.h"
#include "output.h"
#include "tamberlo/message_text.h"

namespace tamberlo::cli {

void AddCheckCommand(CLI::App& app) {
  auto folder = std::make_shared<std::filesystem::path>();
  auto* command = app.add_subcommand("check", "Say whether every recording is a plain WAV the pack takes");
  AddPath(*command, "FOLDER", *folder, "Recordings folder", "FOLDER")->required();
  command->callback([folder] {
    const FolderCheck check = CheckRecordingFolder(*folder);
    for (const auto& recording : check.recordings) {
      std::cout << EscapedNameBytes(recording.name);
      if (recording.notPlain.empty() && recording.refusals.empty()) {
        std::cout << ": ok\n";
        continue;
      }
      std::cout << ":\n";
      for (const auto& problem : recording.notPlain) std::cout << "  not plain: " << problem << "\n";
      for (const auto& refusal : recording.refusals) std::cout << "  the pack would refuse it: " << refusal << "\n";
    }
    PrintWarnings(check.warnings);
    const bool clean = check.Clean();
    std::cout << (clean ? "All " : "Not all ") << check.recordings.size() << " recordings are plain and packable\n";
    // Thrown last, so the whole report is out before the status becomes 1. The verdict is
    // check.Clean()'s, not a tally kept by the loop above.
    if (!clean) throw CLI::RuntimeError(1);
  });
}

}  // namespace tamberlo::cli
