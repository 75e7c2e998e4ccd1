#include <algorithm>
#include <cmath>

#include "rows.h"
#include "tamberlo/levels.h"
#include "tamberlo/loudness.h"

namespace tamberlo::report {
namespace {

constexpr std::uint8_t kZeroLevel = 128;

SignalFigures FiguresOf(std::span<const float> signal, std::uint32_t rate) {
  return {rate, signal.size(), measure::Seconds(signal.size(), rate), measure::ToDb(measure::Peak(signal)),
          measure::Loudness(signal, rate)};
}

SourceFigures MeasureSource(prepare::SourceSignal& source, double trimDbfs) {
  const auto rate = static_cast<std::uint32_t>(source.format.rate);
  std::vector<float>& signal = source.mono;
  SourceFigures figures;
  figures.format = source.format;
  figures.signal = FiguresOf(signal, rate);
  figures.meanShare = measure::Mean(signal);
  // The level-based figures on the signal the preparation goes on with.
  prepare::RemoveOffset(signal, rate);
  figures.noiseFloorDbfs = measure::ToDb(measure::NoiseFloor(signal, rate));
  figures.headPeakDbfs = measure::ToDb(measure::Peak(measure::Head(signal, kCutMs, rate)));
  figures.tailPeakDbfs = measure::ToDb(measure::Peak(measure::Tail(signal, kCutMs, rate)));
  const double trim = measure::FromDb(trimDbfs);
  const auto first = measure::FirstAtOrAbove(signal, trim);
  const auto last = measure::LastAtOrAbove(signal, trim);
  figures.leadingSilenceSeconds = measure::Seconds(first.value_or(signal.size()), rate);
  figures.trailingSilenceSeconds = measure::Seconds(last ? signal.size() - 1 - *last : signal.size(), rate);
  figures.energyAboveBandLimitDb = measure::EnergyAboveDb(signal, rate, kBandLimitHz);
  return figures;
}

void FlagSource(Row& row, const SourceFigures& s) {
  if (s.headPeakDbfs > kCutLevelDbfs) row.flags.push_back({Flag::kCutStart, s.headPeakDbfs, 0});
  if (s.tailPeakDbfs > kCutLevelDbfs) row.flags.push_back({Flag::kCutEnd, s.tailPeakDbfs, 0});
  // A source wholly below the trim level is one silence, told once.
  const bool anySound = s.leadingSilenceSeconds < s.signal.seconds;
  if (s.leadingSilenceSeconds > kLongSilenceSeconds) {
    row.flags.push_back({Flag::kLeadingSilence, s.leadingSilenceSeconds, 0});
  }
  if (anySound && s.trailingSilenceSeconds > kLongSilenceSeconds) {
    row.flags.push_back({Flag::kTrailingSilence, s.trailingSilenceSeconds, 0});
  }
  if (std::fabs(s.meanShare) > kDcOffsetShare) row.flags.push_back({Flag::kDcOffset, 100 * s.meanShare, 0});
  if (s.noiseFloorDbfs > kNoisyFloorDbfs) row.flags.push_back({Flag::kNoisy, s.noiseFloorDbfs, 0});
  if (static_cast<std::uint32_t>(s.format.rate) >= kBandLimitedFromRate && s.energyAboveBandLimitDb &&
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

void MeasureRow(Row& row, std::optional<prepare::SourceSignal> source, std::vector<std::uint8_t> samples,
                std::uint32_t rate, double trimDbfs, bool keepSignals) {
  row.measured = true;
  const std::vector<float> played = measure::DeviceLevels(samples);
  row.device = FiguresOf(played, rate);
  const measure::ClippingRuns clipped = measure::FindClippingRuns(samples);
  if (clipped.runs > 0) row.flags.push_back({Flag::kClipped, static_cast<double>(clipped.runs), clipped.samples});
  if (source) {
    row.source = MeasureSource(*source, trimDbfs);
    // A placeholder's source is the speech engine's, not a recording: what
    // these flags warn of (a recorder, a room) is not there to be fixed.
    if (!row.spoken) FlagSource(row, *row.source);
    if (keepSignals) {
      row.spectrogram = measure::MakeSpectrogram(source->mono, static_cast<std::uint32_t>(source->format.rate),
                                                 kSpectrogramColumns, kSpectrogramRows, kSpectrogramFloorDb);
    }
  }
  if (row.spoken) row.flags.push_back({Flag::kPlaceholder, 0, 0});
  if (std::all_of(samples.begin(), samples.end(), [](std::uint8_t s) { return s == kZeroLevel; })) {
    row.flags.push_back({Flag::kSilent, 0, samples.size()});
  }
  std::sort(row.flags.begin(), row.flags.end(),
            [](const FlagFigure& a, const FlagFigure& b) { return a.flag < b.flag; });
  if (keepSignals) row.samples = std::move(samples);
}

}  // namespace tamberlo::report
