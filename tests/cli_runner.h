#pragma once

// Runs the real tamberlo-cli as a process and collects what it printed and
// how it exited.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamberlo {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::uint64_t peakBytes = 0;  // the most memory it or a process it waited for held; 0 where not measured
};

// Changes to the environment the program starts in: a name and its value,
// or nullopt to take the name away.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The program under test: TAMBERLO_CLI from the environment, or the build's.
std::string CliPath();

// What names the user's cache folder to the program: one of the test
// program's own unless the environment changes name it.
#ifdef _WIN32
inline constexpr const char* kCacheVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kCacheVariable = "XDG_CACHE_HOME";
#endif

// Runs tamberlo-cli with args; its standard output and error pass through
// files in work.
Outcome RunCli(const std::vector<std::string>& args, const std::filesystem::path& work,
               const EnvironmentChanges& environment = {});

}  // namespace tamberlo
