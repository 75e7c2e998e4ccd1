#include "tamberlo/files.h"

#include <vector>

#include "file_access.h"
#include "platform.h"
#include "tamberlo/errors.h"
#include "tamberlo/text.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FolderText(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  return FullPathText(folder);
}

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

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit) {
  std::uint64_t size = 0;
  platform::File file = OpenForReading(path, size);
  if (size > limit) {
    throw ELimitError("File " + Quoted(FullPathText(path)) + " is " + std::to_string(size) + " bytes long; at most " +
                      std::to_string(limit) + " bytes are read");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  ReadExactly(file, path, bytes.data(), size);
  return bytes;
}

void SaveFiles(std::span<const FileToSave> files) {
  std::vector<platform::SaveTarget> targets(files.size());
  std::string error;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!platform::ResolveSaveTarget(files[i].path, targets[i], error)) {
      throw EFCreateError(FullPathText(files[i].path), error);
    }
    if (targets[i].exists && !targets[i].regular) {
      throw EFCreateError(FullPathText(files[i].path), kNotARegularFileText);
    }
  }
  std::vector<platform::PendingFile> pending(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!pending[i].Create(targets[i], error)) {
      throw EFCreateError(FullPathText(files[i].path), "Folder " + Quoted(FolderText(targets[i].path)) + ": " + error);
    }
    if (!pending[i].WriteAll(files[i].bytes.data(), files[i].bytes.size(), error) || !pending[i].Flush(error)) {
      throw EWriteError("writing " + Quoted(FullPathText(files[i].path)) + ": " + error);
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!pending[i].Commit(error)) {
      // The files already in place stay: the ones they replaced are gone.
      throw EFCreateError(FullPathText(files[i].path), error);
    }
  }
}

void SaveBuffer(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const FileToSave file{path, bytes};
  SaveFiles({&file, 1});
}

}  // namespace tamberlo
