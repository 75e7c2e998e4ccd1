#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"
#include "tamberlo/processors.h"
#include "tamberlo/system_error_text.h"
#include "tamberlo/windows_process.h"

namespace tamberlo::platform {
namespace {

// Windows words a file another program holds as a sharing or lock
// violation, or, when a rename meets it, as access denied; users know it as
// a file in use.
constexpr const char* kInUseText = "It is in use by another program";

// A process start that fails with an internal error is tried this often,
// this far apart: a passing fault, not worth a user's retry.
constexpr int kStartAttempts = 3;
constexpr DWORD kMillisecondsBetweenStarts = 200;

}  // namespace

std::string SystemErrorText(unsigned long code) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return kInUseText;
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  if (text.empty()) return "System error " + std::to_string(code);
  return EscapedName(std::filesystem::path(text));
}

std::wstring CommandLineArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      // Backslashes before a quote are doubled, and the quote escaped.
      if (c == L'"') quoted.append(backslashes + 1, L'\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, L'\\');  // before the closing quote
  return quoted + L"\"";
}

DWORD StartProcess(const std::filesystem::path& program, std::wstring& commandLine, DWORD creationFlags,
                   STARTUPINFOW& startup, PROCESS_INFORMATION& started) {
  // Only the handles startup names are inherited: a program inherits every
  // inheritable handle open at its start otherwise, such as a file another
  // thread is writing (as the C runtime opens them), which then cannot be
  // renamed until that program ends.
  std::vector<HANDLE> handed;
  if ((startup.dwFlags & STARTF_USESTDHANDLES) != 0) {
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
          std::find(handed.begin(), handed.end(), handle) == handed.end()) {
        handed.push_back(handle);
      }
    }
  }
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::byte> attributes(size);
  STARTUPINFOEXW extended{};
  extended.StartupInfo = startup;
  extended.StartupInfo.cb = sizeof extended;
  extended.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!::InitializeProcThreadAttributeList(extended.lpAttributeList, 1, 0, &size)) return ::GetLastError();
  const bool listed =
      handed.empty() || ::UpdateProcThreadAttribute(extended.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                    handed.data(), handed.size() * sizeof(HANDLE), nullptr, nullptr);
  DWORD error = listed ? ERROR_SUCCESS : ::GetLastError();
  for (int attempt = 1; listed; ++attempt) {
    if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, handed.empty() ? FALSE : TRUE,
                         creationFlags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &extended.StartupInfo,
                         &started)) {
      error = ERROR_SUCCESS;
      break;
    }
    error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) break;
    ::Sleep(kMillisecondsBetweenStarts);
  }
  ::DeleteProcThreadAttributeList(extended.lpAttributeList);
  return error;
}

namespace {

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

// What a replaced file passes on to the file that replaces it.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool WriteAllTo(HANDLE handle, const void* data, std::size_t count, std::string& errorText) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, in, chunk, &written, nullptr) || written == 0) {
      errorText = SystemErrorText(::GetLastError());
      return false;
    }
    in += written;
    count -= written;
  }
  return true;
}

// A rename onto a file another program holds open fails as access denied;
// asking for the right to delete that file tells it apart from a real lack
// of permission.
DWORD ReplaceError(const std::filesystem::path& target, DWORD error) {
  if (error != ERROR_ACCESS_DENIED) return error;
  HANDLE handle = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return error;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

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
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (mode == Mode::kRead) {
    // Shared for reading only: a file another program is writing is refused.
    handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  } else {
    // The link itself, not what it points at.
    handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    errorText = SystemErrorText(::GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    errorText =
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "It is a symbolic link" : kNotARegularFileText;
    ::CloseHandle(handle);
    return false;
  }
  if (mode == Mode::kListing && !::SetEndOfFile(handle)) {
    errorText = SystemErrorText(::GetLastError());
    ::CloseHandle(handle);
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

namespace {

// ReadFile takes at most a DWORD at once; a gigabyte is far below it.
constexpr std::size_t kMostReadAtOnce = std::size_t{1} << 30;

// Reads until count bytes or the end of the file; from offset when given,
// else from the file's position.
std::ptrdiff_t ReadUntilFullOrEnd(HANDLE file, const std::uint64_t* offset, void* buffer, std::size_t count,
                                  std::string& errorText) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min(count - done, kMostReadAtOnce));
    OVERLAPPED at{};
    if (offset != nullptr) {
      at.Offset = static_cast<DWORD>(*offset + done);
      at.OffsetHigh = static_cast<DWORD>((*offset + done) >> 32);
    }
    DWORD read = 0;
    if (!::ReadFile(file, out + done, chunk, &read, offset != nullptr ? &at : nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      errorText = SystemErrorText(::GetLastError());
      return -1;
    }
    if (read == 0) break;
    done += read;
  }
  return static_cast<std::ptrdiff_t>(done);
}

}  // namespace

std::ptrdiff_t File::ReadFully(void* buffer, std::size_t count, std::string& errorText) {
  return ReadUntilFullOrEnd(AsHandle(handle_), nullptr, buffer, count, errorText);
}

std::ptrdiff_t File::ReadFullyAt(std::uint64_t offset, void* buffer, std::size_t count, std::string& errorText) {
  return ReadUntilFullOrEnd(AsHandle(handle_), &offset, buffer, count, errorText);
}

bool File::WriteAll(const void* data, std::size_t count, std::string& errorText) {
  return WriteAllTo(AsHandle(handle_), data, count, errorText);
}

bool File::Close() {
  if (handle_ == nullptr) return true;
  const bool ok = ::CloseHandle(AsHandle(handle_)) != 0;
  handle_ = nullptr;
  return ok;
}

bool ListFolder(const std::filesystem::path& folder, const std::function<void(std::filesystem::path)>& onEntry,
                bool& openFailed, std::string& errorText) {
  openFailed = false;
  if (folder.empty()) {
    // The search pattern would be "\*.*", the root of the current drive.
    openFailed = true;
    errorText = SystemErrorText(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const std::wstring pattern = folder.native() + L"\\*.*";
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // a drive's empty root has not even "." and ".."
    openFailed = true;
    errorText = SystemErrorText(error);
    return false;
  }
  bool ok = true;
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    try {
      onEntry(std::filesystem::path(std::wstring(name)));
    } catch (...) {
      ::FindClose(search);
      throw;
    }
  } while (::FindNextFileW(search, &found));
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) {
    errorText = SystemErrorText(error);
    ok = false;
  }
  ::FindClose(search);
  return ok;
}

