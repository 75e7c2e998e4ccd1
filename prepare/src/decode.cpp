#include "decode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iomanip>
#include <span>
#include <sstream>

#include "messages.h"
#include "resampler.h"
#include "source_format.h"
#include "stages.h"
#include "tamberlo/message_text.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::prepare {
namespace {

// A float recording's damage, which would read as -inf loudness and smear
// silence around itself in the resampler: refused at its first sample.
[[noreturn]] void RefuseDamage(std::span<const float> mono, sf_count_t framesBefore, const OpenedSound& sound) {
  std::size_t i = 0;
  while (i + 1 < mono.size() && std::isfinite(mono[i])) ++i;
  const sf_count_t frame = framesBefore + static_cast<sf_count_t>(i);
  std::ostringstream at;
  at << std::fixed << std::setprecision(3) << static_cast<double>(frame) / sound.info.samplerate;
  throw EPrepareError(RecordingName(sound.label) + " is damaged: its sample at frame " + std::to_string(frame) + " (" +
                      at.str() + " s) is " + (std::isnan(mono[i]) ? "not a number" : "infinite"));
}

// The peak of a block of the mono signal; refuses a sample that is not a
// number or infinite (they carry through the mix).
float CheckedBlockPeak(std::span<const float> mono, sf_count_t framesBefore, const OpenedSound& sound) {
  float peak = 0;
  bool finite = true;
  for (const float sample : mono) {
    peak = std::max(peak, std::fabs(sample));
    finite = finite && std::isfinite(sample);
  }
  if (!finite) RefuseDamage(mono, framesBefore, sound);
  return peak;
}

void RefuseMissingChannel(const OpenedSound& sound, const Options& options) {
  if (!options.channel || *options.channel <= sound.info.channels) return;
  throw EPrepareError(RecordingName(sound.label) + " has " +
                      Plural(static_cast<std::size_t>(sound.info.channels), "channel") + ": there is no channel " +
                      std::to_string(*options.channel) + " to take");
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
    throw EPrepareError(RecordingName(sound.label) + " is cut short: it ends after " + std::to_string(framesRead) +
                        " of the " + std::to_string(info.frames) + " frames its header promises");
  }
}

// A block of frames as one channel in mono: the channel asked for, or the
// mix of all. Returns the peak of the channels it took.
// The largest magnitude among samples, compared as the bits of the
// magnitudes, which order as their values do (and which the compiler
// compares many at a time). Damage (not a number) is refused elsewhere.
float PeakMagnitude(std::span<const float> samples) {
  std::uint32_t most = 0;
  for (const float x : samples) most = std::max(most, std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu);
  return std::bit_cast<float>(most);
}

float ToMono(std::span<const float> frames, std::size_t n, std::size_t channels, const std::optional<int>& channel,
             std::span<float> mono) {
  if (channel || channels == 1) {
    const std::size_t taken = channel ? static_cast<std::size_t>(*channel - 1) : 0;
    for (std::size_t i = 0; i < n; ++i) mono[i] = frames[i * channels + taken];
    return PeakMagnitude(mono.first(n));
  }
  const float share = 1.0f / static_cast<float>(channels);
  if (channels == 2) {
    // The general sum below, term by term, in a loop the compiler widens.
    for (std::size_t i = 0; i < n; ++i) mono[i] = (0.0f + frames[2 * i] + frames[2 * i + 1]) * share;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      float sum = 0;
      for (std::size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
      mono[i] = sum * share;
    }
  }
  return PeakMagnitude(frames.first(n * channels));
}

// Channels that cancel when mixed: the mix far below its loudest channel.
std::optional<std::string> CancellationWarning(const OpenedSound& sound, const Options& options,
                                               const Decoded& decoded) {
  if (options.channel || sound.info.channels < 2 || decoded.peak <= 0 ||
      stages::ToDb(decoded.mixPeak) >= stages::ToDb(decoded.peak) - kCancellationDb) {
    return std::nullopt;
  }
  return RecordingName(sound.label) + ": its channels cancel when mixed to mono (the mix peaks at " +
         Decibels(stages::ToDb(decoded.mixPeak)) + " dBFS, its loudest channel at " +
         Decibels(stages::ToDb(decoded.peak)) +
         " dBFS), as when one channel's polarity is swapped; --channel takes one channel instead";
}

