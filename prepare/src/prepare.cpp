#include "tamberlo/prepare.h"

#include <ebur128.h>
#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <random>

#include "tamberlo/text.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prepare {
namespace {

// The sound file library's own scale for 8-bit samples, so that an 8-bit
// recording at the device's rate comes out byte for byte as it went in.
constexpr double kQuantisationScale = 128.0;
constexpr double kHighestStep = 127.0;           // 255 - 128
constexpr double kLowestStep = -128.0;           // 0 - 128
constexpr double kLimiterWindowMs = 5.0;         // how early the limiter starts turning the gain down
constexpr std::uint32_t kDitherSeed = 20261215;  // the same dither on every run, for repeatable builds

// sf_open's error for a null handle is process-wide: opening is one at a time.
std::mutex g_openMutex;

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

struct ResamplerDeleter {
  void operator()(soxr_t r) const { soxr_delete(r); }
};
struct LoudnessDeleter {
  void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};
using Loudness = std::unique_ptr<ebur128_state, LoudnessDeleter>;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

double ToDb(double amplitude) {
  return amplitude > 0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}
double FromDb(double db) { return std::pow(10.0, db / 20.0); }

SourceFormat FormatOf(const SF_INFO& info) {
  SourceFormat format;
  SF_FORMAT_INFO major{};
  major.format = info.format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.extension != nullptr) {
    format.container = major.extension;
    std::transform(format.container.begin(), format.container.end(), format.container.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      format.encoding = "8-bit";
      break;
    case SF_FORMAT_PCM_16:
      format.encoding = "16-bit";
      break;
    case SF_FORMAT_PCM_24:
      format.encoding = "24-bit";
      break;
    case SF_FORMAT_PCM_32:
      format.encoding = "32-bit";
      break;
    case SF_FORMAT_FLOAT:
      format.encoding = "float";
      break;
    case SF_FORMAT_DOUBLE:
      format.encoding = "double";
      break;
    case SF_FORMAT_VORBIS:
      format.encoding = "Vorbis";
      break;
    case SF_FORMAT_OPUS:
      format.encoding = "Opus";
      break;
    default:
      format.encoding = "compressed";
      break;
  }
  format.rate = info.samplerate;
  format.channels = info.channels;
  format.seconds = info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
  return format;
}

void CheckOpened(const SF_INFO& info, const std::string& label) {
  if (info.channels < 1 || info.samplerate < 1) {
    throw EPrepareError("Cannot read recording " + Quoted(label) + ": it claims " + std::to_string(info.channels) +
                        " channels at " + std::to_string(info.samplerate) + " Hz");
  }
}

// Opens a file for the sound file library without following it into a
// pipe or device, which would block or never end.
SoundFile OpenFile(const std::filesystem::path& file, SF_INFO& info) {
  const std::string label = FullPathText(file);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EFOpenError(label, std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw EFOpenError(label, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : kNotARegularFileText);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::lock_guard lock(g_openMutex);
  SNDFILE* handle = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (handle == nullptr) {
    throw EPrepareError("Cannot read recording " + Quoted(label) + ": " + sf_strerror(nullptr));
  }
  SoundFile opened(handle);
  CheckOpened(info, label);
  return opened;
}

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  sf_count_t next = offset;
  if (whence == SEEK_CUR) next = file->position + offset;
  if (whence == SEEK_END) next = size + offset;
  if (next < 0 || next > size) return -1;
  file->position = next;
  return next;
}
sf_count_t MemoryRead(void* into, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  const sf_count_t n = std::clamp<sf_count_t>(size - file->position, 0, count);
  if (n > 0) std::memcpy(into, file->bytes.data() + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Gain reduction so that no sample passes ceiling: the gain each sample
// needs, spread to its neighbours (a sliding minimum) and then smoothed,
// which keeps it at or below what every sample needs.
void LimitPeaks(std::vector<float>& signal, double ceiling, std::uint32_t rate) {
  const std::size_t n = signal.size();
  std::vector<float> needed(n);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double magnitude = std::fabs(signal[i]);
    needed[i] = magnitude > ceiling ? static_cast<float>(ceiling / magnitude) : 1.0f;
    any = any || needed[i] < 1.0f;
  }
  if (!any) return;
  const auto radius = static_cast<std::size_t>(std::max(1.0, kLimiterWindowMs * rate / 1000.0));
  std::vector<float> spread(n);
  std::deque<std::size_t> window;  // indices of increasing needed values
  for (std::size_t i = 0, next = 0; i < n; ++i) {
    for (; next < n && next <= i + radius; ++next) {
      while (!window.empty() && needed[window.back()] >= needed[next]) window.pop_back();
      window.push_back(next);
    }
    while (window.front() + radius < i) window.pop_front();
    spread[i] = needed[window.front()];
  }
  const std::size_t half = radius / 2;
  double sum = 0;
  std::size_t count = 0;
  std::size_t low = 0;
  std::size_t high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (; high < n && high <= i + half; ++high, ++count) sum += spread[high];
    for (; low + half < i; ++low, --count) sum -= spread[low];
    const float gain = std::min(static_cast<float>(sum / static_cast<double>(count)), needed[i]);
    signal[i] *= gain;
  }
}

double IntegratedLoudness(std::span<const float> signal, std::uint32_t rate) {
  Loudness state(ebur128_init(1, rate, EBUR128_MODE_I));
  if (!state || signal.empty()) return -std::numeric_limits<double>::infinity();
  ebur128_add_frames_float(state.get(), signal.data(), signal.size());
  double loudness = 0;
  if (ebur128_loudness_global(state.get(), &loudness) != EBUR128_SUCCESS) {
    return -std::numeric_limits<double>::infinity();
  }
  return loudness;
}

double Peak(std::span<const float> signal) {
  double peak = 0;
  for (float x : signal) peak = std::max(peak, static_cast<double>(std::fabs(x)));
  return peak;
}

Prepared Convert(SNDFILE* file, const SF_INFO& info, const std::string& label, const Options& options) {
  Prepared result;
  result.source = FormatOf(info);
  const auto channels = static_cast<std::size_t>(info.channels);

  soxr_error_t error = nullptr;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const std::unique_ptr<soxr, ResamplerDeleter> resampler(
      soxr_create(info.samplerate, options.rate, 1, &error, nullptr, &quality, nullptr));
  if (!resampler) throw EPrepareError("Cannot resample recording " + Quoted(label) + ": " + error);
  Loudness before(
      ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(info.samplerate), EBUR128_MODE_I));

