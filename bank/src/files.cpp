#include "tamberlo/files.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "file_access.h"
#include "platform.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo {
platform::File OpenForReading(const std::filesystem::path& path, std::uint64_t& size) {
  platform::File file;
  std::string error;
  if (!file.Open(path, platform::File::Mode::kRead, error)) throw EFOpenError(EscapedAbsolutePath(path), error);
  if (!file.Size(size)) throw EReadError("reading " + Quoted(EscapedAbsolutePath(path)) + ": its size is unknown");
  return file;
}

void ReadExactly(platform::File& file, const std::filesystem::path& path, std::uint8_t* into, std::uint64_t size) {
  std::string error;
  const std::ptrdiff_t read = file.ReadFully(into, static_cast<std::size_t>(size), error);
  if (read < 0) throw EReadError("reading " + Quoted(EscapedAbsolutePath(path)) + ": " + error);
  if (static_cast<std::uint64_t>(read) != size) {
    throw EReadError("reading " + Quoted(EscapedAbsolutePath(path)) + ": the file ended after " +
                     GroupedNumber(static_cast<std::uint64_t>(read)) + " of its " + GroupedNumber(size) + " bytes");
  }
}

std::vector<std::uint8_t> ReadWholeFileWithin(const std::filesystem::path& path, std::size_t limit,
                                              const std::function<void(std::uint64_t size)>& refuseTooLong) {
  std::uint64_t size = 0;
  platform::File file = OpenForReading(path, size);
  // refuseTooLong has to throw. If it returned, the file would be read in full despite the limit.
  if (size > limit) refuseTooLong(size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  ReadExactly(file, path, bytes.data(), size);
  return bytes;
}

struct FileForReading::Open {
  platform::File file;
};

FileForReading::FileForReading(const std::filesystem::path& path) {
  std::uint64_t size = 0;
  open_ = std::make_unique<Open>(Open{OpenForReading(path, size)});
  size_ = size;
}

// Defined here, where Open is complete, because the unique_ptr needs the full type to delete it.
FileForReading::~FileForReading() = default;

// Has the shape of the ReadAt callback that ReadWavLayout takes. A failed read returns 0, just as
// a read past the end does, so the caller cannot tell the two apart.
std::size_t FileForReading::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) noexcept {
  try {
    std::string ignored;  // the reader takes a short read as the file's end, or as damage
    const std::ptrdiff_t read = open_->file.ReadFullyAt(offset, into.data(), into.size(), ignored);
    return read < 0 ? 0 : static_cast<std::size_t>(read);
  } catch (...) {
    return 0;
  }
}

// size receives the length of the whole file, not of the part returned: with a count of 4096, a
// file of 1000 bytes gives 1000 bytes and one of 10000 gives 4096, with size 10000.
std::vector<std::uint8_t> ReadFileStart(const std::filesystem::path& path, std::size_t count, std::uint64_t& size) {
  platform::File file = OpenForReading(path, size);
  // The minimum is taken in 64 bits, so the narrowing to size_t happens only after count has
  // bounded the value.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size)));
  ReadExactly(file, path, bytes.data(), bytes.size());
  return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit) {
  return ReadWholeFileWithin(path, limit, [&](std::uint64_t size) {
    throw ELimitError("File " + Quoted(EscapedAbsolutePath(path)) + " is " + GroupedNumber(size) +
                      " bytes long; at most " + GroupedNumber(limit) + " bytes are read");
  });
}

std::optional<FileKey> KeyOf(const std::filesystem::path& path) { return platform::KeyOf(path); }

// For comparing only, not for opening: where the folder ignores case, "Kick.WAV" and "kick.wav"
// both come out in the same folded form.
std::filesystem::path NameAsCompared(const std::filesystem::path& folder, const std::filesystem::path& name) {
  return platform::FolderIgnoresCase(folder) ? platform::CaseFolded(name) : name;
}

