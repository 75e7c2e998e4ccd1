// The program's identity: the objects the dynamic linker loaded at its
// start, and the libraries it opens when it first needs them.

#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "identity.h"
#include "identity_files.h"
#include "speech_engine.h"

namespace tamberlo::prompts {
namespace {

// The objects loaded at the start, by name (the program itself has none
// here); their files are looked at when the identity is first asked for.
std::vector<std::string> LoadedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name != nullptr ? info->dlpi_name : "");
        return 0;
      },
      &names);
  return names;
}

// Taken before the program runs, so that it is the same whatever was
// opened since (a library opened later loads those it links).
const std::vector<std::string> kLoadedAtStart = LoadedObjects();

std::string LoadedAtStart() {
  std::string lines;
  for (std::string name : kLoadedAtStart) {
    if (name.empty()) {
      std::error_code ec;
      name = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    }
    // The kernel's own object has no file.
    if (!name.empty() && std::filesystem::exists(name)) lines += FileLine(name);
  }
  return lines;
}

std::string OpenedLater() {
  std::string lines;
  const std::string files = TAMBERLO_OPENED_LATER;
  for (std::size_t at = 0; at < files.size();) {
    const std::size_t end = std::min(files.find(':', at), files.size());
    lines += FileLine(std::filesystem::path(files.substr(at, end - at)));
    at = end + 1;
  }
  return lines;
}

struct FolderCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// FileLine of every file in the folder open as fd (named name) and below,
// into lines; false when some of it could not be read. One status asked
// for each entry, by its name in its folder: the voice data is hundreds of
// files, asked for at every build.
bool AddFolderLines(int fd, const std::string& name, std::vector<std::string>& lines) {
  const std::unique_ptr<DIR, FolderCloser> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool whole = true;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    const std::string path = name + "/" + entryName;
    struct stat status {};
    // A link is followed to a file, never into a folder.
    const bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
    if (mayBeFolder && ::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
      const int inner = ::openat(::dirfd(dir.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      whole = (inner >= 0 && AddFolderLines(inner, path, lines)) && whole;
    } else if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
      lines.push_back(FileLine(path, static_cast<std::uint64_t>(status.st_size),
                               std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec));
    }
    errno = 0;
  }
  return errno == 0 && whole;
}

}  // namespace

std::string FolderLines(const std::filesystem::path& folder) {
  std::vector<std::string> lines;
  const std::string name = folder.generic_string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool whole = fd >= 0 && AddFolderLines(fd, name, lines);
  std::sort(lines.begin(), lines.end());
  std::string text = name + (whole ? "\n" : " unreadable\n");
  for (const std::string& line : lines) text += line;
  return text;
}

const std::string& ProgramIdentity() {
  static const std::string identity = LoadedAtStart() + OpenedLater();
  return identity;
}

const std::string& SpeechIdentity() {
  static const std::string identity = [] {
    const std::string program = ProgramIdentity();
    return program + FolderLines(engine::DataFolder());
  }();
  return identity;
}

}  // namespace tamberlo::prompts
