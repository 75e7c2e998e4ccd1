#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform.h"
#include "tamberlo/ascii_case.h"
#include "tamberlo/errors.h"
#include "tamberlo/processors.h"

namespace tamberlo::platform {
namespace {

constexpr int kMaxLinkHops = 40;  // the system's own limit for one lookup

std::string SystemText(int error) { return std::strerror(error); }

// The pointer returned points into storage, so storage must outlive it and stay unchanged. A bare
// file name has no parent and gives ".".
const char* FolderOf(const std::filesystem::path& path, std::string& storage) {
  storage = path.parent_path().native();
  if (storage.empty()) storage = ".";
  return storage.c_str();
}

bool WriteAllTo(int fd, const void* data, std::size_t count, std::string& errorText) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped: with 100
    // bytes of which 60 are taken, the next call offers the last 40.
    const ssize_t n = ::write(fd, in, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      errorText = SystemText(errno);
      return false;
    }
    in += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_), sizeAtOpen_(other.sizeAtOpen_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    sizeAtOpen_ = other.sizeAtOpen_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Open(const std::filesystem::path& path, Mode mode, std::string& errorText) {
  Close();
  // Non-blocking, so that a pipe of that name cannot hang the open.
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (mode == Mode::kRead) {
    flags |= O_RDONLY;
  } else {
    flags |= O_WRONLY | O_CREAT | O_NOFOLLOW;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (mode == Mode::kListing && errno == ELOOP) {
      errorText = "It is a symbolic link";
    } else if (mode == Mode::kListing && errno == ENXIO) {
      errorText = kNotARegularFileText;  // a pipe nobody reads
    } else {
      errorText = SystemText(errno);
    }
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    errorText = S_ISDIR(info.st_mode) ? SystemText(EISDIR) : kNotARegularFileText;
    ::close(fd);
    return false;
  }
  if (mode == Mode::kListing && ::ftruncate(fd, 0) != 0) {
    errorText = SystemText(errno);
    ::close(fd);
    return false;
  }
  // What was asked for, without O_NONBLOCK (F_SETFL takes the status
  // flags only: the access mode and the creation flags are ignored).
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  sizeAtOpen_ = mode == Mode::kListing ? 0 : static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool File::IsOpen() const { return fd_ >= 0; }

bool File::Size(std::uint64_t& size) {
  if (fd_ < 0) return false;
  size = sizeAtOpen_;
  return true;
}

namespace {

// Reads until count bytes or the end of the file, retrying interrupted
// reads; readSome(into, count, done) reads at most count bytes.
template <typename ReadSome>
std::ptrdiff_t ReadUntilFullOrEnd(void* buffer, std::size_t count, std::string& errorText, ReadSome readSome) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // A short read is not taken for the end of the file; only a read of zero bytes is. A result
    // below count therefore means that the file ended there.
    const ssize_t n = readSome(out + done, count - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      errorText = SystemText(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(done);
}

}  // namespace

std::ptrdiff_t File::ReadFully(void* buffer, std::size_t count, std::string& errorText) {
  return ReadUntilFullOrEnd(buffer, count, errorText,
                            [&](char* into, std::size_t n, std::size_t) { return ::read(fd_, into, n); });
}

std::ptrdiff_t File::ReadFullyAt(std::uint64_t offset, void* buffer, std::size_t count, std::string& errorText) {
  return ReadUntilFullOrEnd(buffer, count, errorText, [&](char* into, std::size_t n, std::size_t done) {
    // pread leaves the file position alone, so each retry has to add what is already read: at
    // offset 1000 with 300 bytes done, the next read starts at 1300.
    return ::pread(fd_, into, n, static_cast<off_t>(offset + done));
  });
}

bool File::WriteAll(const void* data, std::size_t count, std::string& errorText) {
  return WriteAllTo(fd_, data, count, errorText);
}

bool File::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  // The descriptor is given up even when close reports an error, so it is not closed a second
  // time.
  fd_ = -1;
  return ok;
}

bool ListFolder(const std::filesystem::path& folder, const std::function<void(std::filesystem::path)>& onEntry,
                bool& openFailed, std::string& errorText) {
  openFailed = false;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    openFailed = true;
    errorText = SystemText(errno);
    return false;
  }
  bool ok = true;
  while (true) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because onEntry may have left a value in it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        errorText = SystemText(errno);
        ok = false;
      }
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    try {
      // An exception from the callback passes on to the caller, but the directory stream is closed
      // first.
      onEntry(std::filesystem::path(entry->d_name));
    } catch (...) {
      ::closedir(dir);
      throw;
    }
  }
  ::closedir(dir);
  return ok;
}

