#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tamberlo {

// Reads a whole file of at most limit bytes; a longer one is refused
// (ELimitError) before it is read.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit);

// Makes folder and the folders above it that are missing. True when it
// made folder; throws EFolderError when folder is not a folder afterwards.
bool MakeFolder(const std::filesystem::path& folder);

struct FileToSave {
  std::filesystem::path path;
  std::span<const std::uint8_t> bytes;
};

// Files written now and given their names together later: each is
// complete and on the disk before any takes its name, and a batch costs
// one flush of the file system rather than one a file. A file that is not
// committed leaves no trace. Add may be called from several threads.
class FileBatch {
 public:
  FileBatch();
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // Writes bytes for path (see SaveBuffer for links and what is refused).
  void Add(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
  // Flushes the files added so far and gives each its name.
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes every file or none. Each path is written as SaveBuffer writes one
// (through symbolic links to the file they name, keeping its permissions;
// a path that names anything but a regular file is refused), and no file
// takes its name before all of them are complete.
void SaveFiles(std::span<const FileToSave> files);

#ifdef _WIN32
// Windows' own text for an error code, without its final full stop.
namespace platform {
std::string SystemErrorText(unsigned long code);
}
#endif

// Removes the hidden temporary files of saves under way. Safe to call from
// a signal handler: a front end calls it when it is interrupted, so that an
// interrupted save leaves nothing behind.
void RemovePendingTemporaryFiles() noexcept;

}  // namespace tamberlo
