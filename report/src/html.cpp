// One self-contained page: its styles inline, every picture and sound in a
// data: URI, and a policy that lets it load nothing from anywhere else.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "format.h"
#include "pictures.h"
#include "tamberlo/report.h"
#include "tamberlo/settings.h"

namespace tamberlo::report {
namespace {

// The state classes are spelt as the states themselves, because the matrix and the articles write
// row.state as a class name. A new state needs a rule here to get a colour.
constexpr const char* kStyle = R"(
body{font:14px/1.4 "DejaVu Sans",sans-serif;margin:1.5em;color:#222;background:#fafafa}
h1{font-size:1.4em;margin:0 0 .5em}h2{font-size:1.05em;margin:0 0 .3em}h3{font-size:1em;margin:0 0 .2em}
table{border-collapse:collapse;margin:0 0 1.2em}td,th{border:1px solid #ccc;padding:2px 8px;text-align:left}
td.n{text-align:right}
.recorded{background:#bfe3bf}.placeholder{background:#f6dc84}.untranslated{background:#d3caf1}
.missing{background:#f5b8b8}.damaged{background:#e28a8a}
#matrix{display:flex;flex-wrap:wrap;gap:.6em 2.5em;margin:0 0 1.2em}
.counts{margin:0 0 .3em;font-size:.85em}.counts span{padding:0 .4em;margin-right:.3em;border-radius:2px}
.cells{display:grid;gap:2px}
a.cell{display:block;font-size:11px;line-height:18px;text-align:center;color:#222;text-decoration:none;border-radius:2px}
a.cell.flagged{box-shadow:inset 0 -3px #b03a2e}a.cell:hover,a.cell:focus{outline:2px solid #1f5f99}
article{background:#fff;border:1px solid #ddd;border-radius:4px;padding:.6em .8em;margin:0 0 .8em;
display:grid;grid-template-columns:auto auto;gap:.3em 1em;align-items:center;
content-visibility:auto;contain-intrinsic-size:auto 220px}
article:target{outline:2px solid #1f5f99}
article>header,article>.text,article>.flags,article>.figures{grid-column:1/3}
.text{font-size:1.2em;margin:0}.flags{margin:0;padding:0;list-style:none}
.flag{display:inline-block;background:#c0392b;color:#fff;border-radius:3px;padding:0 6px;margin:0 4px 2px 0}
.figures{color:#555;margin:0;font-size:.9em}
svg.waveform{background:#f0f4f8;width:600px;height:64px}svg.waveform polyline{fill:none;stroke:#1f5f99;stroke-width:.6}
img.spectrogram{width:192px;height:64px;image-rendering:pixelated}
audio{grid-column:1/3;height:32px}
)";

// Replaces both kinds of quotes too, so the result fits an attribute as well as running text. It
// goes over the input once, so the ampersands it writes are not replaced again; calling it twice
// on one text would show the entities to the reader.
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

// Only the text is escaped. The class is written as given and has to be a plain name.
std::string Cell(const std::string& text, const char* cls = nullptr) {
  return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + Escaped(text) + "</td>";
}

// One line per language budget, in the report's order. The limit in the first "of" column is the
// same kMaxSampleData for each language, while the seconds that fit come from the budget itself.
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

// A row's place on the page, for the matrix to link to: of letters,
// digits and '-' alone, as a link names it.
std::string RowId(const Row& row) {
  // Used for the article's id and for the link to it, so the two agree whatever the language is
  // called: "pt_BR" and 12 give "row-pt-BR-12" in both places.
  std::string id = "row-" + row.language + "-" + std::to_string(row.number);
  for (char& c : id) {
    // Compared as ranges, so that no locale decides what a letter is. A letter outside ASCII
    // becomes one '-' for each of its bytes.
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!plain) c = '-';
  }
  return id;
}

// Separated by spaces, in the order the row holds its flags, and empty for a row without flags.
// The names come from the fixed table, so the callers can put them in an attribute as they are.
std::string FlagNames(const Row& row) {
  std::string names;
  for (const FlagFigure& f : row.flags) names += (names.empty() ? "" : " ") + std::string(FlagName(f.flag));
  return names;
}

// The matrix's cells a line: 256 prompts in a square.
constexpr std::size_t kCellsALine = 16;

// The states in the order the matrix counts them.
constexpr const char* kStates[] = {"recorded", "placeholder", "untranslated", "missing", "damaged"};

// Which prompts each language has, as status gives it: for each language
// a grid of a cell per prompt in number order, coloured by its state
// (marked below when it has flags), its number in it, its name, state and
// flags in its tooltip, linked to its row; and how many are in each state.
std::string LanguageMatrix(const Report& report) {
  std::string out = "<div id=\"matrix\">";
  for (const std::string& language : report.languages) {
    // Pointers into report.rows, which does not change while the page is written; this saves
    // copying the samples and spectrograms a row may hold.
    std::vector<const Row*> rows;
    for (const Row& row : report.rows) {
      if (row.language == language) rows.push_back(&row);
    }
    // The report's rows may stand in another order than by number. Rows that share a number keep
    // the report's order among themselves.
    std::stable_sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->number < b->number; });
    std::map<std::string, std::size_t> counts;
    for (const Row* row : rows) ++counts[row->state];
    out += "<section class=\"language\" data-language=\"" + Escaped(language) + "\"><h3>" + Escaped(language) +
           "</h3><p class=\"counts\">";
    // Walks the fixed list and not the map, which would give the states alphabetically. States
    // without rows are skipped, and a state missing from kStates would get its cells but no count.
    for (const char* state : kStates) {
      if (counts.contains(state))
        out += "<span class=\"" + std::string(state) + "\">" + state + " " + std::to_string(counts[state]) + "</span>";
    }
    // Sixteen cells a line, fewer for fewer prompts.
    out += "</p><div class=\"cells\" style=\"grid-template-columns:repeat(" +
           std::to_string(std::clamp<std::size_t>(rows.size(), 1, kCellsALine)) + ",2.2em)\">";
    for (const Row* row : rows) {
      // Put together from plain text and escaped once as a whole below. A row might read "7 hello,
      // de: recorded; clipped quiet", with the detail in brackets after the state when there is
      // one.
      std::string title = std::to_string(row->number) + " " + row->name + ", " + language + ": " + row->state;
      if (!row->detail.empty()) title += " (" + row->detail + ")";
      if (!row->flags.empty()) title += "; " + FlagNames(*row);
      // The link's target has to come from RowId, as the article's id does, or the click would
      // lead nowhere.
      out += "<a class=\"cell " + Escaped(row->state) + (row->flags.empty() ? "" : " flagged") + "\" href=\"#" +
             RowId(*row) + "\" data-number=\"" + std::to_string(row->number) + "\" data-state=\"" +
             Escaped(row->state) + "\" title=\"" + Escaped(title) + "\">" + std::to_string(row->number) + "</a>";
    }
    out += "</div></section>";
  }
  return out + "</div>";
}

// Expects a measured row, since the device's figures are written in any case. The source's figures
// go before them when the row has a source. The result is HTML already, its free texts escaped, so
// the caller must not escape it again.
std::string Figures(const Row& row) {
  std::string out;
  if (row.source) {
    const SignalFigures& s = row.source->signal;
    // Levels are absent when the figures come from SpokenSource, and the noise floor is then left
    // out. A peak or loudness of minus infinity is written as "-inf".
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

// The data- attributes repeat the row's language, number, name, state and flags in plain form, so
// that the page can be searched or tested without taking its visible text apart.
std::string RowArticle(const Row& row) {
  std::string out = "<article class=\"row\" id=\"" + RowId(row) + "\" data-language=\"" + Escaped(row.language) +
                    "\" data-number=\"" + std::to_string(row.number) + "\" data-name=\"" + Escaped(row.name) +
                    "\" data-state=\"" + Escaped(row.state) + "\" data-flags=\"" + FlagNames(row) + "\">";
  out += "<header><h2>" + std::to_string(row.number) + " " + Escaped(row.name) + " &middot; " + Escaped(row.language) +
         " &middot; <span class=\"" + Escaped(row.state) + "\">" + Escaped(row.state) + "</span></h2></header>";
  if (!row.text.empty()) out += "<p class=\"text\">" + Escaped(row.text) + "</p>";
  if (!row.detail.empty()) out += "<p class=\"figures\">" + Escaped(row.detail) + "</p>";
  if (!row.flags.empty()) {
    out += "<ul class=\"flags\">";
    for (const FlagFigure& f : row.flags) {
      // FlagText gives the name with its figure for the reader, while data-flag holds the bare
      // name.
      out += "<li class=\"flag\" data-flag=\"" + std::string(FlagName(f.flag)) + "\">" + Escaped(FlagText(f)) + "</li>";
    }
    out += "</ul>";
  }
  // Without a measurement there are no figures or samples, so the article closes after its texts
  // and flags.
  if (!row.measured) return out + "</article>\n";
  out += "<p class=\"figures\">" + Figures(row) + "</p>";
  // The view box is in the units WaveformPoints writes, columns across and kWaveformHeight down.
  // Without preserveAspectRatio "none" the picture would keep its own proportions and not fill the
  // size the style gives it.
  out += "<svg class=\"waveform\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         std::to_string(kWaveformColumns) + " " + Decimal(kWaveformHeight, 0) +
         "\" preserveAspectRatio=\"none\"><polyline points=\"" + WaveformPoints(row.samples) + "\"/></svg>";
  // A row can have a source and no spectrogram: when its signals were not kept, or when its
  // figures came from SpokenSource.
  if (row.source && !row.spectrogram.db.empty()) {
    // The floor has to be the one MeasureSource gave MakeSpectrogram, so that the darkest colour
    // falls on the lowest level the picture holds.
    out += "<img class=\"spectrogram\" alt=\"spectrogram of the source\" src=\"" +
           SpectrogramDataUri(row.spectrogram, kSpectrogramFloorDb) + "\">";
  }
  // Plays the samples kept by MeasureDevice. With keepSignals off the row has none, and both the
  // waveform and the player would be empty. Base64 makes four characters of three bytes, so the
  // sounds take a third more room in the page than in memory.
  out += "<audio class=\"player\" controls preload=\"none\" src=\"" + WavDataUri(row.samples, row.device.rate) +
         "\"></audio>";
  return out + "</article>\n";
}

}  // namespace

// Writes the rows in the order they stand in the report. The words "with flags (first)" hold only
// if the caller has put the flagged rows ahead.
std::string HtmlText(const Report& report) {
  // The policy admits inline styles and data: pictures and sounds. A script, a font or a linked
  // file added to the page would be refused until the policy names it.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "media-src data:; style-src 'unsafe-inline'\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>Report of " +
      Escaped(report.title) + "</title><style>" + kStyle + "</style></head><body>\n";
  // Counts rows with at least one flag, not the flags: a row with three adds 1.
  std::size_t flagged = 0;
  for (const Row& row : report.rows) flagged += row.flags.empty() ? 0 : 1;
  out += "<h1>Report of " + Escaped(report.title) + "</h1><p>" + std::to_string(report.rows.size()) + " rows, " +
         std::to_string(flagged) + " with flags (first); quiet and loud: more than " + Decimal(report.spreadLu, 1) +
         " LU from the median of their language.</p>\n";
  out += "<h2>Budget</h2>" + BudgetTable(report) +
         "\n<h2>Languages</h2><p class=\"counts\">A cell for each prompt, coloured by its state, a red line under it "
         "when it has flags; its name in its tooltip, its row a click away.</p>" +
         LanguageMatrix(report) + "\n<h2>Prompts</h2>\n";
  for (const Row& row : report.rows) out += RowArticle(row);
  return out + "</body></html>\n";
}

}  // namespace tamberlo::report
