#include "sound_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/prepare.h"
#include "tamberlo/text.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tamberlo::prepare {
namespace {

// sf_open's error for a null handle is process-wide: opening is one at a time.
std::mutex g_openMutex;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  sf_count_t next = offset;
  if (whence == SEEK_CUR) next = file->position + offset;
  if (whence == SEEK_END) next = size + offset;
  if (next < 0 || next > size) return -1;
  file->position = next;
  return next;
}
sf_count_t MemoryRead(void* into, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  const sf_count_t n = std::clamp<sf_count_t>(size - file->position, 0, count);
  if (n > 0) std::memcpy(into, file->bytes.data() + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Why the library could not open it, in the user's terms where the WAV
// header says more than the library does.
std::string OpenFailure(const OpenedSound& sound) {
  if (sound.wav && sound.wav->sampleRate && (*sound.wav->sampleRate == 0 || *sound.wav->sampleRate > INT_MAX)) {
    return "Cannot read recording " + Quoted(sound.label) + ": its header names a sample rate of " +
           std::to_string(*sound.wav->sampleRate) + " Hz";
  }
  return "Cannot read recording " + Quoted(sound.label) + ": " + sf_strerror(nullptr);
}

void CheckOpened(const OpenedSound& sound) {
  if (sound.info.channels < 1 || sound.info.samplerate < 1) {
    throw EPrepareError("Cannot read recording " + Quoted(sound.label) + ": it claims " +
                        std::to_string(sound.info.channels) + " channels at " + std::to_string(sound.info.samplerate) +
                        " Hz");
  }
}

}  // namespace

struct OpenedSound::Source {
  MemoryFile memory;
};

OpenedSound OpenSoundBytes(std::span<const std::uint8_t> bytes, const std::string& label) {
  OpenedSound sound;
  sound.label = label;
  sound.size = bytes.size();
  sound.wav = ReadWavLayout(
      [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::uint64_t>(into.size(), bytes.size() - offset);
        std::memcpy(into.data(), bytes.data() + offset, n);
        return n;
      },
      bytes.size());
  sound.source = std::make_shared<OpenedSound::Source>();
  sound.source->memory = {bytes, 0};
  static SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  {
    std::lock_guard lock(g_openMutex);
    sound.file.reset(sf_open_virtual(&io, SFM_READ, &sound.info, &sound.source->memory));
    if (!sound.file) throw EPrepareError(OpenFailure(sound));
  }
  CheckOpened(sound);
  return sound;
}

#ifdef _WIN32
OpenedSound OpenSoundFile(const std::filesystem::path& file) {
  OpenedSound sound;
  sound.label = FullPathText(file);
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(sound.label, platform::SystemErrorText(::GetLastError()));
  LARGE_INTEGER size{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
    ::CloseHandle(handle);
    throw EFOpenError(sound.label, kNotARegularFileText);
  }
  sound.size = static_cast<std::uint64_t>(size.QuadPart);
  sound.wav = ReadWavLayout(
      [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        if (!::ReadFile(handle, into.data(), static_cast<DWORD>(into.size()), &read, &at)) return 0;
        return read;
      },
      sound.size);
  // The reads above moved the file's position; the library starts at 0.
  ::SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    throw EFOpenError(sound.label, std::strerror(errno));
  }
  {
    std::lock_guard lock(g_openMutex);
    sound.file.reset(sf_open_fd(fd, SFM_READ, &sound.info, SF_TRUE));
    if (!sound.file) throw EPrepareError(OpenFailure(sound));
  }
  CheckOpened(sound);
  return sound;
}
#else
OpenedSound OpenSoundFile(const std::filesystem::path& file) {
  OpenedSound sound;
  sound.label = FullPathText(file);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EFOpenError(sound.label, std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw EFOpenError(sound.label, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : kNotARegularFileText);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  sound.size = static_cast<std::uint64_t>(status.st_size);
  sound.wav = ReadWavLayout(
      [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        const ssize_t n = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
        return n < 0 ? 0 : static_cast<std::size_t>(n);
      },
      sound.size);
  {
    std::lock_guard lock(g_openMutex);
    sound.file.reset(sf_open_fd(fd, SFM_READ, &sound.info, SF_TRUE));
    if (!sound.file) throw EPrepareError(OpenFailure(sound));
  }
  CheckOpened(sound);
  return sound;
}
#endif

}  // namespace tamberlo::prepare
