#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform.h"
#include "tamberlo/text.h"

namespace tamberlo::platform {
namespace {

// The system's own text for an error, as the user's Windows words it,
// without the line end and final full stop it comes with (the front ends
// add the full stop where it belongs).
std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  if (text.empty()) return "System error " + std::to_string(code);
  return DisplayText(std::filesystem::path(text));
}

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Open(const std::filesystem::path& path, Mode mode, std::string& errorText) {
  Close();
  DWORD access = GENERIC_WRITE;
  DWORD share = 0;
  DWORD disposition = CREATE_ALWAYS;
  switch (mode) {
    case Mode::kRead:
      // Shared for reading only: a file another program is writing is refused.
      access = GENERIC_READ;
      share = FILE_SHARE_READ;
      disposition = OPEN_EXISTING;
      break;
    case Mode::kCreateTruncate:
      break;
    case Mode::kCreateNew:
      disposition = CREATE_NEW;
      break;
  }
  HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errorText = SystemErrorText(::GetLastError());
    return false;
  }
  if (mode == Mode::kRead && ::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    errorText = SystemErrorText(ERROR_INVALID_FUNCTION);
    return false;
  }
  handle_ = handle;
  return true;
}

bool File::IsOpen() const { return handle_ != nullptr; }

bool File::Size(std::uint64_t& size) {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(AsHandle(handle_), &value)) return false;
  size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

std::ptrdiff_t File::ReadFully(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(AsHandle(handle_), out + done, chunk, &read, nullptr)) return -1;
    if (read == 0) break;
    done += read;
  }
  return static_cast<std::ptrdiff_t>(done);
}

bool File::WriteAll(const void* data, std::size_t count) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), in, chunk, &written, nullptr) || written == 0) return false;
    in += written;
    count -= written;
  }
  return true;
}

bool File::Sync() { return ::FlushFileBuffers(AsHandle(handle_)) != 0; }

bool File::Close() {
  if (handle_ == nullptr) return true;
  const bool ok = ::CloseHandle(AsHandle(handle_)) != 0;
  handle_ = nullptr;
  return ok;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& errorText) {
  // A plain rename refuses an existing target on Windows.
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    errorText = SystemErrorText(::GetLastError());
    return false;
  }
  return true;
}

void RemoveFileQuietly(const std::filesystem::path& path) { ::DeleteFileW(path.c_str()); }

}  // namespace tamberlo::platform
