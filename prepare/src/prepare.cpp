#include "tamberlo/prepare.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>

#include "sound_file.h"
#include "stages.h"
#include "tamberlo/text.h"
#include "tamberlo/voice_bank.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prepare {
namespace {

// The library's length of a stream whose header gives none (a FLAC whose
// total of samples is 0, as an encoder writing to a pipe leaves it).
constexpr sf_count_t kUnknownFrames = SF_COUNT_MAX;

struct ResamplerDeleter {
  void operator()(soxr_t r) const { soxr_delete(r); }
};

std::string Decibels(double value) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << value;
  return out.str();
}

// The container as users know it, not its file extension (a NIST SPHERE
// file's is "wav", and so is the first word of the library's name for it).
std::string ContainerName(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
      return "WAV";
    case SF_FORMAT_NIST:
      return "NIST SPHERE";
    case SF_FORMAT_MPEG:
      return "MPEG";
    default:
      break;
  }
  SF_FORMAT_INFO major{};
  major.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) != 0 || major.name == nullptr) return "unknown";
  std::string name = major.name;
  return name.substr(0, name.find(' '));
}

SourceFormat FormatOf(const SF_INFO& info) {
  SourceFormat format;
  format.container = ContainerName(info.format);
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
  format.seconds =
      info.samplerate > 0 && info.frames != kUnknownFrames ? static_cast<double>(info.frames) / info.samplerate : 0;
  return format;
}

// A WAV whose data chunk claims more than the file holds has lost its end:
// refused, as the pack refuses it, rather than prepared shorter.
void RefuseCutWav(const OpenedSound& sound) {
  const std::optional<WavLayout>& layout = sound.wav;
  if (!layout || layout->dataOffset > sound.size || sound.readToEnd) return;
  const std::uint64_t follows = sound.size - layout->dataOffset;
  if (layout->dataSize <= follows) return;
  throw EPrepareError("Recording " + Quoted(sound.label) + " is cut short: its data chunk says " +
                      std::to_string(layout->dataSize) + " bytes, but " + std::to_string(follows) + " follow it, so " +
                      std::to_string(layout->dataSize - follows) + " bytes are missing");
}

// A float recording's damage, which would read as -inf loudness and smear
// silence around itself in the resampler: refused at its first sample.
[[noreturn]] void RefuseDamage(std::span<const float> mono, std::size_t n, sf_count_t framesBefore,
                               const OpenedSound& sound) {
  std::size_t i = 0;
  while (i + 1 < n && std::isfinite(mono[i])) ++i;
  const sf_count_t frame = framesBefore + static_cast<sf_count_t>(i);
  std::ostringstream at;
  at << std::fixed << std::setprecision(3) << static_cast<double>(frame) / sound.info.samplerate;
  throw EPrepareError("Recording " + Quoted(sound.label) + " is damaged: its sample at frame " + std::to_string(frame) +
                      " (" + at.str() + " s) is " + (std::isnan(mono[i]) ? "not a number" : "infinite"));
}

std::string Plural(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

void RefuseMissingChannel(const OpenedSound& sound, const Options& options) {
  if (!options.channel || *options.channel <= sound.info.channels) return;
  throw EPrepareError("Recording " + Quoted(sound.label) + " has " +
                      Plural(static_cast<std::size_t>(sound.info.channels), "channel") + ": there is no channel " +
                      std::to_string(*options.channel) + " to take");
}

// A block of frames as one channel in mono: the channel asked for, or the
// mix of all. Returns the peak of the channels it took.
float ToMono(std::span<const float> frames, std::size_t n, std::size_t channels, const std::optional<int>& channel,
             std::span<float> mono) {
  float peak = 0;
  if (channel || channels == 1) {
    const std::size_t taken = channel ? static_cast<std::size_t>(*channel - 1) : 0;
    for (std::size_t i = 0; i < n; ++i) mono[i] = frames[i * channels + taken];
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(mono[i]));
    return peak;
  }
  const float share = 1.0f / static_cast<float>(channels);
  for (std::size_t i = 0; i < n; ++i) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c) {
      sum += frames[i * channels + c];
      peak = std::max(peak, std::fabs(frames[i * channels + c]));
    }
    mono[i] = sum * share;
  }
  return peak;
}

