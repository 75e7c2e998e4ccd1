#include "tamberlo/spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "tamberlo/levels.h"

namespace tamberlo::measure {
namespace {

constexpr std::size_t kBins = kSpectrumFrame / 2 + 1;

struct ConfigDeleter {
  void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
};

// The power of one frame's bins, each frame windowed the same way.
class FramePower {
 public:
  FramePower()
      : config_(kiss_fftr_alloc(static_cast<int>(kSpectrumFrame), 0, nullptr, nullptr)), window_(kSpectrumFrame) {
    double sum = 0;
    for (std::size_t i = 0; i < kSpectrumFrame; ++i) {
      window_[i] =
          static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kSpectrumFrame));
      sum += window_[i];
    }
    // A full-scale sine puts (sum / 2)^2 into its bin: that is 0 dB.
    fullScale_ = (sum / 2) * (sum / 2);
  }

  // The frame of signal starting at begin, zero beyond its end.
  const std::vector<double>& Of(std::span<const float> signal, std::size_t begin) {
    for (std::size_t i = 0; i < kSpectrumFrame; ++i) {
      in_[i] = begin + i < signal.size() ? signal[begin + i] * window_[i] : 0.0f;
    }
    kiss_fftr(config_.get(), in_.data(), out_.data());
    for (std::size_t k = 0; k < kBins; ++k) {
      // Bins other than 0 and the Nyquist one stand for two, the negative
      // frequencies folded onto them.
      const double twice = k == 0 || k == kBins - 1 ? 1.0 : 2.0;
      power_[k] = twice * (static_cast<double>(out_[k].r) * out_[k].r + static_cast<double>(out_[k].i) * out_[k].i);
    }
    return power_;
  }

  double FullScale() const { return fullScale_ * 2; }

 private:
  std::unique_ptr<kiss_fftr_state, ConfigDeleter> config_;
  std::vector<float> window_;
  std::vector<kiss_fft_scalar> in_ = std::vector<kiss_fft_scalar>(kSpectrumFrame);
  std::vector<kiss_fft_cpx> out_ = std::vector<kiss_fft_cpx>(kBins);
  std::vector<double> power_ = std::vector<double>(kBins);
  double fullScale_ = 1;
};

// Frames a hop of half a frame apart, the last one ending where the signal
// ends: a frame that ran past the end would cut the sound off under its
// window, a step whose spread reaches every frequency.
std::size_t FrameCount(std::size_t samples) {
  constexpr std::size_t hop = kSpectrumFrame / 2;
  return samples <= kSpectrumFrame ? 1 : (samples - kSpectrumFrame + hop - 1) / hop + 1;
}

std::size_t FrameStart(std::size_t frame, std::size_t samples) {
  if (samples <= kSpectrumFrame) return 0;
  return std::min(frame * (kSpectrumFrame / 2), samples - kSpectrumFrame);
}

// The row of a bin: rows of equal width from 0 Hz, the Nyquist bin in the last.
std::size_t RowOf(std::size_t bin, std::size_t rows) { return std::min(rows - 1, bin * rows / (kBins - 1)); }

}  // namespace

std::optional<double> EnergyAboveDb(std::span<const float> signal, std::uint32_t rate, double hz) {
  if (signal.empty() || rate == 0 || Peak(signal) == 0) return std::nullopt;
  FramePower frames;
  double above = 0;
  double total = 0;
  const auto firstAbove = static_cast<std::size_t>(std::floor(hz * kSpectrumFrame / rate)) + 1;
  for (std::size_t f = 0, n = FrameCount(signal.size()); f < n; ++f) {
    const std::vector<double>& power = frames.Of(signal, FrameStart(f, signal.size()));
    for (std::size_t k = 0; k < kBins; ++k) {
      total += power[k];
      if (k >= firstAbove) above += power[k];
    }
  }
  if (total <= 0) return std::nullopt;
  return above > 0 ? 10 * std::log10(above / total) : -std::numeric_limits<double>::infinity();
}

Spectrogram MakeSpectrogram(std::span<const float> signal, std::uint32_t rate, std::size_t columns, std::size_t rows,
                            double floorDb) {
  Spectrogram picture{columns, rows, std::vector<float>(columns * rows, static_cast<float>(floorDb))};
  if (signal.empty() || rate == 0 || columns == 0 || rows == 0) return picture;
  FramePower frames;
  const std::size_t count = FrameCount(signal.size());
  std::vector<double> sums(columns * rows, 0.0);
  std::vector<std::size_t> framesIn(columns, 0);
  for (std::size_t f = 0; f < count; ++f) {
    const std::size_t column = std::min(columns - 1, f * columns / count);
    const std::vector<double>& power = frames.Of(signal, FrameStart(f, signal.size()));
    ++framesIn[column];
    for (std::size_t k = 0; k < kBins; ++k) sums[RowOf(k, rows) * columns + column] += power[k];
  }
  // A column with no frame of its own (a signal of fewer frames than
  // columns) shows the frame before it.
  for (std::size_t column = 0; column < columns; ++column) {
    const std::size_t from = framesIn[column] > 0 || column == 0 ? column : column - 1;
    if (from != column) {
      framesIn[column] = framesIn[from];
      for (std::size_t row = 0; row < rows; ++row) sums[row * columns + column] = sums[row * columns + from];
    }
    for (std::size_t row = 0; row < rows; ++row) {
      const double power = framesIn[column] == 0 ? 0 : sums[row * columns + column] / framesIn[column];
      const double db = power > 0 ? 10 * std::log10(power / frames.FullScale()) : floorDb;
      picture.db[row * columns + column] = static_cast<float>(std::max(db, floorDb));
    }
  }
  return picture;
}

}  // namespace tamberlo::measure
