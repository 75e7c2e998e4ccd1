#include <iostream>
#include <memory>

#include "commands.h"
#include "options.h"
#include "tamberlo/archive.h"

namespace tamberlo::cli {
namespace {

struct UnpackCommand {
  std::filesystem::path file;
  std::filesystem::path folder;
  UnpackOptions options;
};

void Run(const UnpackCommand& o) {
  try {
    const UnpackResult result = UnpackArchive(o.file, o.folder, o.options);
    std::cout << "Unpacked " << result.entries.size() << " recordings\n";
  } catch (const EWouldReplaceError& e) {
    throw EWouldReplaceError(e.Message() + " (--force replaces them)");
  }
}

}  // namespace

void AddUnpackCommand(CLI::App& app) {
  auto o = std::make_shared<UnpackCommand>();
  auto* command = app.add_subcommand("unpack", "Write each recording of an archive as DIR/N.wav");
  AddPath(*command, "FILE", o->file, "Archive", "FILE.tb")->required();
  AddPath(*command, "DIR", o->folder, "Folder for the recordings", "DIR")->required()->check(NamesSomething());
  AddNumber(*command, "--rate", o->options.rate, kUnpackRateRange, "Samples per second in the WAV headers", "HZ",
            std::to_string(kDefaultUnpackRate));
  command->add_flag("--force", o->options.replaceExisting,
                    "Replace N.wav files already in DIR (otherwise nothing is written)");
  command->callback([o] { Run(*o); });
}

}  // namespace tamberlo::cli
