#include "shape.h"

#include <cmath>
#include <limits>

#include "messages.h"

namespace tamberlo::prepare {
namespace {

constexpr std::size_t kHandedOnAtATime = 64 * 1024;  // samples a sink is given at a time: a write to a file

// The loudness of the signal from begin to end: from memory when it is
// held, else as it is read again, whole only when it is shorter than a
// block (which is measured over its whole length at once).
double LoudnessOf(const MonoSignal& signal, std::size_t begin, std::size_t end, std::uint32_t rate) {
  if (begin >= end) return -std::numeric_limits<double>::infinity();
  if (const std::optional<std::span<const float>> held = signal.Held()) {
    return stages::Loudness(held->subspan(begin, end - begin), rate);
  }
  if (measure::LongerThanABlock(end - begin, rate)) {
    measure::LoudnessMeter meter(rate);
    signal.Replay(begin, end, [&](std::span<const float> block) { meter.Add(block); });
    return meter.Finish();
  }
  std::vector<float> part;
  signal.Replay(begin, end, [&](std::span<const float> block) { part.insert(part.end(), block.begin(), block.end()); });
  return stages::Loudness(part, rate);
}

// Where the rounded samples go: into Rounded::samples, or to a sink a
// chunk at a time; measured as the device plays them on the way (the peak,
// and the loudness a block at a time unless they are shorter than one).
class Output {
 public:
  Output(std::size_t length, std::uint32_t rate, const SampleSink* sink, Rounded& rounded)
      : rate_(rate), sink_(sink), rounded_(rounded) {
    if (measure::LongerThanABlock(length, rate)) meter_.emplace(rate);
    if (sink_) {
      sink_->begin(length);
      chunk_.reserve(std::min(length, kHandedOnAtATime));
    } else {
      rounded_.samples.reserve(length);
    }
  }
  void Push(std::uint8_t sample) {
    std::vector<std::uint8_t>& to = sink_ ? chunk_ : rounded_.samples;
    to.push_back(sample);
    if (to.size() - measured_ == (sink_ ? kHandedOnAtATime : kReadBlockFrames)) Measure();
  }
  // Once every sample is pushed; returns the peak the device plays.
  double Finish() {
    Measure();
    const std::span<const std::uint8_t> all = rounded_.samples;
    rounded_.peakAfterDbfs = stages::ToDb(peak_);
    rounded_.loudnessAfterLufs =
        meter_ ? meter_->Finish() : stages::Loudness(stages::Levels(sink_ ? short_ : all), rate_);
    return peak_;
  }

 private:
  // The samples pushed since the last time, measured and (to a sink)
  // handed on.
  void Measure() {
    std::vector<std::uint8_t>& from = sink_ ? chunk_ : rounded_.samples;
    const std::span<const std::uint8_t> fresh = std::span<const std::uint8_t>(from).subspan(measured_);
    for (std::size_t at = 0; at < fresh.size(); at += kReadBlockFrames) {
      const std::vector<float> played =
          stages::Levels(fresh.subspan(at, std::min(kReadBlockFrames, fresh.size() - at)));
      peak_ = std::max(peak_, stages::Peak(played));
      if (meter_) meter_->Add(played);
    }
    if (!sink_) {
      measured_ = from.size();
      return;
    }
    if (!meter_) short_.insert(short_.end(), fresh.begin(), fresh.end());
    if (!fresh.empty()) sink_->write(fresh);
    chunk_.clear();
  }

