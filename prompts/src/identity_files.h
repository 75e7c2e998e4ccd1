#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tamberlo::prompts {

// A line naming file with its size and the time it was last written.
inline std::string FileLine(const std::string& file, std::uint64_t size, std::int64_t writtenNanoseconds) {
  return file + " " + std::to_string(size) + " " + std::to_string(writtenNanoseconds) + "\n";
}

// FileLine of file, or a line saying that it is not there.
inline std::string FileLine(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return file.generic_string() + " absent\n";
  const auto written = std::filesystem::last_write_time(file, ec).time_since_epoch();
  return FileLine(file.generic_string(), size, std::chrono::duration_cast<std::chrono::nanoseconds>(written).count());
}

// FileLine of every file in folder and below (links to files too, links
// to folders not followed), in name order, after a line naming the folder
// that says whether all of it could be read. Each system's own.
std::string FolderLines(const std::filesystem::path& folder);

}  // namespace tamberlo::prompts
