/*
 * Compares two archives and prints a change of language, then one line per added, removed or
 * changed entry. AddDiffCommand binds both paths to a DiffCommand that its callback shares, and
 * Run turns the ArchiveDiff into text. Run returns normally for identical archives; otherwise it
 * throws CLI::RuntimeError, with 1 for a difference and 2 when the comparison itself failed with
 * an Exception.
 */
#include <iomanip>
#include <iostream>
#include <memory>

#include "commands.h"
#include "options.h"
#include "output.h"
#include "tamberlo/archive.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {
namespace {

// Exit statuses as cmp has them.
constexpr int kDiffer = 1;
constexpr int kTrouble = 2;

struct DiffCommand {
  std::filesystem::path before;
  std::filesystem::path after;
};

std::string LanguageText(std::uint8_t code) {
  const Language* language = FindLanguage(code);
  return std::to_string(code) + " (" + (language ? language->name : "unknown") + ")";
}

void Run(const DiffCommand& flags) {
  ArchiveDiff diff;
  try {
    diff = DiffArchiveFiles(flags.before, flags.after);
  } catch (const Exception& e) {
    // The CLI::RuntimeError below carries the status but not this message, so it is printed here.
    // The status must not be 1, which a script would read as a difference.
    PrintError(e.MessageWithDetail());
    throw CLI::RuntimeError(kTrouble);
  }
  if (diff.languageBefore != diff.languageAfter) {
    std::cout << "language " << LanguageText(diff.languageBefore) << " -> " << LanguageText(diff.languageAfter) << "\n";
  }
  for (const auto& change : diff.changes) {
    switch (change.kind) {
      case EntryChange::Kind::kAdded:
        // std::setw holds for one value only, so each case sets it again: entry 7 takes three
        // columns and lines up with entry 120.
        std::cout << "added    " << std::setw(3) << change.number << "  " << change.lengthAfter << " bytes\n";
        break;
      case EntryChange::Kind::kRemoved:
        std::cout << "removed  " << std::setw(3) << change.number << "  " << change.lengthBefore << " bytes\n";
        break;
      case EntryChange::Kind::kChanged:
        std::cout << "changed  " << std::setw(3) << change.number << "  " << change.lengthBefore << " -> "
                  << change.lengthAfter << " bytes\n";
        break;
    }
  }
  if (diff.Identical()) return;
  // Without this line such a pair would end with status 1 and nothing printed to say why.
  if (diff.changes.empty() && diff.languageBefore == diff.languageAfter) {
    std::cout << "the archives differ outside their entries' samples (header, index or unused bytes)\n";
  }
  throw CLI::RuntimeError(kDiffer);
}

}  // namespace

void AddDiffCommand(CLI::App& app) {
  auto flags = std::make_shared<DiffCommand>();
  auto* command = app.add_subcommand(
      "diff", "Say which entries of B.tb were added, removed or changed against A.tb; exit 0 when identical, 1 if not");
  AddPath(*command, ArchiveName("A"), flags->before, "The archive before", ArchiveName())->required();
  AddPath(*command, ArchiveName("B"), flags->after, "The archive after", ArchiveName())->required();
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
