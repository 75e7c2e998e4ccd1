#pragma once

// Each adds one subcommand to app, with flags bound to options of its own.
// When the subcommand is chosen, its callback makes its library call and
// prints the result. Failures leave it as exceptions; an exit status other
// than 0 that is no failure (check found problems, diff found changes)
// leaves it as CLI::RuntimeError.

#include <CLI/CLI.hpp>

namespace tamberlo::cli {

void AddScanCommand(CLI::App& app);
void AddPackCommand(CLI::App& app);
void AddInspectCommand(CLI::App& app);
void AddUnpackCommand(CLI::App& app);
void AddCheckCommand(CLI::App& app);
void AddPrepareCommand(CLI::App& app);
void AddBuildCommand(CLI::App& app);
void AddStatusCommand(CLI::App& app);
void AddDiffCommand(CLI::App& app);
void AddPlayCommand(CLI::App& app);
void AddReportCommand(CLI::App& app);

}  // namespace tamberlo::cli
