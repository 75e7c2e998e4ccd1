#pragma once

// What a firmware's build asks for beside the archive (build and pack).

#include <CLI/CLI.hpp>

#include "tamberlo/firmware_files.h"

namespace tamberlo::cli {

// --depfile FILE, --c-array FILE.c and --max-bytes N, into outputs.
void AddFirmwareOptions(CLI::App& command, prompts::FirmwareOutputs& outputs);

}  // namespace tamberlo::cli