// A recording already in the device's format (8-bit mono at the rate)
// keeps its samples as they are, offset included, unless it is trimmed,
// which an offset would defeat.
bool RemovesOffset(const SF_INFO& info, const Options& options) {
  const int encoding = info.format & SF_FORMAT_SUBMASK;
  const bool deviceFormat = info.channels == 1 && static_cast<std::uint32_t>(info.samplerate) == options.rate &&
                            (encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_S8);
  return !deviceFormat || options.trimDbfs.has_value();
}

struct Decoded {
  std::vector<float> signal;  // mono at the output rate
  double peak = 0;            // of the loudest channel taken, before resampling
  double mixPeak = 0;         // of the mono signal before resampling
  sf_count_t framesRead = 0;
};

// The resampler into the output rate, collecting what it makes and
// refusing a recording as soon as it passes what one recording may hold.
class Resampler {
 public:
  Resampler(const SF_INFO& info, const Options& options, const std::string& label)
      : rate_(options.rate), label_(label), chunk_(kReadBlockFrames * 4) {
    soxr_error_t error = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    resampler_.reset(soxr_create(info.samplerate, options.rate, 1, &error, nullptr, &quality, nullptr));
    if (!resampler_) throw EPrepareError("Cannot resample recording " + Quoted(label) + ": " + error);
    const double frames = info.frames != kUnknownFrames ? static_cast<double>(info.frames) : 0;
    const double expected = std::ceil(frames * options.rate / info.samplerate) + 64;
    output_.reserve(static_cast<std::size_t>(std::clamp(expected, 0.0, static_cast<double>(kMaxRecordingData))));
  }

  void Feed(const float* in, std::size_t count) { Process(in, count); }
  // Takes what the resampler still holds, and the whole output.
  std::vector<float> Finish() {
    Process(nullptr, 0);
    return std::move(output_);
  }

 private:
  // in == nullptr flushes what the resampler still holds.
  void Process(const float* in, std::size_t count) {
    while (true) {
      std::size_t done = 0;
      std::size_t made = 0;
      if (const soxr_error_t e =
              soxr_process(resampler_.get(), in, count, &done, chunk_.data(), chunk_.size(), &made)) {
        throw EPrepareError("Cannot resample recording " + Quoted(label_) + ": " + e);
      }
      if (output_.size() + made > kMaxRecordingData) {
        throw EPrepareError("Recording " + Quoted(label_) + " is too long: at " + std::to_string(rate_) +
                            " Hz it passes the " + std::to_string(kMaxRecordingData) +
                            " samples one recording may hold");
      }
      output_.insert(output_.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(made));
      if (in != nullptr) {
        in += done;
        count -= done;
      }
      if (made < chunk_.size() && count == 0) break;
    }
  }

  std::uint32_t rate_;
  const std::string& label_;
  std::unique_ptr<soxr, ResamplerDeleter> resampler_;
  std::vector<float> chunk_;
  std::vector<float> output_;
};

// The peak of a block of the mono signal; refuses a sample that is not a
// number or infinite (they carry through the mix).
float CheckedBlockPeak(std::span<const float> mono, sf_count_t framesBefore, const OpenedSound& sound) {
  float peak = 0;
  bool finite = true;
  for (const float sample : mono) {
    peak = std::max(peak, std::fabs(sample));
    finite = finite && std::isfinite(sample);
  }
  if (!finite) RefuseDamage(mono, mono.size(), framesBefore, sound);
  return peak;
}

