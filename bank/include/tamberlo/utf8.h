#pragma once

#include <string>
#include <string_view>

namespace tamberlo {

// Text made valid UTF-8: a sequence that is not well formed becomes one
// U+FFFD for its longest valid beginning; every valid byte is kept.
std::string Utf8Sanitized(std::string_view bytes);

// UTF-16 (Windows' names and texts) as UTF-8; a lone surrogate becomes
// U+FFFD.
std::string Utf16ToUtf8(std::wstring_view units);

}  // namespace tamberlo
