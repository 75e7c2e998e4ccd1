#pragma once

// Recordings written here with libsndfile and the measures the
// preparation's tests take of what comes out: frequency, level, peak.

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// Names as Windows holds them, in UTF-16.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <vector>

#include "tamberlo/prepare.h"

namespace tamberlo::prepare::signals {

inline Options Make(const std::function<void(Options&)>& set) {
  Options options;
  set(options);
  return options;
}

using Signal = std::function<double(double seconds)>;  // one channel's value at a time

inline Signal Sine(double hertz, double amplitude) {
  return [=](double t) { return amplitude * std::sin(2 * std::numbers::pi * hertz * t); };
}

// Writes seconds of sound in a format, each channel's own signal.
inline void WriteChannels(const std::filesystem::path& path, int format, int rate, double seconds,
                          const std::vector<Signal>& signals) {
  const auto channels = static_cast<int>(signals.size());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
#ifdef _WIN32
  SNDFILE* file = sf_wchar_open(path.c_str(), SFM_WRITE, &info);
#else
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
#endif
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<double> data(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) data[i * channels + c] = signals[c](static_cast<double>(i) / rate);
  }
  ASSERT_EQ(sf_writef_double(file, data.data(), static_cast<sf_count_t>(frames)), static_cast<sf_count_t>(frames));
  sf_close(file);
}

// Writes seconds of signal (the same on every channel) in a format.
inline void WriteSound(const std::filesystem::path& path, int format, int rate, int channels, double seconds,
                       const Signal& signal) {
  WriteChannels(path, format, rate, seconds, std::vector<Signal>(static_cast<std::size_t>(channels), signal));
}

// The samples around the zero level, as -1..1.
inline std::vector<double> Levels(const std::vector<std::uint8_t>& samples) {
  std::vector<double> out;
  for (std::uint8_t s : samples) out.push_back((s - 128) / 128.0);
  return out;
}

// The largest distance from the zero level, in steps.
inline int PeakOf(const std::vector<std::uint8_t>& samples) {
  int peak = 0;
  for (std::uint8_t s : samples) peak = std::max(peak, std::abs(s - 128));
  return peak;
}

inline double RmsDb(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return 10 * std::log10(sum / static_cast<double>(x.size()));
}

// Frequency from the rising zero crossings over the whole signal.
inline double Frequency(const std::vector<double>& x, double rate) {
  std::size_t first = 0;
  std::size_t last = 0;
  int crossings = -1;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (crossings < 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings * rate / static_cast<double>(last - first);
}

// The middle of a signal, away from fades and filter edges.
inline std::vector<double> Middle(const std::vector<double>& x) {
  return std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(x.size() / 4),
                             x.end() - static_cast<std::ptrdiff_t>(x.size() / 4));
}

}  // namespace tamberlo::prepare::signals