bool ResolveSaveTarget(const std::filesystem::path& path, SaveTarget& target, std::string& errorText) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    // A missing folder is reported when the file is made in it.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      target = {path, false, false};
      return true;
    }
    errorText = SystemErrorText(error);
    return false;
  }
  std::filesystem::path resolved = path;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Write through the link to the file it names.
    HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      wchar_t buffer[32768];
      const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED);
      ::CloseHandle(handle);
      if (length > 0 && length < 32768) resolved = std::wstring(buffer, length);
    }
  }
  bool regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (regular) {
    HANDLE handle = ::CreateFileW(resolved.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      regular = ::GetFileType(handle) == FILE_TYPE_DISK;
      ::CloseHandle(handle);
    }
  }
  target = {resolved, true, regular};
  return true;
}

bool PendingFile::Create(const SaveTarget& target, std::string& errorText, bool removeLeftovers) {
  Discard();
  target_ = target.path;
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = L".";
  if (removeLeftovers) RemoveLeftoverTemporaryFiles(folder);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && file_ == nullptr; ++attempt) {
    temporary_ = TemporaryName(folder);
    pendingSlot_ = RegisterTemporaryName(temporary_);
    HANDLE handle = ::CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file_ = handle;
      break;
    }
    error = ::GetLastError();
    UnregisterTemporaryName(pendingSlot_);
    pendingSlot_ = -1;
    temporary_.clear();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (file_ == nullptr) {
    errorText = SystemErrorText(error);
    return false;
  }
  return true;
}

bool PendingFile::WriteAll(const void* data, std::size_t count, std::string& errorText) {
  return WriteAllTo(AsHandle(file_), data, count, errorText);
}

bool PendingFile::Flush(std::string& errorText) {
  if (::FlushFileBuffers(AsHandle(file_))) return true;
  errorText = SystemErrorText(::GetLastError());
  return false;
}

void PendingFile::StartFlush() noexcept {
  // FlushFileBuffers is the only flush, and it waits.
}

bool PendingFile::FlushAll(std::span<PendingFile* const> files, std::string& errorText) {
  for (PendingFile* file : files) {
    if (!file->Flush(errorText)) return false;
  }
  return true;
}

bool PendingFile::Commit(std::string& errorText, bool replace, bool* alreadyThere) {
  ::CloseHandle(AsHandle(file_));
  file_ = nullptr;
  // The replaced file's attributes (read-only, hidden, ...) go to the new
  // one, as its mode does on other systems; the temporary file's own hidden
  // attribute was for its name only.
  const DWORD replaced = ::GetFileAttributesW(target_.c_str());
  const bool replacing = replaced != INVALID_FILE_ATTRIBUTES;
  const DWORD kept = replacing ? (replaced & kKeptAttributes) : 0;
  ::SetFileAttributesW(temporary_.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
  // A read-only file refuses to be replaced until it no longer is.
  if (replacing && (replaced & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(target_.c_str(), replaced & ~FILE_ATTRIBUTE_READONLY);
  }
  // A plain rename refuses an existing target on Windows.
  const DWORD how = (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH;
  if (!::MoveFileExW(temporary_.c_str(), target_.c_str(), how)) {
    const DWORD error = ::GetLastError();
    if (alreadyThere != nullptr) *alreadyThere = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    errorText = SystemErrorText(ReplaceError(target_, error));
    if (replacing) ::SetFileAttributesW(target_.c_str(), replaced);
    Discard();
    return false;
  }
  temporary_.clear();
  Discard();
  return true;
}

void PendingFile::Discard() noexcept {
  if (file_ != nullptr) {
    ::CloseHandle(AsHandle(file_));
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }
  UnregisterTemporaryName(pendingSlot_);
  pendingSlot_ = -1;
}

std::optional<FileKey> KeyOf(const std::filesystem::path& path) {
  // Opened for nothing but its attributes, through links; a folder too.
  HANDLE handle =
      ::CreateFileW(path.empty() ? L"." : path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileKey{information.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

void RemoveFileQuietly(const std::filesystem::path& path) noexcept { ::DeleteFileW(path.c_str()); }

bool FolderIgnoresCase(const std::filesystem::path&) { return true; }

std::filesystem::path CaseFolded(const std::filesystem::path& name) {
  std::wstring folded = name.native();
  if (!folded.empty()) ::CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

void KeepCopy(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
  error.clear();
  std::filesystem::copy_file(from, to, error);
}

std::uint8_t* ZeroedPages(std::size_t size, std::size_t) noexcept {
  // Large pages need a privilege no user has by default.
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeZeroedPages(std::uint8_t* pages, std::size_t) noexcept { VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace tamberlo::platform

namespace tamberlo {

std::size_t UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  const int count = ::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) ? std::popcount(process) : 0;
  return count > 0 ? static_cast<std::size_t>(count) : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tamberlo
