/*
 * Gives flags their names and texts, answers whether rows carry them, and judges each row against
 * the others of its language. FlagAgainstLanguages goes over the rows in passes: it drops the
 * flags it sets itself, gathers loudness and pace by language, takes the medians, then compares
 * each row with them. Rows must have been measured and finished before, since unmeasured ones are
 * left out and the placeholder flag decides whose pace counts.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "format.h"
#include "rows.h"
#include "tamberlo/ascii_case.h"

namespace tamberlo::report {
namespace {

struct FlagInfo {
  Flag flag;
  const char* name;
};
// Read both ways, by FlagName and FlagNamed. A flag without an entry here has an empty name and
// cannot be asked for by name.
constexpr FlagInfo kNames[] = {
    {Flag::kClipped, "clipped"},
    {Flag::kQuiet, "quiet"},
    {Flag::kLoud, "loud"},
    {Flag::kCutStart, "cut_start"},
    {Flag::kCutEnd, "cut_end"},
    {Flag::kLeadingSilence, "leading_silence"},
    {Flag::kTrailingSilence, "trailing_silence"},
    {Flag::kDcOffset, "dc_offset"},
    {Flag::kNoisy, "noisy"},
    {Flag::kRateOutlier, "rate_outlier"},
    {Flag::kBandLimited, "band_limited"},
    {Flag::kPlaceholder, "placeholder"},
    {Flag::kSilent, "silent"},
};

std::string Fixed(double value, int decimals) { return Decimal(value, decimals); }

// 1 gives "1 run"; 0 and 2 give "0 runs" and "2 runs".
std::string Plural(std::uint64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Characters a reader says: letters, digits and signs, not spaces.
std::size_t SpokenCharacters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of the form 10xxxxxx continue a sequence and are passed over: the two bytes C3 A9 of
    // an accented e count once, for C3.
    if ((byte & 0xC0) != 0x80 && byte != ' ' && byte != '\t') ++count;  // one per UTF-8 sequence
  }
  return count;
}

// Sorts its own copy, leaving the caller's order alone. The values must not be empty; the callers
// pass lists that exist only because something was pushed into them. For -16, -30, -20, -18 it
// gives -19, the mean of the middle two.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Restores the flags' enum order after each addition, the same order FinishRow leaves them in.
void Add(Row& row, FlagFigure figure) {
  row.flags.push_back(figure);
  std::sort(row.flags.begin(), row.flags.end(),
            [](const FlagFigure& a, const FlagFigure& b) { return a.flag < b.flag; });
}

}  // namespace

const char* FlagName(Flag flag) {
  for (const FlagInfo& info : kNames) {
    if (info.flag == flag) return info.name;
  }
  return "";
}

std::optional<Flag> FlagNamed(std::string_view name) {
  for (const FlagInfo& info : kNames) {
    if (SameInAnyCase(name, info.name)) return info.flag;
  }
  return std::nullopt;
}

// What value and samples mean depends on the flag. Clipping keeps its runs in value and its
// samples in samples, so 3 and 41 read "clipped (3 runs, 41 samples)".
std::string FlagText(const FlagFigure& f) {
  const std::string name = FlagName(f.flag);
  switch (f.flag) {
    case Flag::kClipped:
      return name + " (" + Plural(static_cast<std::uint64_t>(f.value), "run") + ", " + Plural(f.samples, "sample") +
             ")";
    case Flag::kQuiet:
    case Flag::kLoud:
      // Decimal writes a minus by itself but no plus, so 6.24 needs the sign put in front to read
      // "+6.2 LU".
      return name + " (" + (f.value > 0 ? "+" : "") + Fixed(f.value, 1) + " LU)";
    case Flag::kCutStart:
    case Flag::kCutEnd:
    case Flag::kNoisy:
      return name + " (" + Fixed(f.value, 1) + " dBFS)";
    case Flag::kLeadingSilence:
    case Flag::kTrailingSilence:
      return name + " (" + Fixed(f.value, 2) + " s)";
    case Flag::kDcOffset:
      return name + " (" + Fixed(f.value, 1) + " %)";
    case Flag::kRateOutlier:
      return name + " (" + Fixed(f.value, 2) + " x)";
    case Flag::kBandLimited:
      return name + " (" + Fixed(f.value, 1) + " dB)";
    case Flag::kSilent:
      return name + " (" + Plural(f.samples, "sample") + ")";
    case Flag::kPlaceholder:
      break;
  }
  return name;
}

bool Row::Has(Flag flag) const {
  return std::any_of(flags.begin(), flags.end(), [&](const FlagFigure& f) { return f.flag == flag; });
}

// With no rows, or nothing in failOn, the answer is false.
bool Report::Fails(std::span<const Flag> failOn) const {
  return std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
    return std::any_of(failOn.begin(), failOn.end(), [&](Flag flag) { return row.Has(flag); });
  });
}

void FlagAgainstLanguages(std::vector<Row>& rows, double spreadLu) {
  for (Row& row : rows) {
    // Without this a second call would add the same flags twice, or keep those judged by old
    // medians.
    std::erase_if(row.flags, [](const FlagFigure& f) {
      return f.flag == Flag::kQuiet || f.flag == Flag::kLoud || f.flag == Flag::kRateOutlier;
    });
  }
  std::map<std::string, std::vector<double>> loudness;
  std::map<std::string, std::vector<double>> pace;  // seconds per character
  // Both passes below ask this one function, so a row with a pace in the second has put it into
  // its language's median in the first. The checks on characters and seconds also keep zero out of
  // both divisions.
  const auto paceOf = [](const Row& row) -> std::optional<double> {
    const std::size_t characters = SpokenCharacters(row.text);
    if (!row.measured || row.Has(Flag::kPlaceholder) || characters == 0 || row.device.seconds <= 0) return {};
    return row.device.seconds / static_cast<double>(characters);
  };
  for (const Row& row : rows) {
    // A loudness of minus infinity has no place in a median and no usable distance from one.
    if (row.measured && std::isfinite(row.device.loudnessLufs))
      loudness[row.language].push_back(row.device.loudnessLufs);
    if (const auto p = paceOf(row)) pace[row.language].push_back(*p);
  }
  std::map<std::string, double> loudnessMedian;
  std::map<std::string, double> paceMedian;
  for (const auto& [language, values] : loudness) loudnessMedian[language] = Median(values);
  for (const auto& [language, values] : pace) paceMedian[language] = Median(values);
  for (Row& row : rows) {
    if (row.measured && std::isfinite(row.device.loudnessLufs)) {
      // The entry exists, as this row passed the same condition when the values were gathered. A
      // language's only row is its own median and lies 0 away.
      const double away = row.device.loudnessLufs - loudnessMedian.at(row.language);
      if (away < -spreadLu) Add(row, {Flag::kQuiet, away, 0});
      if (away > spreadLu) Add(row, {Flag::kLoud, away, 0});
    }
    if (const auto p = paceOf(row)) {
      // Above 1 is slower than the median, below 1 faster. Were the ratio 2, a row at 0.25 s per
      // character against a median of 0.1 would be flagged with 2.5, and one at 0.04 with 0.4.
      const double times = *p / paceMedian.at(row.language);
      if (times > kRateOutlierRatio || times < 1 / kRateOutlierRatio) Add(row, {Flag::kRateOutlier, times, 0});
    }
  }
}

}  // namespace tamberlo::report