namespace {

// Where a name leads once its links are followed, even to a target that
// does not exist yet: its folder absolute with that folder's own links
// followed, and the last name there.
std::filesystem::path FinalName(const std::filesystem::path& path) {
  platform::SaveTarget target;
  std::string ignored;
  const std::filesystem::path start = path.empty() ? "." : path;
  // A name that cannot be resolved is used as given, so the comparison still has something to work
  // with.
  const std::filesystem::path end = platform::ResolveSaveTarget(start, target, ignored) ? target.path : start;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(end, ec).lexically_normal();
  // weakly_canonical accepts a path whose last parts do not exist, which canonical would refuse.
  // Only the folder goes through it, as the last name's own links were followed above.
  std::filesystem::path folder = std::filesystem::weakly_canonical(absolute.parent_path(), ec);
  if (ec) folder = absolute.parent_path();
  return folder / absolute.filename();
}

// Whether path names nothing at all: not even a link that leads nowhere.
bool NothingThere(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileKey> first = KeyOf(a);
  const std::optional<FileKey> second = KeyOf(b);
  if (first && second) return *first == *second;
  // A name that leads nowhere is not that of a file that is there: had it
  // led to that file, the file would have been found through it. (A pack
  // asks this of its archive, not there yet, and each recording.)
  if (first.has_value() != second.has_value() && NothingThere(first ? b : a)) return false;
  const std::filesystem::path finalA = FinalName(a);
  const std::filesystem::path finalB = FinalName(b);
  const std::filesystem::path folder = finalA.parent_path();
  const std::optional<FileKey> folderA = KeyOf(folder);
  const bool sameFolder = folderA ? folderA == KeyOf(finalB.parent_path()) : folder == finalB.parent_path();
  return sameFolder && NameAsCompared(folder, finalA.filename()) == NameAsCompared(folder, finalB.filename());
}

void RefuseReplacing(const std::filesystem::path& folder, std::span<const std::filesystem::path> paths,
                     const std::string& what) {
  std::vector<std::string> existing;
  for (const std::filesystem::path& path : paths) {
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec) {
      existing.push_back(Quoted(EscapedName(path.filename())));
    }
  }
  if (existing.empty()) return;
  const std::string names = NameList(existing);
  throw EWouldReplaceError("Folder " + Quoted(EscapedAbsolutePath(folder)) + " already holds " + names + ", which " +
                           what + " would replace; nothing was written");
}

MadeFolders MakeFolder(const std::filesystem::path& folder) {
  MadeFolders made;
  std::error_code ec;
  // The folders that are missing, innermost first.
  for (std::filesystem::path missing = std::filesystem::absolute(folder, ec).lexically_normal();
       !ec && !missing.empty() && !std::filesystem::exists(missing, ec); missing = missing.parent_path()) {
    made.folders.insert(made.folders.begin(), missing);
    if (missing == missing.parent_path()) break;
  }
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    throw EFolderError::CannotCreate(EscapedAbsolutePath(folder),
                                     ec ? ec.message() : std::string("A file of that name is in the way"));
  }
  return made;
}

// Goes from the innermost folder outwards, as a parent can be empty only once its child is gone.
// remove does not delete a folder that still holds something, so files put there by others keep it
// and its parents in place.
void MadeFolders::RemoveIfEmpty() const noexcept {
  std::error_code ec;
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) std::filesystem::remove(*it, ec);
}

namespace {

// A copy of a file about to be replaced, under a hidden name beside it, so
// that the replacement can be undone (see platform::KeepCopy).
class KeptAside {
 public:
  KeptAside() = default;
  // The destructor deletes the kept copy, so two objects must not own the same one. Commit creates
  // its vector at full size for this reason, as growing it would need a copy or a move.
  KeptAside(const KeptAside&) = delete;
  KeptAside& operator=(const KeptAside&) = delete;
  ~KeptAside() { Drop(); }