bool ResolveSaveTarget(const std::filesystem::path& path, SaveTarget& target, std::string& errorText) {
  std::filesystem::path current = path;
  // The path is looked at up to 41 times, so a chain of 40 links still resolves and a longer one,
  // or a loop, ends in ELOOP.
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        errorText = SystemText(errno);
        return false;
      }
      // A missing file is a success here, also at the end of a link: the save then creates the
      // file the link names. A missing folder shows up only when Create tries to open a file in
      // it.
      target = {current, false, false};
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = {current, true, S_ISREG(info.st_mode)};
      return true;
    }
    // A link that reports no size gets a 4096-byte buffer instead. readlink adds no terminator, so
    // the string is cut to the length it returns.
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) {
      errorText = SystemText(errno);
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(link);
    // A relative link counts from the folder that holds it: a/b/link pointing to ../c becomes
    // a/b/../c.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  errorText = SystemText(ELOOP);
  return false;
}

bool PendingFile::Create(const SaveTarget& target, std::string& errorText, bool removeLeftovers) {
  Discard();
  target_ = target.path;
  std::string folderStorage;
  const char* folder = FolderOf(target_, folderStorage);
  if (removeLeftovers) RemoveLeftoverTemporaryFiles(folder);
#ifdef O_TMPFILE
  // A file without a name: nothing is left behind whenever the process
  // ends. It is named later through /proc, which an unprivileged process
  // can do.
  if (::access("/proc/self/fd", X_OK) == 0) {
    file_ = ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Other errors are the folder's own; these say the system or the file
    // system has no unnamed files.
    if (file_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      errorText = SystemText(errno);
      return false;
    }
  }
#endif
  for (int attempt = 0; file_ < 0 && attempt < kTemporaryNameAttempts; ++attempt) {
    temporary_ = TemporaryName(folder);
    pendingSlot_ = RegisterTemporaryName(temporary_);
    file_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file_ >= 0) break;
    const int error = errno;
    UnregisterTemporaryName(pendingSlot_);
    pendingSlot_ = -1;
    temporary_.clear();
    if (error != EEXIST) {
      errorText = SystemText(error);
      return false;
    }
  }
  if (file_ < 0) {
    errorText = SystemText(EEXIST);
    return false;
  }
  // Held while this process lives: no other process's sweep takes it for a
  // leftover once it has a name (a file system without locks keeps it by
  // the process id in the name alone).
  ::flock(file_, LOCK_EX | LOCK_NB);
  if (target.exists) {
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0) {
      // Owner first: a change of owner may clear the set-id bits.
      if (::fchown(file_, info.st_uid, info.st_gid) != 0) {
        // Only root may give a file away; the permissions still carry over.
      }
      ::fchmod(file_, info.st_mode & 07777);
    }
  }
  return true;
}

bool PendingFile::WriteAll(const void* data, std::size_t count, std::string& errorText) {
  return WriteAllTo(file_, data, count, errorText);
}

bool PendingFile::Flush(std::string& errorText) {
  if (::fsync(file_) == 0) return true;
  errorText = SystemText(errno);
  return false;
}

void PendingFile::StartFlush() noexcept {
#ifdef __linux__
  // A hint: a failure shows in the flush that follows.
  ::sync_file_range(file_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool PendingFile::FlushAll(std::span<PendingFile* const> files, std::string& errorText) {
  // A single file gets its own fsync, which spares the rest of its file system. For more, syncfs
  // runs once per device: three files on devices A, A and B need two calls. An empty span
  // succeeds.
  if (files.size() == 1) return files[0]->Flush(errorText);
  std::vector<dev_t> flushed;
  for (PendingFile* file : files) {
    struct stat info {};
    if (::fstat(file->file_, &info) != 0) {
      errorText = SystemText(errno);
      return false;
    }
    if (std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end()) continue;
    if (::syncfs(file->file_) != 0) {
      errorText = SystemText(errno);
      return false;
    }
    flushed.push_back(info.st_dev);
  }
  return true;
}

bool PendingFile::Commit(std::string& errorText, bool replace, bool* alreadyThere) {
  bool ok = true;
  if (temporary_.empty()) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file_);
    // A target that does not exist yet gets the file's name directly.
    if (::linkat(AT_FDCWD, self, AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      ::close(file_);
      file_ = -1;
      return true;
    }
    if (errno != EEXIST || !replace) {
      if (alreadyThere != nullptr) *alreadyThere = errno == EEXIST;
      errorText = SystemText(errno);
      return false;
    }
    // Otherwise a hidden name first, then renamed over the target.
    std::string folderStorage;
    const char* folder = FolderOf(target_, folderStorage);
    for (int attempt = 0; attempt < kTemporaryNameAttempts && temporary_.empty(); ++attempt) {
      const std::filesystem::path name = TemporaryName(folder);
      pendingSlot_ = RegisterTemporaryName(name);
      if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = name;
        break;
      }
      const int error = errno;
      UnregisterTemporaryName(pendingSlot_);
      pendingSlot_ = -1;
      if (error != EEXIST) {
        errorText = SystemText(error);
        return false;
      }
    }
    if (temporary_.empty()) {
      errorText = SystemText(EEXIST);
      return false;
    }
  }
  // A link never replaces what has the name; the hidden name then goes.
  const int given =
      replace ? ::rename(temporary_.c_str(), target_.c_str()) : ::link(temporary_.c_str(), target_.c_str());
  if (given != 0) {
    if (alreadyThere != nullptr) *alreadyThere = errno == EEXIST;
    errorText = SystemText(errno);
    ok = false;
  } else if (replace) {
    temporary_.clear();
  }
  Discard();
  return ok;
}

