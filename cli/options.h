#pragma once

// Flags bound straight into the libraries' typed options: each subcommand
// calls these with storage of its own, and every default, range and help
// text comes from the libraries' settings.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/prepare.h"
#include "tamberlo/speech.h"
#include "tamberlo/settings.h"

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

// --language WORD, one of the language table's words, into its code;
// required, or defaulting to kDefaultLanguage.
CLI::Option* AddLanguage(CLI::App& command, std::uint8_t& code, const std::string& help, bool required);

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

// A flag that takes its value only joined (--trim=-30) leaves the next
// argument alone; a number there was surely meant for it, and "--trim="
// names no value: both are refused with a hint (ValidationError) before
// anything runs. Reads which flags those are off the command tree.
void RefuseDetachedFlagValues(const CLI::App& app, std::span<const std::string> arguments);

// The first word that is not an option must be a subcommand; one that is
// not is refused naming it and the subcommands there are (CLI11 itself
// says only that a subcommand is required).
void RefuseUnknownSubcommand(const CLI::App& app, std::span<const std::string> arguments);

// The preparation's options, bound into options. rate is --rate, whose
// meaning differs between subcommands (rateDefault empty: it has none);
// the rest are returned for pack, where they need --rate.
struct PreparationFlags {
  CLI::Option* rate = nullptr;
  std::vector<CLI::Option*> others;
};
PreparationFlags AddPreparationOptions(CLI::App& command, prepare::Options& options, const std::string& rateHelp,
                                       const std::string& rateDefault);

// --voice LANGUAGE=VOICE[,SPEED[,PITCH]], once per language, into voices
// (an empty VOICE, SPEED or PITCH keeps the default), and --list-voices,
// which prints the speech engine's voices for every language and ends. A
// subcommand that speaks placeholders takes both with this one call.
void AddVoiceOptions(CLI::App& command, std::map<std::uint8_t, prompts::Voice>& voices);

}  // namespace tamberlo::cli
