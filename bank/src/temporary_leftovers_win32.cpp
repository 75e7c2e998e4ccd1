// Leftover hidden files of processes that were ended mid-save, found and
// removed by a later save; a live process's own hidden files are held
// open without sharing their deletion, so that no sweep can take them.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform.h"

namespace tamberlo::platform {
namespace {

// Whether a process of that id runs. One that cannot be opened for another
// reason than its absence is taken to run.
bool ProcessRuns(unsigned long process) {
  HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool runs = !::GetExitCodeProcess(handle, &code) || code == STILL_ACTIVE;
  ::CloseHandle(handle);
  return runs;
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder) noexcept {
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(L".") : folder;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((base / L".tamberlo-*.part").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const unsigned long self = ::GetCurrentProcessId();
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const std::optional<unsigned long> process = TemporaryNameProcess(found.cFileName);
    if (!process || *process == self || ProcessRuns(*process)) continue;
    // A file another process holds open cannot be deleted: it stays.
    ::DeleteFileW((base / found.cFileName).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

void TemporaryHold::Hold(const std::filesystem::path& path) noexcept {
  Release();
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  file_ = handle == INVALID_HANDLE_VALUE ? kNoFile : handle;
}

void TemporaryHold::Release() noexcept {
  if (file_ == kNoFile) return;
  ::CloseHandle(file_);
  file_ = kNoFile;
}

}  // namespace tamberlo::platform
