#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamberlo {

// Reads a whole file of at most limit bytes; a longer one is refused
// (ELimitError) before it is read.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit);

// A file's identity, the same for every name and link that leads to it:
// its device and inode (on Windows its volume and file index).
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  auto operator<=>(const FileKey&) const = default;
};
// The key of the file path names, links followed; nullopt when there is
// none. An empty path is the current folder.
std::optional<FileKey> KeyOf(const std::filesystem::path& path);

// A regular file open for reading at any position, opened as every file
// the builder reads is (a folder, a pipe or a device is refused).
class FileForReading {
 public:
  // Throws EFOpenError naming path, or EReadError when its size is unknown.
  explicit FileForReading(const std::filesystem::path& path);
  ~FileForReading();
  FileForReading(const FileForReading&) = delete;
  FileForReading& operator=(const FileForReading&) = delete;

  std::uint64_t Size() const { return size_; }
  // Reads into.size() bytes at offset, fewer only at the end of the file;
  // 0 on a read error. It throws nothing, since C libraries call it back.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) noexcept;

 private:
  struct Open;
  std::unique_ptr<Open> open_;
  std::uint64_t size_ = 0;
};

// The first count bytes of a file (fewer when it is shorter), and its size.
std::vector<std::uint8_t> ReadFileStart(const std::filesystem::path& path, std::size_t count, std::uint64_t& size);

// Whether a and b name one file, now or once written: the same key where
// both exist; otherwise the same name where their chains of links end
// (followed even to a target not yet there), compared as the file system
// there compares names (ignoring case on Windows and on a FAT card).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// name as the file system of folder compares it: itself, or folded to one
// case where names differing only in case are one file there.
std::filesystem::path NameAsCompared(const std::filesystem::path& folder, const std::filesystem::path& name);

// Refuses (EWouldReplaceError), before anything is written, paths in
// folder that already name something (a file, a link, a folder), listing
// their names up to kMostNamedInAMessage: what names the writer ("the
// unpack") that would replace them.
void RefuseReplacing(const std::filesystem::path& folder, std::span<const std::filesystem::path> paths,
                     const std::string& what);

struct MadeFolders {
  std::vector<std::filesystem::path> folders;  // outermost first
  // Takes them away again, as far as they are still empty.
  void RemoveIfEmpty() const noexcept;
};

// Makes folder and the folders above it that are missing, and says which
// it made; throws EFolderError when folder is not a folder afterwards.
MadeFolders MakeFolder(const std::filesystem::path& folder);

struct FileToSave {
  std::filesystem::path path;
  std::span<const std::uint8_t> bytes;
};

// Files written now and given their names together later: each is
// complete and on the disk before any takes its name, and a batch costs
// one flush of the file system rather than one a file. A file that is not
// committed leaves no trace. Add may be called from several threads.
class FileBatch {
  struct Staged;

 public:
  // A file of the batch written a piece at a time, as it is made, so that
  // it need not be held whole; added to the batch once it is complete.
  // Dropped without being added, it leaves no trace.
  class Writing {
   public:
    Writing(Writing&&) noexcept;
    Writing& operator=(Writing&&) noexcept;
    ~Writing();
    // Appends bytes; throws EWriteError naming the file.
    void Write(std::span<const std::uint8_t> bytes);

   private:
    friend class FileBatch;
    explicit Writing(std::unique_ptr<Staged> staged);
    std::unique_ptr<Staged> staged_;
  };

  FileBatch();
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // Writes bytes for path (see SaveBuffer for links and what is refused).
  void Add(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
  // The same for a file made of pieces one after another (a header and
  // its samples, say), without copying them into one.
  void Add(const std::filesystem::path& path, std::initializer_list<std::span<const std::uint8_t>> pieces);
  // Starts writing path, as Add does, for a file made as it is written.
  Writing Begin(const std::filesystem::path& path);
  // Adds a file once it is complete.
  void Add(Writing&& file);
  // Starts writing the files added since the last call to the device,
  // without waiting for them, so that the next Commit has less to wait
  // for. Not to be called while a Commit runs.
  void StartFlushing();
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

// Writes a file that is new: as SaveBuffer writes one, but a name that is
// taken, even by a file another program wrote meanwhile, is refused with
// EWouldReplaceError, and nothing is written.
void SaveNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Removes the hidden temporary files of saves under way. Safe to call from
// a signal handler: a front end calls it when it is interrupted, so that an
// interrupted save leaves nothing behind. (A kill no handler sees can leave
// one, which the next save into its folder removes.)
void RemovePendingTemporaryFiles() noexcept;

}  // namespace tamberlo
