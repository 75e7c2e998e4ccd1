/*
 * Takes one opened recording through decoding, shaping and rounding, gathering its levels and
 * warnings on the way. PrepareSound reads the signal once, feeding the trim finder and the
 * loudness measurement together, then gives the same MonoSignal to the later stages to read again.
 * The entry points that take options check them before they open the recording. A second path,
 * ReadSource, returns the signal at its own rate without those stages.
 */
#include "tamberlo/prepare.h"

#include "decode.h"
#include "prepare_sound.h"
#include "shape.h"
#include "sound_file.h"
#include "source_format.h"
#include "stages.h"
#include "tamberlo/decimal_text.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"

namespace tamberlo::prepare {
namespace {

void MoveWarnings(std::vector<std::string>& from, std::vector<std::string>& to) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

Prepared PrepareSound(const OpenedSound& sound, const Options& options, std::size_t heldAtMost,
                      const SampleSink* sink) {
  Prepared result;
  result.source = DescribeFormat(sound.info);
  MonoSignal signal(sound, options, heldAtMost);
  std::optional<stages::TrimFinder> trim;
  if (options.trimDbfs) trim.emplace(*options.trimDbfs);
  // Untrimmed, a signal too long to hold is measured as it is first read.
  LoudnessAlongTheWay loudness(options.rate);
  MonoSignal::OnBlock letGo;
  // With trimming letGo stays empty: the finder is passed to Shape only after it has heard the
  // last block.
  if (!trim) letGo = [&](std::span<const float> held) { loudness.LetGo(held); };
  Decoded decoded = signal.Decode(
      [&](std::span<const float> block) {
        if (trim) trim->Process(block);
        loudness.Add(block);
      },
      letGo);
  // Without a frame count from the header, the duration comes from what was read, at the input's
  // rate: 12000 frames at 8000 Hz make 1.5 s.
  if (sound.info.frames == kUnknownFrames) {
    result.source.seconds = static_cast<double>(decoded.framesRead) / sound.info.samplerate;
  }
  result.peakBeforeDbfs = stages::ToDb(decoded.peak);
  MoveWarnings(decoded.warnings, result.warnings);
  Shaped shaped = Shape(signal, decoded.length, trim, loudness.Finish(), options, sound.label);
  result.loudnessBeforeLufs = shaped.loudnessBeforeLufs;
  MoveWarnings(shaped.warnings, result.warnings);
  Rounded rounded = Round(signal, shaped, decoded.silence, options, sound.label, sink);
  result.samples = std::move(rounded.samples);
  result.clippedSamples = rounded.clipped;
  result.peakAfterDbfs = rounded.peakAfterDbfs;
  result.loudnessAfterLufs = rounded.loudnessAfterLufs;
  MoveWarnings(rounded.warnings, result.warnings);
  return result;
}

void CheckOptions(const Options& options) {
  kPreparedRateRange.Check(options.rate);
  if (options.trimDbfs) kTrimRange.Check(*options.trimDbfs);
  if (options.loudnessLufs) kLoudnessRange.Check(*options.loudnessLufs);
  if (options.peakDbfs) kPeakRange.Check(*options.peakDbfs);
  kFadeRange.Check(options.fadeMs);
  if (options.channel) kChannelRange.Check(*options.channel);
}

int ChannelFromText(std::string_view text) {
  if (text == "left") return 1;
  if (text == "right") return 2;
  // A number as every number is read; a word that is neither gets the
  // whole choice.
  try {
    // The value is dropped: the call only tells a number from a word, and the range is checked at
    // the return below.
    StrToFloat(text, ".");
  } catch (const EConvertError&) {
    throw ERangeError("The channel is left, right or a number from " + kChannelRange.Text() + ", not " +
                      Quoted(EscapedEcho(text)));
  }
  return static_cast<int>(kChannelRange.FromText(text));
}

Prepared PrepareFile(const std::filesystem::path& file, const Options& options) {
  CheckOptions(options);
  // The opened sound is a temporary that lives until PrepareSound returns, which MonoSignal needs
  // because it keeps a reference to it.
  return PrepareSound(OpenSoundFile(file), options);
}

Prepared PrepareFile(const std::filesystem::path& file, const Options& options, const SampleSink& sink) {
  CheckOptions(options);
  return PrepareSound(OpenSoundFile(file), options, kSamplesHeldAtMost, &sink);
}

Prepared PrepareBytes(std::span<const std::uint8_t> bytes, const std::string& label, const Options& options) {
  CheckOptions(options);
  return PrepareSound(OpenSoundBytes(bytes, label), options);
}

namespace {

SourceSignal ReadSource(const OpenedSound& sound, const Options& options) {
  SourceSignal source{DescribeFormat(sound.info), ReadSourceSignal(sound, options)};
  // The signal is mono at the input's own rate, so its size over that rate gives the seconds.
  if (sound.info.frames == kUnknownFrames) {
    source.format.seconds = static_cast<double>(source.mono.size()) / sound.info.samplerate;
  }
  return source;
}

}  // namespace

SourceSignal ReadSourceFile(const std::filesystem::path& file, const Options& options) {
  CheckOptions(options);
  return ReadSource(OpenSoundFile(file), options);
}

SourceSignal ReadSourceBytes(std::span<const std::uint8_t> bytes, const std::string& label, const Options& options) {
  CheckOptions(options);
  return ReadSource(OpenSoundBytes(bytes, label), options);
}

// Works in place with a new remover for each call, so a signal should be passed whole rather than
// in pieces.
void RemoveOffset(std::span<float> signal, std::uint32_t rate) { stages::DcRemover(rate).Process(signal); }

// Turns the exception into text: an empty result means that neither opening the file nor the check
// for a cut WAV threw an Exception.
std::string ReadRefusal(const std::filesystem::path& file) {
  try {
    RefuseCutWav(OpenSoundFile(file));
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

}  // namespace tamberlo::prepare
