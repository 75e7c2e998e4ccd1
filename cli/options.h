#pragma once

// Flags bound straight into the libraries' typed options: each subcommand
// calls these with storage of its own, and every default, range and help
// text comes from the libraries' settings.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tamberlo/prepare.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {

// A path (a positional when name has no leading dash). typeName says what
// kind of path it is, for the usage line and completion (see usage.h).
CLI::Option* AddPath(CLI::App& command, const std::string& name, std::filesystem::path& into, const std::string& help,
                     const std::string& typeName);
CLI::Option* AddPaths(CLI::App& command, const std::string& name, std::vector<std::filesystem::path>& into,
                      const std::string& help, const std::string& typeName);

// Refuses an empty name for something to write. Every option (-o, --header)
// that names one has it.
CLI::Validator NamesSomething();

// --language WORD, one of the language table's words, into its code.
CLI::Option* AddLanguage(CLI::App& command, std::uint8_t& code, const std::string& help);

// --gain G, "." its decimal separator whatever the locale.
CLI::Option* AddGain(CLI::App& command, std::optional<float>& gain, const std::string& help);

// A number that must lie within range; NaN and the infinities are refused
// like any other value outside it. The help text ends with the default
// (when defaultText is not empty) and the range.
CLI::Option* AddNumber(CLI::App& command, const std::string& name, double& into, const Range& range,
                       const std::string& help, const std::string& typeName, const std::string& defaultText);
CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::uint32_t& into, const Range& range,
                       const std::string& help, const std::string& typeName, const std::string& defaultText);
CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::optional<double>& into, const Range& range,
                       const std::string& help, const std::string& typeName);
// --NAME alone sets into to bare; --NAME=VALUE sets it to VALUE. The value
// is never taken from the next argument, which stays a positional.
CLI::Option* AddNumberFlag(CLI::App& command, const std::string& name, std::optional<double>& into, double bare,
                           const Range& range, const std::string& help, const std::string& typeName);

// The preparation's options, bound into options. rate is --rate, whose
// meaning differs between subcommands (rateDefault empty: it has none);
// the rest are returned for pack, where they need --rate.
struct PreparationOptions {
  CLI::Option* rate = nullptr;
  std::vector<CLI::Option*> others;
};
PreparationOptions AddPreparationOptions(CLI::App& command, prepare::Options& options, const std::string& rateHelp,
                                         const std::string& rateDefault);

}  // namespace tamberlo::cli