  std::vector<float> frames(kReadBlockFrames * channels);
  std::vector<float> mono(kReadBlockFrames);
  std::vector<float> output;
  const double expected = std::ceil(static_cast<double>(info.frames) * options.rate / info.samplerate) + 64;
  output.reserve(static_cast<std::size_t>(std::clamp(expected, 0.0, static_cast<double>(kMaxRecordingData))));
  std::vector<float> chunk(kReadBlockFrames * 4);
  double peakBefore = 0;
  // in == nullptr flushes what the resampler still holds.
  const auto resample = [&](const float* in, std::size_t count) {
    while (true) {
      std::size_t done = 0;
      std::size_t made = 0;
      if (const soxr_error_t e = soxr_process(resampler.get(), in, count, &done, chunk.data(), chunk.size(), &made)) {
        throw EPrepareError("Cannot resample recording " + Quoted(label) + ": " + e);
      }
      if (output.size() + made > kMaxRecordingData) {
        throw EPrepareError("Recording " + Quoted(label) + " is too long: at " + std::to_string(options.rate) +
                            " Hz it passes the " + std::to_string(kMaxRecordingData) +
                            " samples one recording may hold");
      }
      output.insert(output.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(made));
      if (in != nullptr) {
        in += done;
        count -= done;
      }
      if (made < chunk.size() && count == 0) break;
    }
  };
  while (true) {
    const sf_count_t read = sf_readf_float(file, frames.data(), static_cast<sf_count_t>(kReadBlockFrames));
    if (read <= 0) break;
    const auto n = static_cast<std::size_t>(read);
    float blockPeak = 0;
    if (channels == 1) {
      std::copy_n(frames.begin(), n, mono.begin());
    } else {
      const float share = 1.0f / static_cast<float>(channels);
      for (std::size_t i = 0; i < n; ++i) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
        mono[i] = sum * share;
      }
    }
    for (std::size_t i = 0; i < n; ++i) blockPeak = std::max(blockPeak, std::fabs(mono[i]));
    peakBefore = std::max(peakBefore, static_cast<double>(blockPeak));
    resample(mono.data(), n);
  }
  if (sf_error(file) != SF_ERR_NO_ERROR) {
    throw EPrepareError("Cannot read recording " + Quoted(label) + ": " + sf_strerror(file));
  }
  resample(nullptr, 0);
  result.peakBeforeDbfs = ToDb(peakBefore);

  if (options.trimDbfs) {
    const double threshold = FromDb(*options.trimDbfs);
    const auto loud = [&](float x) { return std::fabs(x) >= threshold; };
    const auto first = std::find_if(output.begin(), output.end(), loud);
    if (first == output.end()) {
      output.clear();
    } else {
      const auto last = std::find_if(output.rbegin(), output.rend(), loud).base();
      const auto margin = static_cast<std::ptrdiff_t>(kTrimMarginMs * options.rate / 1000.0);
      const auto begin = std::max(output.begin(), first - std::min(margin, first - output.begin()));
      const auto end = last + std::min(margin, output.end() - last);
      output = std::vector<float>(begin, end);
    }
  }

  // Measured on the mono signal at the output rate: what the device plays
  // before the level changes, and a small part of the cost of measuring
  // the original.
  result.loudnessBeforeLufs = IntegratedLoudness(output, options.rate);
  if (options.loudnessLufs) {
    const double measured = result.loudnessBeforeLufs;
    if (std::isfinite(measured)) {
      const auto gain = static_cast<float>(FromDb(*options.loudnessLufs - measured));
      for (float& x : output) x *= gain;
      LimitPeaks(output, FromDb(options.peakDbfs), options.rate);
    }
  }

  // Even the shortest recording gets its zero-level ends.
  const auto fadeLength = static_cast<std::size_t>(std::ceil(options.fadeMs * options.rate / 1000.0));
  const std::size_t fade = fadeLength == 0 ? 0 : std::min((output.size() + 1) / 2, fadeLength);
  for (std::size_t i = 0; i < fade; ++i) {
    // The first and last samples are exactly the zero level.
    const auto g = static_cast<float>(static_cast<double>(i) / static_cast<double>(fade));
    output[i] *= g;
    output[output.size() - 1 - i] *= g;
  }

  std::mt19937 random(kDitherSeed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  result.samples.resize(output.size());
  std::vector<float> quantised(output.size());
  for (std::size_t i = 0; i < output.size(); ++i) {
    double level = output[i] * kQuantisationScale;
    if (options.dither && output[i] != 0.0f) level += uniform(random) - uniform(random);
    // Full scale of a 16- or 24-bit source is a hair under 128 steps:
    // held at 127 within the rounding's own half step, not counted.
    if (level >= kHighestStep + 1.5 || level < kLowestStep - 0.5) ++result.clippedSamples;
    const double rounded = std::clamp(std::round(level), kLowestStep, kHighestStep);
    result.samples[i] = static_cast<std::uint8_t>(static_cast<int>(rounded) + 128);
    quantised[i] = static_cast<float>(rounded / kQuantisationScale);
  }
  result.peakAfterDbfs = ToDb(Peak(quantised));
  result.loudnessAfterLufs = IntegratedLoudness(quantised, options.rate);
  return result;
}

}  // namespace

