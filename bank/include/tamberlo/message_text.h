#pragma once

// Names and values as messages, lists and the listing file show them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamberlo {

// UTF-8 text for showing or listing a name. Bytes (or UTF-16 units on
// Windows) that do not form valid text become U+FFFD, and control
// characters are escaped (see EscapeControlCharacters), so that a name
// cannot start a line of its own.
std::string DisplayText(const std::filesystem::path& path);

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
