#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace tamberlo::platform {

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Open(const std::filesystem::path& path, Mode mode, std::string& errorText) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
      // Non-blocking so that a FIFO among the recordings cannot hang the open.
      flags |= O_RDONLY | O_NONBLOCK;
      break;
    case Mode::kCreateTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kCreateNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    errorText = std::strerror(errno);
    return false;
  }
  if (mode == Mode::kRead) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      errorText = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
      ::close(fd);
      return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  fd_ = fd;
  return true;
}

bool File::IsOpen() const { return fd_ >= 0; }

bool File::Size(std::uint64_t& size) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

std::ptrdiff_t File::ReadFully(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(done);
}

bool File::WriteAll(const void* data, std::size_t count) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd_, in, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    in += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool File::Sync() { return ::fsync(fd_) == 0; }

bool File::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& errorText) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    errorText = std::strerror(errno);
    return false;
  }
  return true;
}

void RemoveFileQuietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

}  // namespace tamberlo::platform