  std::uint32_t rate_;
  const SampleSink* sink_;
  Rounded& rounded_;
  std::optional<measure::LoudnessMeter> meter_;
  std::vector<std::uint8_t> chunk_;  // for the sink
  std::vector<std::uint8_t> short_;  // what a sink took of a recording shorter than a block
  std::size_t measured_ = 0;         // of Rounded::samples
  double peak_ = 0;
};

// A recording that gives samples, every one of them the zero level: digital
// silence from the start, or sound too quiet for 8 bits. peak is the
// signal's before rounding.
std::optional<std::string> SilenceWarning(std::size_t length, double peak, double peakPlayed, const Options& options,
                                          const std::string& label) {
  if (peakPlayed > 0 || length == 0) return std::nullopt;
  if (peak == 0) {
    return RecordingName(label) + " comes out as pure silence: every sample it gives is exactly the zero level";
  }
  const std::string why =
      options.loudnessLufs ? "at the loudness of " + Decibels(*options.loudnessLufs) + " LUFS its " : "its ";
  return RecordingName(label) + " comes out as pure silence: " + why + "peak of " + Decibels(stages::ToDb(peak)) +
         " dBFS is below half of the smallest step 8 bits hold, so every sample rounds to the zero level";
}

}  // namespace

void LoudnessAlongTheWay::LetGo(std::span<const float> held) {
  meter_.emplace(rate_);
  meter_->Add(held);
}

void LoudnessAlongTheWay::Add(std::span<const float> block) {
  if (meter_) meter_->Add(block);
}

std::optional<double> LoudnessAlongTheWay::Finish() {
  if (!meter_) return std::nullopt;
  return meter_->Finish();
}

Shaped Shape(const MonoSignal& signal, std::size_t length, const std::optional<stages::TrimFinder>& trim,
             std::optional<double> measured, const Options& options, const std::string& label) {
  Shaped shaped;
  shaped.end = length;
  if (trim && length > 0) {
    shaped.trimmed = trim->Cuts(kTrimMarginMs, options.rate);
    shaped.begin = std::min(shaped.trimmed.cutBefore, length);
    shaped.end = std::max(shaped.begin, length - shaped.trimmed.cutAfter);
    if (shaped.begin == shaped.end) {
      shaped.warnings.push_back(RecordingName(label) + " lies wholly below the trim level of " +
                                Decibels(*options.trimDbfs) + " dBFS: nothing of it is left");
    }
  }
  // Measured on the mono signal at the output rate: what the device plays
  // before the level changes.
  const bool whole = !trim && measure::LongerThanABlock(length, options.rate);
  shaped.loudnessBeforeLufs =
      measured && whole ? *measured : LoudnessOf(signal, shaped.begin, shaped.end, options.rate);
  if (options.loudnessLufs && std::isfinite(shaped.loudnessBeforeLufs)) {
    shaped.gainDb = *options.loudnessLufs - shaped.loudnessBeforeLufs;
  }
  return shaped;
}

Rounded Round(const MonoSignal& signal, const Shaped& shaped, std::span<const stages::Stretch> silence,
              const Options& options, const std::string& label, const SampleSink* sink) {
  const std::size_t length = shaped.end - shaped.begin;
  Rounded rounded;
  Output output(length, options.rate, sink, rounded);
  std::optional<stages::PeakLimiter> limiter;
  if (options.loudnessLufs || options.peakDbfs) {
    limiter.emplace(stages::FromDb(options.peakDbfs.value_or(kDefaultPeakDbfs)), options.rate, length);
  }
  stages::SilenceKeeper keeper(silence);
  const stages::Fader fader(options.fadeMs, options.rate, length);
  stages::Quantiser quantiser(options.dither);
  float peak = 0;  // of the signal as it is rounded
  std::size_t done = 0;
  const auto finish = [&](std::span<float> block) {
    keeper.Process(block, shaped.begin + done);
    for (std::size_t k = 0; k < block.size(); ++k) {
      const float x = fader.Apply(block[k], done + k);
      peak = std::max(peak, std::fabs(x));
      output.Push(quantiser.Next(x));
    }
    done += block.size();
  };
  std::vector<float> work;
  std::vector<float> limited;
  signal.Replay(shaped.begin, shaped.end, [&](std::span<const float> block) {
    work.assign(block.begin(), block.end());
    if (shaped.gainDb) stages::Amplify(work, *shaped.gainDb);
    if (!limiter) return finish(work);
    limited.clear();
    limiter->Process(work, limited);
    finish(limited);
  });
  if (limiter) rounded.limited = limiter->Result();
  rounded.fadeSamples = fader.Samples();
  rounded.clipped = quantiser.Clipped();
  const double peakPlayed = output.Finish();
  if (std::optional<std::string> warning = SilenceWarning(length, peak, peakPlayed, options, label)) {
    rounded.warnings.push_back(std::move(*warning));
  }
  return rounded;
}

}  // namespace tamberlo::prepare
