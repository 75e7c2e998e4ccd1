// The terminal table: one line per row within kTableWidth columns, its
// flags in words on the lines below it.

#include <algorithm>
#include <string>

#include "format.h"
#include "tamberlo/message_text.h"
#include "tamberlo/report.h"

namespace tamberlo::report {
namespace {

constexpr std::size_t kNameWidth = 20;
constexpr std::size_t kIndent = 8;  // flags and reasons under their row

// Columns a code point takes on a terminal: two for the wide scripts
// (Chinese, Japanese, Korean, full-width forms), one otherwise.
std::size_t ColumnsOf(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                    (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

struct CodePoint {
  char32_t value;
  std::size_t bytes;
};

CodePoint At(const std::string& text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t bytes = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
  char32_t value = bytes == 1 ? lead : lead & (0x7F >> bytes);
  for (std::size_t k = 1; k < bytes && i + k < text.size(); ++k) value = value << 6 | (text[i + k] & 0x3F);
  return {value, std::min(bytes, text.size() - i)};
}

std::size_t ColumnsOf(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); i += At(text, i).bytes) columns += ColumnsOf(At(text, i).value);
  return columns;
}

// text on one line, cut to width columns (a "~" where it was cut) and
// padded to them.
std::string Fit(std::string text, std::size_t width) {
  text = EscapeControlCharacters(text);  // nothing a terminal would take for a command
  std::size_t used = ColumnsOf(text);
  if (used > width) {
    std::string cut;
    used = 0;
    for (std::size_t i = 0; i < text.size();) {
      const CodePoint c = At(text, i);
      if (used + ColumnsOf(c.value) > width - 1) break;
      cut.append(text, i, c.bytes);
      used += ColumnsOf(c.value);
      i += c.bytes;
    }
    text = cut + "~";
    ++used;
  }
  return text + std::string(width - used, ' ');
}

std::string Right(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

}  // namespace

std::string TableText(const Report& report) {
  std::string out = Right("number", 6) + "  " + Fit("name", kNameWidth) + "  " + Fit("language", 8) + "  " +
                    Fit("state", 12) + "  " + Right("secs", 6) + "  " + Right("source", 7) + "  " + Right("device", 7) +
                    "  " + Right("LUFS", 6) + "\n";
  out += Right("", 6) + "  " + Fit("", kNameWidth) + "  " + Fit("", 8) + "  " + Fit("", 12) + "  " + Right("", 6) +
         "  " + Right("peak", 7) + "  " + Right("peak", 7) + "  " + Right("device", 6) + "\n";
  for (const Row& row : report.rows) {
    std::string line = Right(std::to_string(row.number), 6) + "  " + Fit(row.name, kNameWidth) + "  " +
                       Fit(row.language, 8) + "  " + Fit(row.state, 12);
    if (row.measured) {
      line += "  " + Right(Decimal(row.device.seconds, 2), 6) + "  " +
              Right(row.source ? Decimal(row.source->signal.peakDbfs, 1) : "", 7) + "  " +
              Right(Decimal(row.device.peakDbfs, 1), 7) + "  " + Right(Decimal(row.device.loudnessLufs, 1), 6);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    for (const FlagFigure& flag : row.flags) out += std::string(kIndent, ' ') + FlagText(flag) + "\n";
    if (!row.detail.empty()) {
      std::string detail = Fit(row.detail, kTableWidth - kIndent);
      while (!detail.empty() && detail.back() == ' ') detail.pop_back();
      out += std::string(kIndent, ' ') + detail + "\n";
    }
  }
  return out;
}

}  // namespace tamberlo::report
