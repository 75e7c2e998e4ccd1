/*
 * Unpacks an archive into a folder of WAV files and prints how many recordings were written. The
 * flags live in a shared UnpackCommand that the callback keeps until the parse runs it. Errors
 * pass through Run to main.
 */
#include <iostream>
#include <memory>

#include "commands.h"
#include "options.h"
#include "output.h"
#include "range_options.h"
#include "tamberlo/archive.h"

namespace tamberlo::cli {
namespace {

struct UnpackCommand {
  std::filesystem::path file;
  std::filesystem::path folder;
  UnpackOptions options;
};

void Run(const UnpackCommand& flags) {
  try {
    const UnpackResult result = UnpackArchive(flags.file, flags.folder, flags.options);
    std::cout << "Unpacked " << result.entries.size() << " recordings\n";
  } catch (const EWouldReplaceError& e) {
    // Thrown again as the same type, so handlers for it still match; only the message grows, by
    // the flag that allows replacing.
    throw EWouldReplaceError(e.Message() + " (--force replaces them)");
  }
}

}  // namespace

void AddUnpackCommand(CLI::App& app) {
  auto flags = std::make_shared<UnpackCommand>();
  auto* command = app.add_subcommand("unpack", "Write each recording of an archive as DIR/N.wav");
  AddPath(*command, "FILE", flags->file, "Archive", ArchiveName())->required();
  AddPath(*command, "DIR", flags->folder, "Folder for the recordings", "DIR")->required()->check(NamesSomething());
  AddNumber(*command, "--rate", flags->options.rate, kUnpackRateRange, "Samples per second in the WAV headers", "HZ",
            std::to_string(kDefaultUnpackRate));
  command->add_flag("--force", flags->options.replaceExisting,
                    "Replace N.wav files already in DIR (otherwise nothing is written)");
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
