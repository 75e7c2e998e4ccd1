#pragma once

// Ctrl-C for work that stops itself: a flag instead of the end of the
// process. (Apart from process.h, which the system's pthread.h would find
// in its place on Windows, and which must not bring in <atomic>.)

#include <atomic>

namespace tamberlo::cli {

// From here on Ctrl-C (SIGINT on Linux, the console's Ctrl-C or Ctrl-Break
// on Windows) only sets the flag returned, for work that stops itself
// cleanly; EndAsInterrupted then ends the process as Ctrl-C would have.
const std::atomic<bool>& StopFlagOnInterrupt();
// Ends the process as an interrupted one: on Linux killed by SIGINT (a
// shell shows status 130), on Windows with STATUS_CONTROL_C_EXIT.
[[noreturn]] void EndAsInterrupted();

}  // namespace tamberlo::cli
