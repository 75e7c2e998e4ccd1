#pragma once

// The usage text and the bash completion, both read off the command tree,
// so that neither can miss an option a subcommand has.

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace tamberlo::cli {

// --help as CLI11 writes it, but a positional whose type is its own name
// ("FOLDER") is not named twice ("FOLDER FOLDER REQUIRED").
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override;
};

// "usage: tamberlo-cli SUBCOMMAND ARGS [OPTIONS]", one line per subcommand,
// or only the lines of one subcommand when only is given.
std::string UsageText(const CLI::App& app, const CLI::App* only = nullptr);

// What the program's exit status says, for --help and the manual page.
inline constexpr const char* kExitStatusText =
    "Exit status: 0 done, 1 failed (nothing written), 2 wrong usage; status and diff also exit 1 when something is "
    "left to do or the banks differ, and play stopped by Ctrl-C ends as interrupted.\n";

// A bash completion script for every subcommand and option. A value is
// completed by its type name: a folder for FOLDER, DIR and OUTDIR, files
// of an extension for a type name that ends in one (FILE.tb), any file for
// FILE or INPUT, and the words given in valueWords for those type names.
std::string BashCompletion(const CLI::App& app, const std::map<std::string, std::string>& valueWords);

}  // namespace tamberlo::cli
