/*
 * Measures a prompt's device samples and, where there is one, its source, and turns figures beyond
 * their limits into flags on the row. MeasureRow takes the steps in order: the device, the source,
 * then FinishRow, which has to come last because the others append flags unsorted. row.spoken must
 * be set before, as it keeps the source's flags off and adds the placeholder flag. SpokenSource
 * instead fills source figures from what the preparation measured.
 */
#include <algorithm>
#include <cmath>

#include "rows.h"
#include "tamberlo/levels.h"
#include "tamberlo/loudness.h"

namespace tamberlo::report {
namespace {

// Unsigned eight-bit samples rest at 128, not at 0.
constexpr std::uint8_t kZeroLevel = 128;

// The values stand in the order of SignalFigures' fields and have to move with them.
SignalFigures FiguresOf(std::span<const float> signal, std::uint32_t rate) {
  return {rate, signal.size(), measure::Seconds(signal.size(), rate), measure::ToDb(measure::Peak(signal)),
          measure::Loudness(signal, rate)};
}

// Changes source.mono: the offset is gone from it afterwards. Peak, loudness and mean are taken
// before that, the other levels after it.
SourceFigures MeasuredSource(prepare::SourceSignal& source, double trimDbfs) {
  const auto rate = static_cast<std::uint32_t>(source.format.rate);
  std::vector<float>& signal = source.mono;
  SourceFigures figures;
  figures.format = source.format;
  figures.signal = FiguresOf(signal, rate);
  SourceLevels& levels = figures.levels.emplace();
  // Has to come before RemoveOffset, which takes away the very thing this measures.
  levels.meanShare = measure::Mean(signal);
  // The level-based figures on the signal the preparation goes on with.
  prepare::RemoveOffset(signal, rate);
  levels.noiseFloorDbfs = measure::ToDb(measure::NoiseFloor(signal, rate));
  levels.headPeakDbfs = measure::ToDb(measure::Peak(measure::Head(signal, kCutMs, rate)));
  levels.tailPeakDbfs = measure::ToDb(measure::Peak(measure::Tail(signal, kCutMs, rate)));
  // The limit comes in decibels, while the signal is compared as amplitudes.
  const double trim = measure::FromDb(trimDbfs);
  const auto first = measure::FirstAtOrAbove(signal, trim);
  const auto last = measure::LastAtOrAbove(signal, trim);
  // Without a sample at the trim level both silences span the whole signal. With 8000 samples at
  // 8000 Hz, the first loud one at 800 and the last at 7199, each is 800 samples or 0.1 s.
  levels.leadingSilenceSeconds = measure::Seconds(first.value_or(signal.size()), rate);
  levels.trailingSilenceSeconds = measure::Seconds(last ? signal.size() - 1 - *last : signal.size(), rate);
  levels.energyAboveBandLimitDb = measure::EnergyAboveDb(signal, rate, kBandLimitHz);
  return figures;
}

// Needs figures with levels, as MeasuredSource makes them; those of SpokenSource have none. A
// figure exactly at its limit is not flagged.
void FlagSource(Row& row, const SourceFigures& figures) {
  const SourceLevels& s = *figures.levels;
  if (s.headPeakDbfs > kCutLevelDbfs) row.flags.push_back({Flag::kCutStart, s.headPeakDbfs, 0});
  if (s.tailPeakDbfs > kCutLevelDbfs) row.flags.push_back({Flag::kCutEnd, s.tailPeakDbfs, 0});
  // A source wholly below the trim level is one silence, told once.
  const bool anySound = s.leadingSilenceSeconds < figures.signal.seconds;
  if (s.leadingSilenceSeconds > kLongSilenceSeconds) {
    row.flags.push_back({Flag::kLeadingSilence, s.leadingSilenceSeconds, 0});
  }
  if (anySound && s.trailingSilenceSeconds > kLongSilenceSeconds) {
    row.flags.push_back({Flag::kTrailingSilence, s.trailingSilenceSeconds, 0});
  }
  // The offset may lie to either side, so its size is compared, but the flag keeps the sign, in
  // percent: a share of -0.03 is told as -3.
  if (std::fabs(s.meanShare) > kDcOffsetShare) row.flags.push_back({Flag::kDcOffset, 100 * s.meanShare, 0});
  if (s.noiseFloorDbfs > kNoisyFloorDbfs) row.flags.push_back({Flag::kNoisy, s.noiseFloorDbfs, 0});
  // The rate is asked first, and a source for which no energy figure could be had is not flagged.
  if (static_cast<std::uint32_t>(figures.format.rate) >= kBandLimitedFromRate && s.energyAboveBandLimitDb &&
      *s.energyAboveBandLimitDb < kBandLimitedDb) {
    row.flags.push_back({Flag::kBandLimited, *s.energyAboveBandLimitDb, 0});
  }
}

}  // namespace

Row NewRow(std::string language, std::int32_t number, std::string name, std::string text, std::string state,
           std::string detail) {
  Row row;
  row.language = std::move(language);
  row.number = number;
  row.name = std::move(name);
  row.text = std::move(text);
  row.state = std::move(state);
  row.detail = std::move(detail);
  return row;
}

// The samples are read by each step here and moved into the row only at the end.
void MeasureDevice(Row& row, std::vector<std::uint8_t> samples, std::uint32_t rate, bool keepSignals) {
  row.measured = true;
  const std::vector<float> played = measure::DeviceLevels(samples);
  row.device = FiguresOf(played, rate);
  const measure::ClippingRuns clipped = measure::FindClippingRuns(samples);
  // Runs go into value and samples into samples, as FlagText and the CSV read them.
  if (clipped.runs > 0) row.flags.push_back({Flag::kClipped, static_cast<double>(clipped.runs), clipped.samples});
  // This holds for no samples at all too, so an empty prompt is flagged silent with 0 samples.
  if (std::all_of(samples.begin(), samples.end(), [](std::uint8_t s) { return s == kZeroLevel; })) {
    row.flags.push_back({Flag::kSilent, 0, samples.size()});
  }
  if (keepSignals) row.samples = std::move(samples);
}

void MeasureSource(Row& row, prepare::SourceSignal source, double trimDbfs, bool keepSignals) {
  row.source = MeasuredSource(source, trimDbfs);
  // A placeholder's source is the speech engine's, not a recording: what
  // these flags warn of (a recorder, a room) is not there to be fixed.
  if (!row.spoken) FlagSource(row, *row.source);
  if (keepSignals) {
    // Drawn after MeasuredSource, so from the signal without its offset.
    row.spectrogram = measure::MakeSpectrogram(source.mono, static_cast<std::uint32_t>(source.format.rate),
                                               kSpectrogramColumns, kSpectrogramRows, kSpectrogramFloorDb);
  }
}

SourceFigures SpokenSource(const prepare::Prepared& prepared) {
  SourceFigures figures;
  figures.format = prepared.source;
  const auto rate = static_cast<std::uint32_t>(prepared.source.rate);
  // Rounded because the product may fall a hair short: 2204.9999 would be cut to 2204 by a cast
  // alone.
  const auto samples = static_cast<std::uint64_t>(std::llround(prepared.source.seconds * rate));
  figures.signal = {rate, samples, prepared.source.seconds, prepared.peakBeforeDbfs, prepared.loudnessBeforeLufs};
  return figures;
}

void FinishRow(Row& row) {
  // The check lets a finished row be finished again without a second placeholder flag.
  if (row.spoken && !row.Has(Flag::kPlaceholder)) row.flags.push_back({Flag::kPlaceholder, 0, 0});
  std::sort(row.flags.begin(), row.flags.end(),
            [](const FlagFigure& a, const FlagFigure& b) { return a.flag < b.flag; });
}

void MeasureRow(Row& row, std::optional<prepare::SourceSignal> source, std::vector<std::uint8_t> samples,
                std::uint32_t rate, double trimDbfs, bool keepSignals) {
  MeasureDevice(row, std::move(samples), rate, keepSignals);
  if (source) MeasureSource(row, std::move(*source), trimDbfs, keepSignals);
  FinishRow(row);
}

}  // namespace tamberlo::report
