#pragma once

// The library's UTF-8 text as the wide text the Windows API takes.

#include <filesystem>
#include <string>

inline std::wstring Wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}
