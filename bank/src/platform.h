#pragma once

// The few file-system services the builder needs, over the system's own
// calls so that every failure carries the system's own text for it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "tamberlo/files.h"

namespace tamberlo::platform {

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
inline const NativeFile kNoFile = nullptr;
#else
using NativeFile = int;  // a file descriptor
inline constexpr NativeFile kNoFile = -1;
#endif

class File {
 public:
  enum class Mode {
    kRead,     // an existing regular file, shared for reading only
    kListing,  // a regular file created or emptied, never through a link, never waiting on a pipe
  };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // On failure returns false and sets errorText to the system's text.
  bool Open(const std::filesystem::path& path, Mode mode, std::string& errorText);
  bool IsOpen() const;
  // The file's size when it was opened.
  bool Size(std::uint64_t& size);
  // Reads until count bytes or the end of the file; returns the bytes read,
  // or -1 on a read error (errorText then says why).
  std::ptrdiff_t ReadFully(void* buffer, std::size_t count, std::string& errorText);
  // As ReadFully, at offset; the file's position afterwards is not kept.
  std::ptrdiff_t ReadFullyAt(std::uint64_t offset, void* buffer, std::size_t count, std::string& errorText);
  bool WriteAll(const void* data, std::size_t count, std::string& errorText);
  bool Close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  std::uint64_t sizeAtOpen_ = 0;  // from the check made at the open
#endif
};

// Calls onEntry with the name of each entry of folder but "." and "..", in
// the order the system returns them. False, with errorText, when the folder
// cannot be opened (openFailed) or a later step of the search fails.
bool ListFolder(const std::filesystem::path& folder, const std::function<void(std::filesystem::path)>& onEntry,
                bool& openFailed, std::string& errorText);

// Where a write to path lands: path itself, or the file its chain of
// symbolic links ends at.
struct SaveTarget {
  std::filesystem::path path;
  bool exists = false;
  bool regular = false;
};
bool ResolveSaveTarget(const std::filesystem::path& path, SaveTarget& target, std::string& errorText);

// A file that appears under its name only when it is complete: its bytes go
// to a file without a name (where the system has them) or a hidden one
// beside it, which is flushed and then given the target's name in one step.
// Dropped without a trace when not committed.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  // Starts the file in target's folder, first removing the folder's
  // leftovers (see RemoveLeftoverTemporaryFiles) unless removeLeftovers is
  // false: a batch of files into one folder sweeps it once. An existing
  // target's permissions (and, where allowed, owner) carry over.
  bool Create(const SaveTarget& target, std::string& errorText, bool removeLeftovers = true);
  bool WriteAll(const void* data, std::size_t count, std::string& errorText);
  // Flushes the bytes to the device.
  bool Flush(std::string& errorText);
  // Starts writing the bytes to the device without waiting for them, where
  // the system can: a flush afterwards has less left to wait for.
  void StartFlush() noexcept;
  // Flushes many at once: where the system can, one flush of each file
  // system they are on rather than one a file.
  static bool FlushAll(std::span<PendingFile* const> files, std::string& errorText);
  // Gives the file the target's name, replacing what is there; or, unless
  // replace, failing with alreadyThere set when the name is taken.
  bool Commit(std::string& errorText, bool replace = true, bool* alreadyThere = nullptr);
  void Discard() noexcept;

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty while the file has no name
  int pendingSlot_ = -1;
  NativeFile file_ = kNoFile;
};

// Fresh random names tried before a folder is taken to be unusable: a
// clash of 64 random bits sixteen times over does not happen by chance.
inline constexpr int kTemporaryNameAttempts = 16;

// Hidden temporary names are registered while they exist, so that an
// interrupted process can remove them (see RemovePendingTemporaryFiles).
int RegisterTemporaryName(const std::filesystem::path& path) noexcept;
void UnregisterTemporaryName(int slot) noexcept;
// The hidden name of a temporary file in folder, different each call:
// ".tamberlo-PID-RANDOM.part", PID this process's id.
std::filesystem::path TemporaryName(const std::filesystem::path& folder);
// The process id in a name TemporaryName gave; nullopt for any other name.
std::optional<unsigned long> TemporaryNameProcess(const std::filesystem::path& name);

// A kill that no handler sees (SIGKILL, a power cut, Windows' End task)
// between a hidden file's naming and its renaming leaves it behind. Every
// save into a folder (PendingFile::Create, once a batch) first removes such leftovers:
// the hidden temporary files of processes that no longer run and that no
// process holds (see TemporaryHold). A file whose process id is alive
// stays, even when that id was given anew to another process, and so does
// one a live process holds from elsewhere (another PID namespace, another
// computer on a network share): the file system's locks tell.
void RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder) noexcept;

// Holds one of this process's hidden temporary files (an original kept
// aside) so that no sweep in another process takes it for a leftover:
// open, and locked where the system locks files, until released. A
// PendingFile holds its own file the same way.
class TemporaryHold {
 public:
  TemporaryHold() = default;
  TemporaryHold(const TemporaryHold&) = delete;
  TemporaryHold& operator=(const TemporaryHold&) = delete;
  ~TemporaryHold() { Release(); }
  void Hold(const std::filesystem::path& path) noexcept;
  void Release() noexcept;

 private:
  NativeFile file_ = kNoFile;
};

std::optional<FileKey> KeyOf(const std::filesystem::path& path);
// Makes to a copy of from that stays as it is when from is replaced: a
// second link where the file system has them (on Windows a copy, since a
// link to a file another program holds could not be deleted again).
void KeepCopy(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
// Whether the file system that holds folder (or would, were it made) tells
// names apart that differ only in case: Windows' never does, nor does a FAT
// card's.
bool FolderIgnoresCase(const std::filesystem::path& folder);
// name in one case, as a folder that ignores case compares it.
std::filesystem::path CaseFolded(const std::filesystem::path& name);
void RemoveFileQuietly(const std::filesystem::path& path) noexcept;

// size bytes of zeros straight from the system, which take memory only as
// they are touched; the first filledWhole bytes in its large pages where it
// has them, since they are filled whole (a fault per 2 MiB rather than per
// 4 KiB: a sixth of a pack's time). Null when there is no memory.
std::uint8_t* ZeroedPages(std::size_t size, std::size_t filledWhole) noexcept;
void FreeZeroedPages(std::uint8_t* pages, std::size_t size) noexcept;

}  // namespace tamberlo::platform
