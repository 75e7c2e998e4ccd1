#pragma once

// Runs the real tamberlo-cli as a process and collects what it printed and
// how it exited.

#include <filesystem>
#include <string>
#include <vector>

namespace tamberlo {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The program under test: TAMBERLO_CLI from the environment, or the build's.
std::string CliPath();

// Runs tamberlo-cli with args; its standard output and error pass through
// files in work.
Outcome RunCli(const std::vector<std::string>& args, const std::filesystem::path& work);

}  // namespace tamberlo
