#pragma once

// The preparation's options, shared by every subcommand that prepares.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tamberlo/prepare.h"

namespace tamberlo::cli {

// The preparation's options, bound into options. rate is --rate, whose
// meaning differs between subcommands (rateDefault empty: it has none);
// the rest are returned for pack, where they need --rate.
struct PreparationFlags {
  CLI::Option* rate = nullptr;
  std::vector<CLI::Option*> others;
};
PreparationFlags AddPreparationOptions(CLI::App& command, prepare::Options& options, const std::string& rateHelp,
                                       const std::string& rateDefault);

}  // namespace tamberlo::cli
