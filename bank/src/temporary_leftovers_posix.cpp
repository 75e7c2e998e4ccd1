// Leftover hidden files of processes that were killed mid-save, found and
// removed by a later save; and the locks that keep a live process's own
// hidden files from being taken for leftovers.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace tamberlo::platform {
namespace {

// Whether a process of that id runs (or ran and is not yet reaped): one
// that exists but is not ours to signal answers EPERM.
bool ProcessRuns(unsigned long process) {
  if (process == 0 || process > static_cast<unsigned long>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// Removes name in the folder open as folderFd when nobody holds it: its
// lock is taken first, and the name must still lead to the file locked.
void RemoveIfUnheld(int folderFd, const char* name) {
  const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    ::unlinkat(folderFd, name, 0);
  }
  ::close(fd);
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder) noexcept {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const unsigned long self = static_cast<unsigned long>(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<unsigned long> process = TemporaryNameProcess(entry->d_name);
    if (!process || *process == self || ProcessRuns(*process)) continue;
    RemoveIfUnheld(::dirfd(dir), entry->d_name);
  }
  ::closedir(dir);
}

void TemporaryHold::Hold(const std::filesystem::path& path) noexcept {
  Release();
  file_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // On a file system without locks the file is kept by its process id alone.
  if (file_ >= 0) ::flock(file_, LOCK_EX | LOCK_NB);
}

void TemporaryHold::Release() noexcept {
  if (file_ < 0) return;
  ::close(file_);
  file_ = kNoFile;
}

}  // namespace tamberlo::platform
