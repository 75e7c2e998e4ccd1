#pragma once

// Turning a recording of any format the sound file library reads (WAV of
// any layout, AIFF, FLAC, Ogg, MP3) into the device's format: 8-bit
// unsigned mono at a chosen rate, with optional trimming, loudness
// normalisation with a peak limit, fades and dither.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tamberlo/ascii_case.h"
#include "tamberlo/errors.h"
#include "tamberlo/settings.h"

namespace tamberlo::prepare {

inline constexpr std::size_t kReadBlockFrames = 4096;  // frames read and converted at a time
// Samples read from a recording at once, all channels counted: fewer frames
// of a recording of many channels (1024: 64 frames, 256 KiB).
inline constexpr std::size_t kReadSamplesAtATime = 64 * 1024;
// The most channels the sound file library opens: no channel lies beyond.
inline constexpr int kMaxChannels = 1024;
inline constexpr Range kChannelRange{"the channel", "", 1, kMaxChannels, true};
// A mono mix whose peak lies this far below its loudest channel's has lost
// its sound to cancellation (one channel's polarity swapped, as a miswired
// cable gives); channels that merely differ lose at most a few dB.
inline constexpr double kCancellationDb = 20.0;

// What PrepareFile reads, by extension (in small letters); a report takes
// no other file in a recordings folder for a recording.
inline constexpr std::string_view kRecordingExtensions[] = {".wav",  ".wave", ".flac", ".ogg",  ".oga",
                                                            ".opus", ".aif",  ".aiff", ".aifc", ".mp3"};

// Whether file's extension is one of kRecordingExtensions, in any capitals.
inline bool HasRecordingExtension(const std::filesystem::path& file) {
  return std::any_of(std::begin(kRecordingExtensions), std::end(kRecordingExtensions),
                     [&](std::string_view extension) { return HasExtension(file, extension); });
}

// A file the sound file library cannot read, or that cannot be converted.
class EPrepareError : public Exception {
 public:
  using Exception::Exception;
};

// Every field within its range in settings.h (see CheckOptions).
struct Options {
  std::uint32_t rate = kDefaultPreparedRate;
  std::optional<double> trimDbfs;      // cut leading and trailing sound below this level
  std::optional<double> loudnessLufs;  // bring the integrated loudness to this
  // Ceiling for samples: limited when given, and with loudness
  // normalisation at kDefaultPeakDbfs unless given.
  std::optional<double> peakDbfs;
  double fadeMs = kDefaultFadeMs;  // fade in and out
  bool dither = false;             // triangular dither, none on digital silence
  std::optional<int> channel;      // 1-based: this channel alone instead of the mono mix
};

// The channel --channel names: "left" (1), "right" (2) or a number from 1
// to kMaxChannels. Throws ERangeError saying what it takes otherwise.
int ChannelFromText(std::string_view text);

// Throws ERangeError naming the first setting outside its range. Every
// preparation checks its options first.
void CheckOptions(const Options& options);

struct SourceFormat {
  std::string container;  // "WAV", "FLAC", ...
  std::string encoding;   // "16-bit", "24-bit", "float", ...
  int rate = 0;
  int channels = 0;
  double seconds = 0;  // a header that gives no length: 0, or once converted what was read
};

struct Prepared {
  SourceFormat source;
  std::vector<std::uint8_t> samples;  // 8-bit unsigned, 128 the zero level (empty when a SampleSink took them)
  double peakBeforeDbfs = 0;          // of the loudest channel taken; -inf for silence
  double peakAfterDbfs = 0;
  double loudnessBeforeLufs = 0;  // integrated, of the mono signal at the output rate before its level changes
                                  // (one block over a prompt shorter than a block); -inf for silence
  double loudnessAfterLufs = 0;
  std::uint64_t clippedSamples = 0;   // samples quantisation held at 0 or 255
  std::vector<std::string> warnings;  // what the user should know: it came out silent, say
};

// Frees a prepared recording's samples once they are used (assigning {}
// to them would keep their memory).
inline void LetGoOfSamples(Prepared& prepared) { std::vector<std::uint8_t>().swap(prepared.samples); }

// Converts one recording. label names it in messages. Throws EPrepareError
// with the file and the reason when it cannot be read, is cut short (a WAV
// data chunk or a header that promises more than the file holds), is
// damaged (a sample that is not a finite number), has no channel
// options.channel, or its output passes what one recording may hold. A
// header that gives no length (a WAV's data size 0 or a streaming writer's
// placeholder, a FLAC's total of 0 samples) is read to the end of the file.
Prepared PrepareFile(const std::filesystem::path& file, const Options& options);
Prepared PrepareBytes(std::span<const std::uint8_t> bytes, const std::string& label, const Options& options);

// Where a preparation hands its samples as they are made instead of
// keeping them (Prepared::samples stays empty), so that a long recording's
// need not be held: told how many there will be, then given them in order.
struct SampleSink {
  std::function<void(std::uint64_t count)> begin;
  std::function<void(std::span<const std::uint8_t> samples)> write;
};
Prepared PrepareFile(const std::filesystem::path& file, const Options& options, const SampleSink& sink);

// A recording as one signal at its own rate, before any stage changes it:
// the mono mix (or the channel options.channel names) as levels, read and
// refused as PrepareFile reads and refuses it, for measuring the source.
struct SourceSignal {
  SourceFormat format;
  std::vector<float> mono;
};
SourceSignal ReadSourceFile(const std::filesystem::path& file, const Options& options);
SourceSignal ReadSourceBytes(std::span<const std::uint8_t> bytes, const std::string& label, const Options& options);

// Takes a steady offset away from a signal at rate, as the preparation
// takes it away before resampling.
void RemoveOffset(std::span<float> signal, std::uint32_t rate);

// The format of a recording from its header alone, without converting it.
SourceFormat ReadFormat(const std::filesystem::path& file);

// Why PrepareFile refuses a recording before converting any of it (it
// cannot be read, or is cut short), from its header alone; empty when it
// reads. Damage further in is found only when it is converted.
std::string ReadRefusal(const std::filesystem::path& file);

// The number of samples a recording of that format gives at rate, before
// trimming.
std::uint64_t PreparedLength(const SourceFormat& format, std::uint32_t rate);

}  // namespace tamberlo::prepare
