#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamberlo {

// The recording number: the longest run of the digits 0-9 that begins a
// name, as a signed 32-bit decimal. Leading zeros are allowed ("007" is 7).
// An empty run or a value above 2147483647 throws EConvertError naming the
// digit run.
std::int32_t RecordingNumber(std::string_view name);
std::int32_t RecordingNumber(std::wstring_view name);
std::int32_t RecordingNumber(const std::filesystem::path& name);

// Decimal text to a number: leading and trailing blanks, an optional sign,
// digits with at most one decimal separator, an optional exponent (E or e,
// optional sign, digits). Anything else throws EConvertError. The separator
// is the only one accepted; "." is an ordinary character when it is not it.
double StrToFloat(std::string_view text, std::string_view decimalSeparator);

// The gain as the archive uses it: the text converted by StrToFloat and
// stored as the nearest 32-bit float. Text that converts to a value outside
// the float range is refused like text that does not convert.
float GainFromText(std::string_view text, std::string_view decimalSeparator);

// UTF-8 text for showing or listing a name. Bytes (or UTF-16 units on
// Windows) that do not form valid text become U+FFFD, and control
// characters are escaped (see EscapeControlCharacters), so that a name
// cannot start a line of its own.
std::string DisplayText(const std::filesystem::path& path);
std::string Utf8Sanitized(std::string_view bytes);

// A name or value as a message shows it: in double quotes.
std::string Quoted(std::string_view text);

// How many names a message lists before it counts the rest: a terminal
// scrolls back, while the window's message box must fit on the screen.
inline constexpr std::size_t kMostNamedInAMessage = 20;
inline constexpr std::size_t kMostNamedInABox = 10;

// Control characters written out: C0 controls and DEL as \xHH, the C1
// controls and the line and paragraph separators as \u{HHHH}. Every other
// byte, valid UTF-8 or not, is kept.
std::string EscapeControlCharacters(std::string_view text);

// text cut to at most maxCharacters characters (whole UTF-8 sequences),
// with "..." and the full length when it was longer.
std::string ShortenedText(std::string_view text, std::size_t maxCharacters);

// The absolute, normalised form of a path as text, for messages; an empty
// path is the current folder.
std::string FullPathText(const std::filesystem::path& path);

}  // namespace tamberlo
