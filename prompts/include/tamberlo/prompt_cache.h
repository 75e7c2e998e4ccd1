#pragma once

// Whether a build or status keeps what it spoke and prepared for the next
// run, outside the list's folder, and where.

#include <filesystem>

namespace tamberlo::prompts {

struct CacheOptions {
  bool use = false;              // the command line uses it unless --no-cache
  std::filesystem::path folder;  // empty: the user's cache folder (XDG_CACHE_HOME, ~/.cache, %LOCALAPPDATA%)
};

}  // namespace tamberlo::prompts
