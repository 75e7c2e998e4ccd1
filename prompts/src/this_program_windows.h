#pragma once

// This program's own file on Windows, whose folder holds what it ships
// beside it (tamberlo-speak.exe, the voice data).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>

namespace tamberlo::prompts {

// Empty when Windows cannot say (GetLastError says why).
inline std::filesystem::path ThisProgramFile() {
  std::wstring self(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return {};
    if (length < self.size()) return std::filesystem::path(self.substr(0, length));
    self.resize(self.size() * 2);
  }
}

}  // namespace tamberlo::prompts
