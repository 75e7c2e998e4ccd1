#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tamberlo::prompts {

// A line naming file with its size and the time it was last written, or
// that it is not there.
inline std::string FileLine(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return file.generic_string() + " absent\n";
  const auto written = std::filesystem::last_write_time(file, ec).time_since_epoch();
  return file.generic_string() + " " + std::to_string(size) + " " +
         std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(written).count()) + "\n";
}

// FileLine of every file in folder and below, in name order.
inline std::string FolderLines(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindEc;
    if (it->is_regular_file(kindEc)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::string lines = folder.generic_string() + (ec ? " unreadable\n" : "\n");
  for (const std::filesystem::path& file : files) lines += FileLine(file);
  return lines;
}

}  // namespace tamberlo::prompts
