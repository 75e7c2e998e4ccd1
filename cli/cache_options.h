#pragma once

// How a subcommand that speaks and prepares prompts keeps them for the
// next run.

#include <CLI/CLI.hpp>

#include "tamberlo/prompt_cache.h"

namespace tamberlo::cli {

// The user's cache, unless --no-cache.
void AddCacheOptions(CLI::App& command, prompts::CacheOptions& cache);

}  // namespace tamberlo::cli