// A read that failed or ended before the length the header gives.
void RefuseIncompleteRead(const OpenedSound& sound, sf_count_t framesRead) {
  SNDFILE* file = sound.file.get();
  if (sf_error(file) != SF_ERR_NO_ERROR) {
    throw EPrepareError("Cannot read recording " + Quoted(sound.label) + ": " + sf_strerror(file));
  }
  // MP3 lengths are estimates; every other format's header says how long it
  // is, or that it does not know.
  const SF_INFO& info = sound.info;
  if (info.frames != kUnknownFrames && framesRead < info.frames &&
      (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) {
    throw EPrepareError("Recording " + Quoted(sound.label) + " is cut short: it ends after " +
                        std::to_string(framesRead) + " of the " + std::to_string(info.frames) +
                        " frames its header promises");
  }
}

// Reads the recording in blocks, mixes it to mono (or takes one channel),
// removes its offset and resamples it, stopping as soon as it passes what
// one recording may hold.
Decoded Decode(const OpenedSound& sound, const Options& options) {
  const SF_INFO& info = sound.info;
  const auto channels = static_cast<std::size_t>(info.channels);
  Resampler resampler(info, options, sound.label);
  Decoded decoded;
  std::vector<float> block(kReadBlockFrames * channels);
  std::vector<float> mono(kReadBlockFrames);
  // Before resampling, so that the resampler never sees an offset end as a step.
  stages::DcRemover dc(static_cast<std::uint32_t>(info.samplerate));
  const bool removeOffset = RemovesOffset(info, options);
  while (true) {
    const sf_count_t read = sf_readf_float(sound.file.get(), block.data(), static_cast<sf_count_t>(kReadBlockFrames));
    if (read <= 0) break;
    const auto n = static_cast<std::size_t>(read);
    decoded.peak = std::max(decoded.peak, static_cast<double>(ToMono(block, n, channels, options.channel, mono)));
    const std::span<float> taken(mono.data(), n);
    decoded.mixPeak =
        std::max(decoded.mixPeak, static_cast<double>(CheckedBlockPeak(taken, decoded.framesRead, sound)));
    if (removeOffset) dc.Process(taken);
    resampler.Feed(mono.data(), n);
    decoded.framesRead += read;
  }
  RefuseIncompleteRead(sound, decoded.framesRead);
  decoded.signal = resampler.Finish();
  return decoded;
}

// What the user should know about the input itself: a length its header
// does not give, channels that cancel in the mix, nothing to convert.
std::vector<std::string> InputWarnings(const OpenedSound& sound, const Options& options, const Decoded& decoded) {
  std::vector<std::string> warnings;
  const std::string name = "Recording " + Quoted(sound.label);
  if (sound.readToEnd) {
    const std::string header = sound.wav->dataSize == 0 ? "says its data chunk holds 0 bytes (as a recorder that "
                                                          "stopped before closing the file leaves it)"
                                                        : "gives its data chunk a placeholder size (as a streaming "
                                                          "writer leaves it) instead of its length";
    warnings.push_back(name + " " + header + ": its samples are read to the end of the file");
  }
  if (!options.channel && sound.info.channels > 1 && decoded.peak > 0 &&
      stages::ToDb(decoded.mixPeak) < stages::ToDb(decoded.peak) - kCancellationDb) {
    warnings.push_back(name + ": its channels cancel when mixed to mono (the mix peaks at " +
                       Decibels(stages::ToDb(decoded.mixPeak)) + " dBFS, its loudest channel at " +
                       Decibels(stages::ToDb(decoded.peak)) +
                       " dBFS), as when one channel's polarity is swapped; --channel takes one channel instead");
  }
  if (decoded.framesRead == 0) {
    warnings.push_back(name + " holds no samples: its entry is empty");
  } else if (decoded.signal.empty()) {
    const auto read = static_cast<std::size_t>(decoded.framesRead);
    warnings.push_back(name + " is too short for the rate: " + Plural(read, "sample") + " at " +
                       std::to_string(sound.info.samplerate) + " Hz " + (read == 1 ? "gives" : "give") + " none at " +
                       std::to_string(options.rate) + " Hz, so its entry is empty");
  }
  return warnings;
}

// Trimming, loudness and the peak ceiling: what changes the signal's
// extent and level.
void Shape(std::vector<float>& signal, const Options& options, const std::string& label, Prepared& result) {
  if (options.trimDbfs && !signal.empty()) {
    stages::Trim(signal, *options.trimDbfs, kTrimMarginMs, options.rate);
    if (signal.empty()) {
      result.warnings.push_back("Recording " + Quoted(label) + " lies wholly below the trim level of " +
                                Decibels(*options.trimDbfs) + " dBFS: nothing of it is left");
    }
  }
  // Measured on the mono signal at the output rate: what the device plays
  // before the level changes.
  result.loudnessBeforeLufs = stages::Loudness(signal, options.rate);
  if (options.loudnessLufs && std::isfinite(result.loudnessBeforeLufs)) {
    const auto gain = static_cast<float>(stages::FromDb(*options.loudnessLufs - result.loudnessBeforeLufs));
    for (float& x : signal) x *= gain;
  }
  if (options.loudnessLufs || options.peakDbfs) {
    stages::LimitPeaks(signal, stages::FromDb(options.peakDbfs.value_or(kDefaultPeakDbfs)), options.rate);
  }
}

Prepared Convert(const OpenedSound& sound, const Options& options) {
  const std::string& label = sound.label;
  Prepared result;
  result.source = FormatOf(sound.info);
  RefuseCutWav(sound);
  RefuseMissingChannel(sound, options);
  Decoded decoded = Decode(sound, options);
  if (sound.info.frames == kUnknownFrames) {
    result.source.seconds = static_cast<double>(decoded.framesRead) / sound.info.samplerate;
  }
  result.peakBeforeDbfs = stages::ToDb(decoded.peak);
  result.warnings = InputWarnings(sound, options, decoded);
  std::vector<float>& signal = decoded.signal;
  Shape(signal, options, label, result);
  stages::Fade(signal, options.fadeMs, options.rate);
  stages::Quantised quantised = stages::Quantise(signal, options.dither);
  result.samples = std::move(quantised.samples);
  result.clippedSamples = quantised.clipped;
  const std::vector<float> played = stages::Levels(result.samples);
  const double peakPlayed = stages::Peak(played);
  result.peakAfterDbfs = stages::ToDb(peakPlayed);
  result.loudnessAfterLufs = stages::Loudness(played, options.rate);
  if (peakPlayed == 0 && !signal.empty() && stages::Peak(signal) > 0) {
    std::string why =
        options.loudnessLufs ? "at the loudness of " + Decibels(*options.loudnessLufs) + " LUFS its " : "its ";
    result.warnings.push_back("Recording " + Quoted(label) + " comes out as pure silence: " + why + "peak of " +
                              Decibels(stages::ToDb(stages::Peak(signal))) +
                              " dBFS is below half of the smallest step 8 bits hold, so every sample rounds to the "
                              "zero level");
  }
  return result;
}

}  // namespace