  // Keeps original when it is a file; one that is not is refused where it
  // would be replaced, so it needs nothing put back.
  void Keep(const std::filesystem::path& original) {
    original_ = original;
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(original, statusError);
    existed_ = std::filesystem::exists(status);
    if (!std::filesystem::is_regular_file(status)) return;
    for (int attempt = 0; attempt < platform::kTemporaryNameAttempts && aside_.empty(); ++attempt) {
      const std::filesystem::path name = platform::TemporaryName(original.parent_path());
      slot_ = platform::RegisterTemporaryName(name);
      std::error_code ec;
      platform::KeepCopy(original, name, ec);
      if (!ec) {
        aside_ = name;
        hold_.Hold(aside_);
        return;
      }
      platform::UnregisterTemporaryName(slot_);
      slot_ = -1;
      if (ec != std::errc::file_exists) {
        throw EFCreateError(EscapedAbsolutePath(original),
                            "It could not be kept aside to be put back: " + ec.message());
      }
    }
  }
  // Puts the original back where a replacement now stands.
  void PutBack() noexcept {
    std::error_code ec;
    if (!existed_) {
      std::filesystem::remove(original_, ec);
      return;
    }
    if (aside_.empty()) return;
    hold_.Release();  // on Windows a held file cannot be renamed
    std::filesystem::rename(aside_, original_, ec);
    if (!ec) Forget();
  }
  void Drop() noexcept {
    if (aside_.empty()) return;
    hold_.Release();
    std::error_code ec;
    std::filesystem::remove(aside_, ec);
    Forget();
  }

 private:
  void Forget() noexcept {
    aside_.clear();
    platform::UnregisterTemporaryName(slot_);
    slot_ = -1;
  }
  std::filesystem::path original_;
  bool existed_ = false;
  std::filesystem::path aside_;  // empty: nothing kept
  platform::TemporaryHold hold_;
  int slot_ = -1;
};

}  // namespace

struct FileBatch::Staged {
  std::filesystem::path path;
  platform::SaveTarget target;
  platform::PendingFile file;
};

struct FileBatch::State {
  std::mutex mutex;
  std::vector<std::unique_ptr<Staged>> staged;
  // Folders whose leftovers the batch has removed: once is enough, where
  // a sweep before each file read the whole folder again, its own files
  // included.
  std::vector<std::filesystem::path> swept;
  std::size_t flushStarted = 0;  // of staged, the first ones
};

FileBatch::Writing::Writing(std::unique_ptr<Staged> staged) : staged_(std::move(staged)) {}
FileBatch::Writing::Writing(Writing&&) noexcept = default;
FileBatch::Writing& FileBatch::Writing::operator=(Writing&&) noexcept = default;
FileBatch::Writing::~Writing() = default;

FileBatch::FileBatch() : state_(std::make_unique<State>()) {}

FileBatch::~FileBatch() = default;

namespace {

// Where a write to path lands; a path that names anything but a regular
// file is refused.
platform::SaveTarget SaveTargetOf(const std::filesystem::path& path) {
  platform::SaveTarget target;
  std::string error;
  if (!platform::ResolveSaveTarget(path, target, error)) throw EFCreateError(EscapedAbsolutePath(path), error);
  if (target.exists && !target.regular) throw EFCreateError(EscapedAbsolutePath(path), kNotARegularFileText);
  return target;
}

// A file for path, not yet given its name, to write into.
void CreatePending(const std::filesystem::path& path, const platform::SaveTarget& target, platform::PendingFile& file,
                   bool removeLeftovers = true) {
  std::string error;
  if (!file.Create(target, error, removeLeftovers)) {
    throw EFCreateError(EscapedAbsolutePath(path),
                        "Folder " + Quoted(EscapedAbsolutePath(target.path.parent_path())) + ": " + error);
  }
}

void WritePiece(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, platform::PendingFile& file) {
  std::string error;
  if (!file.WriteAll(bytes.data(), bytes.size(), error)) {
    throw EWriteError("writing " + Quoted(EscapedAbsolutePath(path)) + ": " + error);
  }
}

}  // namespace

void FileBatch::Writing::Write(std::span<const std::uint8_t> bytes) { WritePiece(staged_->path, bytes, staged_->file); }

void FileBatch::Add(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) { Add(path, {bytes}); }