// Nothing to convert: no samples, or too few for one at the output rate.
std::optional<std::string> EmptyWarning(const OpenedSound& sound, const Options& options, const Decoded& decoded) {
  if (decoded.framesRead == 0) return RecordingName(sound.label) + " holds no samples: its entry is empty";
  if (decoded.length > 0) return std::nullopt;
  const auto read = static_cast<std::size_t>(decoded.framesRead);
  return RecordingName(sound.label) + " is too short for the rate: " + Plural(read, "sample") + " at " +
         std::to_string(sound.info.samplerate) + " Hz " + (read == 1 ? "gives" : "give") + " none at " +
         std::to_string(options.rate) + " Hz, so its entry is empty";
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

}  // namespace

void RefuseCutWav(const OpenedSound& sound) {
  const std::optional<WavLayout>& layout = sound.wav;
  if (!layout || layout->dataOffset > sound.size || sound.readToEnd) return;
  const std::uint64_t follows = sound.size - layout->dataOffset;
  if (layout->dataSize <= follows) return;
  throw EPrepareError(RecordingName(sound.label) + " is cut short: its data chunk says " +
                      std::to_string(layout->dataSize) + " bytes, but " + std::to_string(follows) + " follow it, so " +
                      std::to_string(layout->dataSize - follows) + " bytes are missing");
}

namespace {

// Reads the recording in blocks and hands each on mixed to mono (or as the
// channel taken), refusing damage and a read that ends early, until
// onBlock says it has had enough. A block of many channels is read a few
// frames at a time, so that the frames read at once stay few.
template <typename OnBlock>
void ReadMono(const OpenedSound& sound, const Options& options, Decoded& decoded, OnBlock onBlock) {
  const auto channels = static_cast<std::size_t>(sound.info.channels);
  const std::size_t framesAtATime = std::clamp<std::size_t>(kReadSamplesAtATime / channels, 1, kReadBlockFrames);
  std::vector<float> frames(framesAtATime * channels);
  std::vector<float> mono(kReadBlockFrames);
  bool more = true;
  while (more) {
    std::size_t n = 0;
    while (n < kReadBlockFrames) {
      const auto want = static_cast<sf_count_t>(std::min(framesAtATime, kReadBlockFrames - n));
      const sf_count_t read = sf_readf_float(sound.file.get(), frames.data(), want);
      if (read <= 0) {
        more = false;
        break;
      }
      const float peak =
          ToMono(frames, static_cast<std::size_t>(read), channels, options.channel, std::span<float>(mono).subspan(n));
      decoded.peak = std::max(decoded.peak, static_cast<double>(peak));
      n += static_cast<std::size_t>(read);
    }
    if (n == 0) break;
    const std::span<float> taken(mono.data(), n);
    decoded.mixPeak =
        std::max(decoded.mixPeak, static_cast<double>(CheckedBlockPeak(taken, decoded.framesRead, sound)));
    decoded.framesRead += static_cast<sf_count_t>(n);
    if (!onBlock(taken)) return;
  }
  RefuseIncompleteRead(sound, decoded.framesRead);
}

}  // namespace

MonoSignal::MonoSignal(const OpenedSound& sound, const Options& options, std::size_t heldAtMost)
    : sound_(sound), options_(options), heldAtMost_(heldAtMost) {}

void MonoSignal::Read(const OpenedSound& sound, Decoded& decoded, const std::function<bool(std::span<float>)>& onInput,
                      const OnBlock& onBlock) const {
  const SF_INFO& info = sound.info;
  Resampler resampler(info.samplerate, options_.rate, sound.label, onBlock);
  // Before resampling, so that the resampler never sees an offset end as a step.
  stages::DcRemover dc(static_cast<std::uint32_t>(info.samplerate));
  const bool removeOffset = RemovesOffset(info, options_);
  bool more = true;
  ReadMono(sound, options_, decoded, [&](std::span<float> taken) {
    more = onInput(taken);
    if (removeOffset) dc.Process(taken);
    resampler.Feed(taken);
    return more;
  });
  if (more) resampler.Finish();
}

