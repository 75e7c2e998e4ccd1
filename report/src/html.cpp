// One self-contained page: its styles inline, every picture and sound in a
// data: URI, and a policy that lets it load nothing from anywhere else.

#include <map>
#include <string>

#include "format.h"
#include "pictures.h"
#include "tamberlo/report.h"
#include "tamberlo/settings.h"

namespace tamberlo::report {
namespace {

constexpr const char* kStyle = R"(
body{font:14px/1.4 "DejaVu Sans",sans-serif;margin:1.5em;color:#222;background:#fafafa}
h1{font-size:1.4em;margin:0 0 .5em}h2{font-size:1.05em;margin:0 0 .3em}
table{border-collapse:collapse;margin:0 0 1.2em}td,th{border:1px solid #ccc;padding:2px 8px;text-align:left}
td.n{text-align:right}
.recorded{background:#dcefdc}.placeholder{background:#fff1c7}.missing,.damaged{background:#f6d0d0}
.untranslated{background:#e4e0f4}
article{background:#fff;border:1px solid #ddd;border-radius:4px;padding:.6em .8em;margin:0 0 .8em;
display:grid;grid-template-columns:auto auto;gap:.3em 1em;align-items:center}
article>header,article>.text,article>.flags,article>.figures{grid-column:1/3}
.text{font-size:1.2em;margin:0}.flags{margin:0;padding:0;list-style:none}
.flag{display:inline-block;background:#c0392b;color:#fff;border-radius:3px;padding:0 6px;margin:0 4px 2px 0}
.figures{color:#555;margin:0;font-size:.9em}
svg.waveform{background:#f0f4f8;width:600px;height:64px}svg.waveform polyline{fill:none;stroke:#1f5f99;stroke-width:.6}
img.spectrogram{width:192px;height:64px;image-rendering:pixelated}
audio{grid-column:1/3;height:32px}
)";

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Cell(const std::string& text, const char* cls = nullptr) {
  return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + Escaped(text) + "</td>";
}

std::string BudgetTable(const Report& report) {
  std::string out =
      "<table id=\"budget\"><tr><th>language</th><th>sample bytes</th><th>of</th><th>left</th>"
      "<th>seconds</th><th>of</th><th>at</th><th>fits</th></tr>";
  for (const LanguageBudget& b : report.budgets) {
    out += "<tr>" + Cell(b.language) + Cell(std::to_string(b.budget.sampleBytes), "n") +
           Cell(std::to_string(kMaxSampleData), "n") + Cell(std::to_string(b.budget.BytesLeft()), "n") +
           Cell(Decimal(b.budget.SecondsUsed(), 2), "n") + Cell(Decimal(b.budget.SecondsThatFit(), 2), "n") +
           Cell(std::to_string(b.budget.rate) + " Hz") + Cell(b.budget.Fits() ? "yes" : "no") + "</tr>";
  }
  return out + "</table>";
}

// Which prompts each language has, as status gives it.
std::string LanguageMatrix(const Report& report) {
  std::map<std::int32_t, std::pair<std::string, std::map<std::string, std::string>>> prompts;
  for (const Row& row : report.rows) {
    auto& prompt = prompts[row.number];
    prompt.first = row.name;
    prompt.second[row.language] = row.state;
  }
  std::string out = "<table id=\"matrix\"><tr><th>number</th><th>name</th>";
  for (const std::string& language : report.languages) out += "<th>" + Escaped(language) + "</th>";
  out += "</tr>";
  for (const auto& [number, prompt] : prompts) {
    out += "<tr>" + Cell(std::to_string(number), "n") + Cell(prompt.first);
    for (const std::string& language : report.languages) {
      const auto state = prompt.second.find(language);
      const std::string word = state == prompt.second.end() ? "" : state->second;
      out += Cell(word, word.c_str());
    }
    out += "</tr>";
  }
  return out + "</table>";
}

std::string Figures(const Row& row) {
  std::string out;
  if (row.source) {
    const SignalFigures& s = row.source->signal;
    out += "source " + Escaped(row.source->format.container + " " + row.source->format.encoding) + " " +
           std::to_string(s.rate) + " Hz, " + Decimal(s.seconds, 2) + " s, peak " + Decimal(s.peakDbfs, 1) + " dBFS, " +
           Decimal(s.loudnessLufs, 1) + " LUFS" +
           (row.source->levels ? ", floor " + Decimal(row.source->levels->noiseFloorDbfs, 1) + " dBFS" : "") + "; ";
  }
  const SignalFigures& d = row.device;
  return out + "device " + std::to_string(d.rate) + " Hz, " + std::to_string(d.samples) + " samples, " +
         Decimal(d.seconds, 2) + " s, peak " + Decimal(d.peakDbfs, 1) + " dBFS, " + Decimal(d.loudnessLufs, 1) +
         " LUFS";
}

std::string RowArticle(const Row& row) {
  std::string flags;
  for (const FlagFigure& f : row.flags) flags += (flags.empty() ? "" : " ") + std::string(FlagName(f.flag));
  std::string out = "<article class=\"row\" data-language=\"" + Escaped(row.language) + "\" data-number=\"" +
                    std::to_string(row.number) + "\" data-name=\"" + Escaped(row.name) + "\" data-state=\"" +
                    Escaped(row.state) + "\" data-flags=\"" + flags + "\">";
  out += "<header><h2>" + std::to_string(row.number) + " " + Escaped(row.name) + " &middot; " + Escaped(row.language) +
         " &middot; <span class=\"" + Escaped(row.state) + "\">" + Escaped(row.state) + "</span></h2></header>";
  if (!row.text.empty()) out += "<p class=\"text\">" + Escaped(row.text) + "</p>";
  if (!row.detail.empty()) out += "<p class=\"figures\">" + Escaped(row.detail) + "</p>";
  if (!row.flags.empty()) {
    out += "<ul class=\"flags\">";
    for (const FlagFigure& f : row.flags) {
      out += "<li class=\"flag\" data-flag=\"" + std::string(FlagName(f.flag)) + "\">" + Escaped(FlagText(f)) + "</li>";
    }
    out += "</ul>";
  }
  if (!row.measured) return out + "</article>\n";
  out += "<p class=\"figures\">" + Figures(row) + "</p>";
  out += "<svg class=\"waveform\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         std::to_string(kWaveformColumns) + " " + Decimal(kWaveformHeight, 0) +
         "\" preserveAspectRatio=\"none\"><polyline points=\"" + WaveformPoints(row.samples) + "\"/></svg>";
  if (row.source && !row.spectrogram.db.empty()) {
    out += "<img class=\"spectrogram\" alt=\"spectrogram of the source\" src=\"" +
           SpectrogramDataUri(row.spectrogram, kSpectrogramFloorDb) + "\">";
  }
  out += "<audio class=\"player\" controls preload=\"none\" src=\"" + WavDataUri(row.samples, row.device.rate) +
         "\"></audio>";
  return out + "</article>\n";
}

}  // namespace

std::string HtmlText(const Report& report) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "media-src data:; style-src 'unsafe-inline'\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>Report of " +
      Escaped(report.title) + "</title><style>" + kStyle + "</style></head><body>\n";
  std::size_t flagged = 0;
  for (const Row& row : report.rows) flagged += row.flags.empty() ? 0 : 1;
  out += "<h1>Report of " + Escaped(report.title) + "</h1><p>" + std::to_string(report.rows.size()) + " rows, " +
         std::to_string(flagged) + " with flags (first); quiet and loud: more than " + Decimal(report.spreadLu, 1) +
         " LU from the median of their language.</p>\n";
  out += "<h2>Budget</h2>" + BudgetTable(report) + "\n<h2>Languages</h2>" + LanguageMatrix(report) +
         "\n<h2>Prompts</h2>\n";
  for (const Row& row : report.rows) out += RowArticle(row);
  return out + "</body></html>\n";
}

}  // namespace tamberlo::report