void FileBatch::Add(const std::filesystem::path& path, std::initializer_list<std::span<const std::uint8_t>> pieces) {
  Writing file = Begin(path);
  for (const std::span<const std::uint8_t> bytes : pieces) file.Write(bytes);
  Add(std::move(file));
}

FileBatch::Writing FileBatch::Begin(const std::filesystem::path& path) {
  auto staged = std::make_unique<Staged>();
  staged->path = path;
  staged->target = SaveTargetOf(path);
  bool firstInFolder = false;
  {
    const std::lock_guard lock(state_->mutex);
    const std::filesystem::path folder = staged->target.path.parent_path();
    if (std::find(state_->swept.begin(), state_->swept.end(), folder) == state_->swept.end()) {
      state_->swept.push_back(folder);
      firstInFolder = true;
    }
  }
  CreatePending(path, staged->target, staged->file, firstInFolder);
  return Writing(std::move(staged));
}

void FileBatch::Add(Writing&& file) {
  const std::lock_guard lock(state_->mutex);
  state_->staged.push_back(std::move(file.staged_));
}

void FileBatch::StartFlushing() {
  std::vector<Staged*> fresh;
  {
    const std::lock_guard lock(state_->mutex);
    for (std::size_t i = state_->flushStarted; i < state_->staged.size(); ++i) fresh.push_back(state_->staged[i].get());
    state_->flushStarted = state_->staged.size();
  }
  // Outside the lock, so that files go on being added meanwhile; only a
  // commit takes them away.
  for (Staged* file : fresh) file->file.StartFlush();
}

void FileBatch::Commit() {
  std::vector<std::unique_ptr<Staged>> staged;
  {
    const std::lock_guard lock(state_->mutex);
    staged.swap(state_->staged);
    state_->flushStarted = 0;
  }
  if (staged.empty()) return;
  std::vector<platform::PendingFile*> files;
  for (const auto& file : staged) files.push_back(&file->file);
  std::string error;
  if (!platform::PendingFile::FlushAll(files, error)) {
    const std::string others = staged.size() > 1 ? " and the files with it" : "";
    throw EWriteError("writing " + Quoted(EscapedAbsolutePath(staged.front()->path)) + others + ": " + error);
  }
  // Every file or none: what a commit replaces is kept until all are in place.
  std::vector<KeptAside> originals(staged.size());
  // The last file to take its name never needs putting back.
  for (std::size_t i = 0; i + 1 < staged.size(); ++i) originals[i].Keep(staged[i]->target.path);
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (!staged[i]->file.Commit(error)) {
      for (std::size_t j = i; j-- > 0;) originals[j].PutBack();
      const std::string putBack = i > 0 ? "; the files saved with it were put back as they were" : "";
      throw EFCreateError(EscapedAbsolutePath(staged[i]->path), error + putBack);
    }
  }
}

// No target is touched until every file has been written, as an exception from Add leaves before
// Commit. An empty list does nothing.
void SaveFiles(std::span<const FileToSave> files) {
  FileBatch batch;
  for (const FileToSave& file : files) batch.Add(file.path, file.bytes);
  batch.Commit();
}

void SaveBuffer(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const FileToSave file{path, bytes};
  // A batch of one, so no copy of the original is kept aside: the last file to be committed needs
  // none.
  SaveFiles({&file, 1});
}

void SaveNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const auto taken = [&] {
    return EWouldReplaceError("File " + Quoted(EscapedAbsolutePath(path)) + " already exists");
  };
  const platform::SaveTarget target = SaveTargetOf(path);
  if (target.exists) throw taken();
  platform::PendingFile file;
  CreatePending(path, target, file);
  WritePiece(path, bytes, file);
  std::string error;
  if (!file.Flush(error)) throw EWriteError("writing " + Quoted(EscapedAbsolutePath(path)) + ": " + error);
  bool alreadyThere = false;
  if (!file.Commit(error, false, &alreadyThere)) {
    if (alreadyThere) throw taken();
    throw EFCreateError(EscapedAbsolutePath(path), error);
  }
}

}  // namespace tamberlo
