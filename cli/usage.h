#pragma once

// The usage text and the bash completion, both read off the command tree,
// so that neither can miss an option a subcommand has.

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace tamberlo::cli {

// "usage: tamberlo-cli SUBCOMMAND ARGS [OPTIONS]", one line per subcommand,
// or only the lines of one subcommand when only is given.
std::string UsageText(const CLI::App& app, const CLI::App* only = nullptr);

// A bash completion script for every subcommand and option. A value is
// completed by its type name: a folder for FOLDER, DIR and OUTDIR, files
// of an extension for a type name that ends in one (FILE.tb), any file for
// FILE or INPUT, and the words given in valueWords for those type names.
std::string BashCompletion(const CLI::App& app, const std::map<std::string, std::string>& valueWords);

}  // namespace tamberlo::cli