Decoded MonoSignal::Decode(const OnBlock& onBlock, const OnBlock& onLetGo) {
  RefuseCutWav(sound_);
  RefuseMissingChannel(sound_, options_);
  const SF_INFO& info = sound_.info;
  const auto rate = static_cast<std::uint32_t>(info.samplerate);
  if (info.frames != kUnknownFrames) {
    held_.reserve(static_cast<std::size_t>(std::min(
        std::ceil(static_cast<double>(info.frames) * options_.rate / rate) + 1, static_cast<double>(heldAtMost_))));
  }
  Decoded decoded;
  // Found before any filter smears it.
  stages::SilenceFinder silence(rate);
  Read(
      sound_, decoded,
      [&](std::span<float> taken) {
        silence.Process(taken);
        return true;
      },
      [&](std::span<const float> block) {
        length_ += block.size();
        if (holds_ && length_ > heldAtMost_) {
          if (onLetGo) onLetGo(held_);
          holds_ = false;
          std::vector<float>().swap(held_);
        }
        if (holds_) held_.insert(held_.end(), block.begin(), block.end());
        onBlock(block);
      });
  decoded.length = length_;
  decoded.silence = stages::AtRate(silence.Finish(), rate, options_.rate);
  for (const std::optional<std::string>& warning :
       {ReadToEndWarning(sound_), CancellationWarning(sound_, options_, decoded),
        EmptyWarning(sound_, options_, decoded)}) {
    if (warning) decoded.warnings.push_back(*warning);
  }
  return decoded;
}

void MonoSignal::Replay(std::size_t begin, std::size_t end, const OnBlock& onBlock) const {
  if (begin >= end) return;
  if (holds_) {
    for (std::size_t at = begin; at < end; at += kReadBlockFrames) {
      onBlock(std::span<const float>(held_).subspan(at, std::min(kReadBlockFrames, end - at)));
    }
    return;
  }
  const OpenedSound again = Reopen(sound_);
  Decoded decoded;
  std::size_t position = 0;
  Read(
      again, decoded, [&](std::span<float>) { return position < end; },
      [&](std::span<const float> block) {
        const std::size_t from = std::clamp(begin, position, position + block.size()) - position;
        const std::size_t to = std::clamp(end, position, position + block.size()) - position;
        if (from < to) onBlock(block.subspan(from, to - from));
        position += block.size();
      });
  if (position < end) {
    throw EPrepareError(RecordingName(sound_.label) + " changed while it was being prepared: it gives " +
                        std::to_string(position) + " samples where it gave " + std::to_string(length_));
  }
}

std::optional<std::span<const float>> MonoSignal::Held() const {
  if (!holds_) return std::nullopt;
  return std::span<const float>(held_);
}

std::vector<float> ReadSourceSignal(const OpenedSound& sound, const Options& options) {
  RefuseCutWav(sound);
  RefuseMissingChannel(sound, options);
  // As long as the output may be, at the source's rate.
  const double mostFrames = static_cast<double>(kMaxRecordingData) * sound.info.samplerate / options.rate;
  std::vector<float> signal;
  // Its whole length at once when the header gives it: grown block by
  // block, a long source would take up to twice its size, and three times
  // while it moves.
  if (sound.info.frames != kUnknownFrames && sound.info.frames > 0)
    signal.reserve(static_cast<std::size_t>(std::min(static_cast<double>(sound.info.frames), mostFrames)));
  Decoded decoded;
  ReadMono(sound, options, decoded, [&](std::span<float> taken) {
    if (static_cast<double>(signal.size() + taken.size()) > mostFrames) {
      throw EPrepareError(RecordingName(sound.label) + " is too long: at " + std::to_string(options.rate) +
                          " Hz it passes the " + std::to_string(kMaxRecordingData) + " samples one recording may hold");
    }
    signal.insert(signal.end(), taken.begin(), taken.end());
    return true;
  });
  return signal;
}

}  // namespace tamberlo::prepare
