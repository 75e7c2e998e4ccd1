#pragma once

// Numeric options checked against a setting's range as the library reads
// numbers: always decimal, never CLI11's own conversion.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "tamberlo/settings.h"

namespace tamberlo::cli {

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

}  // namespace tamberlo::cli
