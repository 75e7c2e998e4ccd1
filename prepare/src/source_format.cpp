/*
 * Turns the sound file library's header data into a format description in users' words, and
 * estimates from it how many samples the recording has at another rate. Reading a file's format
 * opens it and describes its header without decoding samples; the length estimate then rests on
 * the seconds worked out there.
 */
#include "source_format.h"

#include <cmath>

#include "sound_file.h"

namespace tamberlo::prepare {
namespace {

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
  // The library returns 0 on success; its description is cut at the first space, or kept whole
  // when it has none.
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) != 0 || major.name == nullptr) return "unknown";
  std::string name = major.name;
  return name.substr(0, name.find(' '));
}

std::string EncodingName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return "8-bit";
    case SF_FORMAT_PCM_16:
      return "16-bit";
    case SF_FORMAT_PCM_24:
      return "24-bit";
    case SF_FORMAT_PCM_32:
      return "32-bit";
    case SF_FORMAT_FLOAT:
      return "float";
    case SF_FORMAT_DOUBLE:
      return "double";
    case SF_FORMAT_VORBIS:
      return "Vorbis";
    case SF_FORMAT_OPUS:
      return "Opus";
    default:
      return "compressed";
  }
}

}  // namespace

SourceFormat DescribeFormat(const SF_INFO& info) {
  SourceFormat format;
  format.container = ContainerName(info.format);
  format.encoding = EncodingName(info.format);
  format.rate = info.samplerate;
  format.channels = info.channels;
  // An unknown length becomes 0 seconds, so the sentinel frame count never passes for a huge
  // duration.
  format.seconds =
      info.samplerate > 0 && info.frames != kUnknownFrames ? static_cast<double>(info.frames) / info.samplerate : 0;
  return format;
}

SourceFormat ReadFormat(const std::filesystem::path& file) { return DescribeFormat(OpenSoundFile(file).info); }

std::uint64_t PreparedLength(const SourceFormat& format, std::uint32_t rate) {
  // Rounds up so a partial last sample counts: 1001 frames at 44100 Hz give 181.6 samples at 8000
  // Hz, hence 182. An unknown length gives 0.
  return static_cast<std::uint64_t>(std::ceil(format.seconds * rate));
}

}  // namespace tamberlo::prepare
