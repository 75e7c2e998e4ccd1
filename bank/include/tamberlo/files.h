#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tamberlo {

// Reads a whole file of at most limit bytes; a longer one is refused
// (ELimitError) before it is read.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit);

struct FileToSave {
  std::filesystem::path path;
  std::span<const std::uint8_t> bytes;
};

// Writes every file or none. Each path is written as SaveBuffer writes one
// (through symbolic links to the file they name, keeping its permissions;
// a path that names anything but a regular file is refused), and no file
// takes its name before all of them are complete.
void SaveFiles(std::span<const FileToSave> files);

// Removes the hidden temporary files of saves under way. Safe to call from
// a signal handler: a front end calls it when it is interrupted, so that an
// interrupted save leaves nothing behind.
void RemovePendingTemporaryFiles() noexcept;

}  // namespace tamberlo
