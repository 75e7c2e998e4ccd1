#pragma once

// Words a user may write in any capitals (a language, a column's name, a
// voice, an extension, a folder on Windows' PATH) are compared with only
// their ASCII letters folded, whatever the locale: under a Latin-1 locale
// the C library's tolower would change bytes of UTF-8 text.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamberlo {

template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
constexpr bool SameInAnyCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](Char x, Char y) { return AsciiLower(x) == AsciiLower(y); });
}
constexpr bool SameInAnyCase(std::string_view a, std::string_view b) { return SameInAnyCase<char>(a, b); }
constexpr bool SameInAnyCase(std::wstring_view a, std::wstring_view b) { return SameInAnyCase<wchar_t>(a, b); }

// text with its ASCII capitals made small.
template <typename Char>
std::basic_string<Char> AsciiLowercase(std::basic_string_view<Char> text) {
  std::basic_string<Char> lower(text);
  for (Char& c : lower) c = AsciiLower(c);
  return lower;
}
inline std::string AsciiLowercase(std::string_view text) { return AsciiLowercase<char>(text); }

// Whether file's extension is extension (".tb", ASCII), in any capitals.
// The name is compared as the system holds it, never converted.
inline bool HasExtension(const std::filesystem::path& file, std::string_view extension) {
  const std::filesystem::path::string_type actual = file.extension().native();
  return std::equal(actual.begin(), actual.end(), extension.begin(), extension.end(),
                    [](auto x, char y) { return AsciiLower(x) == static_cast<decltype(x)>(AsciiLower(y)); });
}

}  // namespace tamberlo
