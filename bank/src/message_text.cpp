/*
 * Turns names, paths, typed text and numbers into text for messages. The functions that show names
 * or input pass through EscapeControlCharacters last, so a control character or line separator in
 * them appears as a visible escape rather than acting on the output. GroupedNumber and NameList
 * only format, and NameList expects names ready to print.
 */
#include "tamberlo/message_text.h"

#include <algorithm>
#include <system_error>

#include "tamberlo/utf8.h"

namespace tamberlo {

std::string EscapeControlCharacters(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and pass the
    // test for control characters below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    // Past the end this gives 0, which matches no second or third byte tested below, so a sequence
    // cut short is copied as it is.
    const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    char32_t escaped = 0;
    std::size_t length = 0;
    if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      escaped = next(1);
      length = 2;
    } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      // E2 80 A8 gives 0x2000 + 0xA8 - 0x80 = 0x2028, the line separator; A9 gives the paragraph
      // separator.
      escaped = 0x2000 + next(2) - 0x80;
      length = 3;
    }
    if (length == 0) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u{";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(escaped >> shift) & 0xF];
    out += '}';
    i += length - 1;
  }
  return out;
}

// Cuts only where a UTF-8 character starts, so none is split. "añb" with a limit of 2 is cut at
// byte 3 and gives "añ... (4 bytes)", the size being that of the whole text.
std::string ShortenedText(std::string_view text, std::size_t maxCharacters) {
  std::size_t characters = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a sequence
    if (characters == maxCharacters) {
      cut = i;
      break;
    }
    ++characters;
  }
  if (cut == 0) return std::string(text);
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string EscapedName(const std::filesystem::path& path) {
#ifdef _WIN32
  return EscapeControlCharacters(Utf16ToUtf8(path.native()));
#else
  return EscapeControlCharacters(Utf8Sanitized(path.native()));
#endif
}

std::string EscapedAbsolutePath(const std::filesystem::path& path) {
  std::error_code ec;
  // An empty path, like ".", is the current folder.
  std::filesystem::path full = std::filesystem::absolute(path.empty() ? std::filesystem::path(".") : path, ec);
  // A failure is not reported: the path is shown as it was given.
  if (ec) full = path;
  full = full.lexically_normal();
  // "folder/." and "folder/" name the folder itself.
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  return EscapedName(full);
}

std::string EscapedNameBytes(const std::filesystem::path& name) {
#ifdef _WIN32
  return EscapedName(name);
#else
  return EscapeControlCharacters(name.native());
#endif
}

std::string EscapedEcho(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  text =
      begin == std::string_view::npos ? std::string_view() : text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
  // Shortened before escaping, so the limit counts typed characters and no escape is cut in half.
  return EscapeControlCharacters(ShortenedText(text, kEchoedTextLimit));
}

std::string GroupedNumber(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  if (digits.size() < 5) return digits;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // 12345 has three digits left at index 2 and becomes 12,345; four digits stay ungrouped.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string Quoted(std::string_view text) { return "\"" + EscapeControlCharacters(text) + "\""; }

std::string NameList(std::span<const std::string> names, std::size_t most, std::size_t count) {
  // count may exceed the names passed, when only some were kept. Raising it to at least their
  // number keeps count - shown from wrapping below zero.
  count = std::max(count, names.size());
  const std::size_t shown = std::min(names.size(), most);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    const bool last = i + 1 == shown && shown == count;
    text += (i == 0 ? "" : last ? " and " : ", ") + names[i];
  }
  if (shown < count) text += " and " + std::to_string(count - shown) + " more";
  return text;
}

}  // namespace tamberlo
