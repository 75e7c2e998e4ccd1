#pragma once

// What the process needs before any subcommand runs.

#include <atomic>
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

// From here on Ctrl-C (SIGINT on Linux, the console's Ctrl-C or Ctrl-Break
// on Windows) only sets the flag returned, for work that stops itself
// cleanly; EndAsInterrupted then ends the process as Ctrl-C would have.
const std::atomic<bool>& StopFlagOnInterrupt();
// Ends the process as an interrupted one: on Linux killed by SIGINT (a
// shell shows status 130), on Windows with STATUS_CONTROL_C_EXIT.
[[noreturn]] void EndAsInterrupted();

}  // namespace tamberlo::cli
