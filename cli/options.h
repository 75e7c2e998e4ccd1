#pragma once

// Flags bound straight into the libraries' typed options: each subcommand
// calls these with storage of its own, and every default, range and help
// text comes from the libraries' settings. Numbers, the preparation's and
// the voices' options have headers of their own beside this one.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamberlo::cli {

// A path (a positional when name has no leading dash). typeName says what
// kind of path it is, for the usage line and completion (see usage.h).
CLI::Option* AddPath(CLI::App& command, const std::string& name, std::filesystem::path& into, const std::string& help,
                     const std::string& typeName);
CLI::Option* AddPaths(CLI::App& command, const std::string& name, std::vector<std::filesystem::path>& into,
                      const std::string& help, const std::string& typeName);

// Refuses an empty name: it names no file, not even the current folder
// (write "." for that). Every path has it.
CLI::Validator NamesSomething();

// Refuses a file that is not there, or a folder, as wrong usage; a file
// that cannot be looked at for another reason (a name too long, a folder
// without permission) passes, so that opening it fails with the system's
// reason as every other subcommand's does.
CLI::Validator ExistingFileOrItsReason();

// --language WORD, one of the language table's words, into its code;
// required, or defaulting to kDefaultLanguage.
CLI::Option* AddLanguage(CLI::App& command, std::uint8_t& code, const std::string& help, bool required);

// --gain G, "." its decimal separator whatever the locale.
CLI::Option* AddGain(CLI::App& command, std::optional<float>& gain, const std::string& help);

}  // namespace tamberlo::cli