void CheckOptions(const Options& options) {
  kPreparedRateRange.Check(options.rate);
  if (options.trimDbfs) kTrimRange.Check(*options.trimDbfs);
  if (options.loudnessLufs) kLoudnessRange.Check(*options.loudnessLufs);
  kPeakRange.Check(options.peakDbfs);
  kFadeRange.Check(options.fadeMs);
}

Prepared PrepareFile(const std::filesystem::path& file, const Options& options) {
  CheckOptions(options);
  SF_INFO info{};
  const SoundFile opened = OpenFile(file, info);
  return Convert(opened.get(), info, FullPathText(file), options);
}

Prepared PrepareBytes(std::span<const std::uint8_t> bytes, const std::string& label, const Options& options) {
  CheckOptions(options);
  MemoryFile memory{bytes, 0};
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info{};
  SNDFILE* handle = nullptr;
  {
    std::lock_guard lock(g_openMutex);
    handle = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (handle == nullptr) {
      throw EPrepareError("Cannot read recording " + Quoted(label) + ": " + sf_strerror(nullptr));
    }
  }
  const SoundFile opened(handle);
  CheckOpened(info, label);
  return Convert(opened.get(), info, label, options);
}

SourceFormat ReadFormat(const std::filesystem::path& file) {
  SF_INFO info{};
  const SoundFile opened = OpenFile(file, info);
  return FormatOf(info);
}

std::uint64_t PreparedLength(const SourceFormat& format, std::uint32_t rate) {
  return static_cast<std::uint64_t>(std::ceil(format.seconds * rate));
}

}  // namespace tamberlo::prepare
