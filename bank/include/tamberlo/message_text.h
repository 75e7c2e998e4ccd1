#pragma once

// Names and values as messages, lists and the listing file show them.
// Everything shown here has its control characters escaped (see
// EscapeControlCharacters), so that no name or value can start a line of
// its own or move the cursor; the functions differ in what else they do.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tamberlo {

// A name as valid UTF-8 text: bytes (or UTF-16 units on Windows) that do
// not form valid text become U+FFFD. For the window's list, the listing
// file and messages.
std::string EscapedName(const std::filesystem::path& name);

// A path made absolute and normalised, as EscapedName shows it; an empty
// path is the current folder. For messages about files and folders.
std::string EscapedAbsolutePath(const std::filesystem::path& path);

// A name's own bytes: on Linux, bytes that are not UTF-8 go out as they
// are, so that a script reading the command line's lists gets the very
// name the system holds; on Windows as EscapedName.
std::string EscapedNameBytes(const std::filesystem::path& name);

// Characters of a rejected text shown back in a message, so that a long
// paste cannot make the message wider than a screen.
inline constexpr std::size_t kEchoedTextLimit = 40;

// A text the user gave, echoed by a message that refuses it: without the
// blanks around it, cut to kEchoedTextLimit characters.
std::string EscapedEcho(std::string_view text);

// A name or value as a message names it: in double quotes.
std::string Quoted(std::string_view text);

// How many names a message lists before it counts the rest: a terminal
// scrolls back, while the window's message box must fit on the screen.
inline constexpr std::size_t kMostNamedInAMessage = 20;
inline constexpr std::size_t kMostNamedInABox = 10;

// names as a message lists them, "a, b and c"; of more than most, the
// first most and a count of the rest, "a, b and 3 more". count is how many
// there are in all, when names holds only the first of them.
std::string NameList(std::span<const std::string> names, std::size_t most = kMostNamedInAMessage,
                     std::size_t count = 0);

// A count as messages write it: from five digits on in groups of three
// ("4,192,240"), so that a size is read at a glance; shorter ones as they
// are ("2064").
std::string GroupedNumber(std::uint64_t number);

// Control characters written out: C0 controls and DEL as \xHH, the C1
// controls and the line and paragraph separators as \u{HHHH}. Every other
// byte, valid UTF-8 or not, is kept.
std::string EscapeControlCharacters(std::string_view text);

// text cut to at most maxCharacters characters (whole UTF-8 sequences),
// with "..." and the full length when it was longer.
std::string ShortenedText(std::string_view text, std::size_t maxCharacters);

}  // namespace tamberlo
