/*
 * Turns the cache on and lets --no-cache turn it off during parsing; the callback refers to cache,
 * which must outlive it.
 */
#include "cache_options.h"

namespace tamberlo::cli {

void AddCacheOptions(CLI::App& command, prompts::CacheOptions& cache) {
  cache.use = true;
  command.add_flag_callback(
      "--no-cache", [&cache] { cache.use = false; },
      "Speak and prepare every prompt afresh, and keep nothing for the next run (otherwise kept in the user's cache "
      "folder: XDG_CACHE_HOME or ~/.cache, %LOCALAPPDATA% on Windows)");
}

}  // namespace tamberlo::cli
