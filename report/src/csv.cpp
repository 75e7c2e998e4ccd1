// One line per row for a spreadsheet: the figures as plain numbers, each
// flag in a column of its own name holding its figure.

#include <string>

#include "format.h"
#include "tamberlo/report.h"

namespace tamberlo::report {
namespace {

// RFC 4180 quoting; a text a spreadsheet would take for a formula gets a
// leading apostrophe, so that opening the report runs nothing.
std::string Text(const std::string& cell) {
  std::string text = cell;
  if (!text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos) text.insert(0, "'");
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Number(double value, int decimals) { return Decimal(value, decimals, ""); }

std::string FlagCell(const Row& row, Flag flag) {
  for (const FlagFigure& f : row.flags) {
    if (f.flag != flag) continue;
    switch (flag) {
      case Flag::kClipped:
        return std::to_string(static_cast<std::uint64_t>(f.value));
      case Flag::kSilent:
        return std::to_string(f.samples);
      case Flag::kPlaceholder:
        return "1";
      default:
        return Number(f.value, 2);
    }
  }
  return "";
}

}  // namespace

std::string CsvText(const Report& report) {
  // A byte order mark, so that a spreadsheet reads the texts as UTF-8.
  std::string out = "\xEF\xBB\xBF";
  out +=
      "language,number,name,state,text,detail,source_seconds,source_rate,source_peak_dbfs,source_loudness_lufs,"
      "device_seconds,device_rate,device_peak_dbfs,device_loudness_lufs,flags";
  for (const Flag flag : kFlags) out += std::string(",") + FlagName(flag);
  out += ",clipped_samples\r\n";
  for (const Row& row : report.rows) {
    std::string flags;
    for (const FlagFigure& f : row.flags) flags += (flags.empty() ? "" : " ") + std::string(FlagName(f.flag));
    out += Text(row.language) + "," + std::to_string(row.number) + "," + Text(row.name) + "," + Text(row.state) + "," +
           Text(row.text) + "," + Text(row.detail) + ",";
    if (row.source) {
      const SignalFigures& s = row.source->signal;
      out += Number(s.seconds, 3) + "," + std::to_string(s.rate) + "," + Number(s.peakDbfs, 2) + "," +
             Number(s.loudnessLufs, 2);
    } else {
      out += ",,,";
    }
    out += ",";
    if (row.measured) {
      out += Number(row.device.seconds, 3) + "," + std::to_string(row.device.rate) + "," +
             Number(row.device.peakDbfs, 2) + "," + Number(row.device.loudnessLufs, 2);
    } else {
      out += ",,,";
    }
    out += "," + flags;
    for (const Flag flag : kFlags) out += "," + FlagCell(row, flag);
    std::string clippedSamples;
    for (const FlagFigure& f : row.flags) {
      if (f.flag == Flag::kClipped) clippedSamples = std::to_string(f.samples);
    }
    out += "," + clippedSamples + "\r\n";
  }
  return out;
}

}  // namespace tamberlo::report