void CheckOptions(const Options& options) {
  kPreparedRateRange.Check(options.rate);
  if (options.trimDbfs) kTrimRange.Check(*options.trimDbfs);
  if (options.loudnessLufs) kLoudnessRange.Check(*options.loudnessLufs);
  if (options.peakDbfs) kPeakRange.Check(*options.peakDbfs);
  kFadeRange.Check(options.fadeMs);
  if (options.channel && (*options.channel < 1 || *options.channel > kMaxChannels)) {
    throw ERangeError("The channel " + std::to_string(*options.channel) + " is outside 1 to " +
                      std::to_string(kMaxChannels));
  }
}

int ChannelFromText(std::string_view text) {
  if (text == "left") return 1;
  if (text == "right") return 2;
  int channel = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
  if (error != std::errc() || end != text.data() + text.size() || channel < 1 || channel > kMaxChannels) {
    throw ERangeError("The channel must be left, right or a number from 1 to " + std::to_string(kMaxChannels));
  }
  return channel;
}

Prepared PrepareFile(const std::filesystem::path& file, const Options& options) {
  CheckOptions(options);
  return Convert(OpenSoundFile(file), options);
}

Prepared PrepareBytes(std::span<const std::uint8_t> bytes, const std::string& label, const Options& options) {
  CheckOptions(options);
  return Convert(OpenSoundBytes(bytes, label), options);
}

SourceFormat ReadFormat(const std::filesystem::path& file) { return FormatOf(OpenSoundFile(file).info); }

std::string ReadRefusal(const std::filesystem::path& file) {
  try {
    RefuseCutWav(OpenSoundFile(file));
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

std::uint64_t PreparedLength(const SourceFormat& format, std::uint32_t rate) {
  return static_cast<std::uint64_t>(std::ceil(format.seconds * rate));
}

}  // namespace tamberlo::prepare