// May be called in any state and more than once, since each part is reset as it is released. The
// name is unregistered only after the file is unlinked.
void PendingFile::Discard() noexcept {
  if (file_ >= 0) {
    ::close(file_);
    file_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  UnregisterTemporaryName(pendingSlot_);
  pendingSlot_ = -1;
}

std::optional<FileKey> KeyOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.empty() ? "." : path.c_str(), &status) != 0) return std::nullopt;
  // Device and inode together identify a file, so two paths to it, through links or not, give
  // equal keys.
  return FileKey{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

void RemoveFileQuietly(const std::filesystem::path& path) noexcept { ::unlink(path.c_str()); }

bool FolderIgnoresCase(const std::filesystem::path& folder) {
  // File systems that fold case, by their magic numbers (linux/magic.h).
  constexpr long kMsdos = 0x4d44;      // FAT of every width, as vfat or msdos
  constexpr long kExfat = 0x2011BAB0;  // exFAT, the cards above 32 GB
  constexpr long kNtfs3 = 0x7366746e;  // the kernel's NTFS driver
  std::error_code ec;
  std::filesystem::path existing = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
  // The folder may not exist yet, so the nearest existing parent is asked: for /media/card/new/sub
  // with only /media/card present, the loop climbs twice. It stops at the root or on an error.
  while (!ec && !std::filesystem::exists(existing, ec) && existing.has_relative_path()) {
    existing = existing.parent_path();
  }
  struct statfs info {};
  // A file system that cannot be queried counts as one that tells case apart.
  if (::statfs(existing.c_str(), &info) != 0) return false;
  const auto type = static_cast<long>(info.f_type);
  return type == kMsdos || type == kExfat || type == kNtfs3;
}

std::filesystem::path CaseFolded(const std::filesystem::path& name) { return AsciiLowercase(name.native()); }

void KeepCopy(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
  error.clear();
  std::filesystem::create_hard_link(from, to, error);
  // An existing destination is reported as it is, since a copy would refuse it as well. Other link
  // errors, such as a file system without hard links, lead to a real copy.
  if (error && error != std::errc::file_exists) {
    error.clear();
    std::filesystem::copy_file(from, to, error);
  }
}

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;  // x86-64's and arm64's transparent huge pages
}  // namespace

std::uint8_t* ZeroedPages(std::size_t size, std::size_t filledWhole) noexcept {
  // Mapped a large page longer, then cut to start on a large page's bound.
  const std::size_t mapped = size + kLargePage;
  void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  auto* const begin = static_cast<std::uint8_t*>(region);
  const std::size_t lead = (kLargePage - reinterpret_cast<std::uintptr_t>(begin) % kLargePage) % kLargePage;
  if (lead > 0) munmap(begin, lead);
  if (mapped - lead > size) munmap(begin + lead + size, mapped - lead - size);
  // Advice only: without large pages it is the usual pages.
  if (filledWhole >= kLargePage) madvise(begin + lead, filledWhole / kLargePage * kLargePage, MADV_HUGEPAGE);
  return begin + lead;
}

void FreeZeroedPages(std::uint8_t* pages, std::size_t size) noexcept { munmap(pages, size); }

}  // namespace tamberlo::platform

namespace tamberlo {

std::size_t UsableProcessors() {
  // As many as the machine has, and more than any affinity mask can name.
  const std::size_t most = std::max<std::size_t>({std::thread::hardware_concurrency(), CPU_SETSIZE, 1});
  cpu_set_t* set = CPU_ALLOC(most);
  if (set == nullptr) return std::max(1u, std::thread::hardware_concurrency());
  const std::size_t size = CPU_ALLOC_SIZE(most);
  const int count = ::sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
  CPU_FREE(set);
  return count > 0 ? static_cast<std::size_t>(count) : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tamberlo
