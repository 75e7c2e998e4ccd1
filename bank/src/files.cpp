#include "tamberlo/files.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "file_access.h"
#include "platform.h"
#include "tamberlo/errors.h"
#include "tamberlo/text.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

platform::File OpenForReading(const std::filesystem::path& path, std::uint64_t& size) {
  platform::File file;
  std::string error;
  if (!file.Open(path, platform::File::Mode::kRead, error)) throw EFOpenError(FullPathText(path), error);
  if (!file.Size(size)) throw EReadError("reading " + Quoted(FullPathText(path)) + ": its size is unknown");
  return file;
}

void ReadExactly(platform::File& file, const std::filesystem::path& path, std::uint8_t* into, std::uint64_t size) {
  std::string error;
  const std::ptrdiff_t read = file.ReadFully(into, static_cast<std::size_t>(size), error);
  if (read < 0) throw EReadError("reading " + Quoted(FullPathText(path)) + ": " + error);
  if (static_cast<std::uint64_t>(read) != size) {
    throw EReadError("reading " + Quoted(FullPathText(path)) + ": the file ended after " + std::to_string(read) +
                     " of its " + std::to_string(size) + " bytes");
  }
}

std::vector<std::uint8_t> ReadWholeFileWithin(const std::filesystem::path& path, std::size_t limit,
                                              const std::function<void(std::uint64_t size)>& refuseTooLong) {
  std::uint64_t size = 0;
  platform::File file = OpenForReading(path, size);
  if (size > limit) refuseTooLong(size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  ReadExactly(file, path, bytes.data(), size);
  return bytes;
}

std::vector<std::uint8_t> ReadFileStart(const std::filesystem::path& path, std::size_t count, std::uint64_t& size) {
  platform::File file = OpenForReading(path, size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size)));
  ReadExactly(file, path, bytes.data(), bytes.size());
  return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit) {
  return ReadWholeFileWithin(path, limit, [&](std::uint64_t size) {
    throw ELimitError("File " + Quoted(FullPathText(path)) + " is " + std::to_string(size) + " bytes long; at most " +
                      std::to_string(limit) + " bytes are read");
  });
}

std::optional<FileKey> KeyOf(const std::filesystem::path& path) { return platform::KeyOf(path); }

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileKey> first = KeyOf(a);
  const std::optional<FileKey> second = KeyOf(b);
  if (first && second) return *first == *second;
  const auto resolved = [](const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::filesystem::absolute(path).lexically_normal() : full;
  };
  return resolved(a.empty() ? "." : a) == resolved(b.empty() ? "." : b);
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
    throw EFolderError::CannotCreate(FullPathText(folder),
                                     ec ? ec.message() : std::string("A file of that name is in the way"));
  }
  return made;
}

void MadeFolders::RemoveIfEmpty() const noexcept {
  std::error_code ec;
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) std::filesystem::remove(*it, ec);
}

struct FileBatch::State {
  struct Staged {
    std::filesystem::path path;
    platform::PendingFile file;
  };
  std::mutex mutex;
  std::vector<std::unique_ptr<Staged>> staged;
};

FileBatch::FileBatch() : state_(std::make_unique<State>()) {}

FileBatch::~FileBatch() = default;

void FileBatch::Add(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  platform::SaveTarget target;
  std::string error;
  if (!platform::ResolveSaveTarget(path, target, error)) throw EFCreateError(FullPathText(path), error);
  if (target.exists && !target.regular) throw EFCreateError(FullPathText(path), kNotARegularFileText);
  auto staged = std::make_unique<State::Staged>();
  staged->path = path;
  if (!staged->file.Create(target, error)) {
    throw EFCreateError(FullPathText(path), "Folder " + Quoted(FullPathText(target.path.parent_path())) + ": " + error);
  }
  if (!staged->file.WriteAll(bytes.data(), bytes.size(), error)) {
    throw EWriteError("writing " + Quoted(FullPathText(path)) + ": " + error);
  }
  const std::lock_guard lock(state_->mutex);
  state_->staged.push_back(std::move(staged));
}

void FileBatch::Commit() {
  std::vector<std::unique_ptr<State::Staged>> staged;
  {
    const std::lock_guard lock(state_->mutex);
    staged.swap(state_->staged);
  }
  if (staged.empty()) return;
  std::vector<platform::PendingFile*> files;
  for (const auto& file : staged) files.push_back(&file->file);
  std::string error;
  if (!platform::PendingFile::FlushAll(files, error)) {
    const std::string others = staged.size() > 1 ? " and the files with it" : "";
    throw EWriteError("writing " + Quoted(FullPathText(staged.front()->path)) + others + ": " + error);
  }
  for (const auto& file : staged) {
    if (!file->file.Commit(error)) {
      // The files already in place stay: the ones they replaced are gone.
      throw EFCreateError(FullPathText(file->path), error);
    }
  }
}

void SaveFiles(std::span<const FileToSave> files) {
  FileBatch batch;
  for (const FileToSave& file : files) batch.Add(file.path, file.bytes);
  batch.Commit();
}

void SaveBuffer(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const FileToSave file{path, bytes};
  SaveFiles({&file, 1});
}

}  // namespace tamberlo
