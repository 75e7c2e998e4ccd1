#pragma once

// Arguments refused before CLI11 parses them, where its own message would
// mislead.

#include <CLI/CLI.hpp>
#include <span>
#include <string>

namespace tamberlo::cli {

// A flag that takes its value only joined (--trim=-30) leaves the next
// argument alone; a number there was surely meant for it, and "--trim="
// names no value: both are refused with a hint (ValidationError) before
// anything runs. Reads which flags those are off the command tree.
void RefuseDetachedFlagValues(const CLI::App& app, std::span<const std::string> arguments);

// The first word that is not an option must be a subcommand; one that is
// not is refused naming it and the subcommands there are (CLI11 itself
// says only that a subcommand is required).
void RefuseUnknownSubcommand(const CLI::App& app, std::span<const std::string> arguments);

}  // namespace tamberlo::cli
