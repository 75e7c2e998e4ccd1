#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamberlo {

// The longest value an environment variable can hold on Windows, in UTF-16
// units; a longer PATH would not reach the programs started with it.
inline constexpr std::size_t kMaxPathValueLength = 32767;

// Whether two PATH entries name the same folder: compared case-insensitively
// (ASCII letters; other letters must match exactly) with one trailing
// backslash ignored.
bool SamePathEntry(std::wstring_view a, std::wstring_view b);

// The PATH value with folder appended as one more entry, every other
// character as it was; nothing when an entry already names folder. Throws
// when folder cannot be an entry or the value would grow past
// kMaxPathValueLength.
std::optional<std::wstring> PathWithEntry(std::wstring_view path, std::wstring_view folder);

// The PATH value without its last entry naming folder (and the separator
// that joined it), every other character as it was; nothing when no entry
// names folder. Throws when folder cannot be an entry.
std::optional<std::wstring> PathWithoutEntry(std::wstring_view path, std::wstring_view folder);

}  // namespace tamberlo
