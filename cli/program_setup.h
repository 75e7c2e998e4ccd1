#pragma once

// What the process needs before any subcommand runs.

#include <string>
#include <vector>

namespace tamberlo::cli {

// The command line as UTF-8 (on Windows from the wide command line, which
// loses nothing, with drive-relative paths made full; elsewhere argv as it
// is), and standard output and error set to UTF-8 with plain line feeds.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Whether standard output is a terminal rather than a file or a pipe.
bool StandardOutputIsTerminal();

// Ctrl-C, a kill or a closed pipe removes the temporary files of saves
// under way before the process ends.
void RemoveTemporaryFilesWhenInterrupted();

}  // namespace tamberlo::cli
