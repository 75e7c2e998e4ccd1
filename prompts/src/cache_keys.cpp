#include "cache_keys.h"

#include <bit>
#include <cstdio>

#include "identity.h"
#include "tamberlo/settings.h"

namespace tamberlo::prompts {
namespace {

// A preparation option the key does not name would let a changed option
// take an entry made without it.
static_assert(sizeof(prepare::Options) == 80, "prepare::Options changed: name its new option in the key");

// One field: its name, its length and its value, so that no value can
// end early or run into the next.
void Field(std::string& key, const char* name, const std::string& value) {
  key += name;
  key += ' ';
  key += std::to_string(value.size());
  key += ':';
  key += value;
  key += '\n';
}

// A number exactly, as its bits.
std::string Exactly(double value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

template <typename T>
std::string Optional(const std::optional<T>& value) {
  if (!value) return "none";
  if constexpr (std::is_floating_point_v<T>) {
    return Exactly(*value);
  } else {
    return std::to_string(*value);
  }
}

void Preparation(std::string& key, const prepare::Options& options) {
  Field(key, "rate", std::to_string(options.rate));
  Field(key, "trim", Optional(options.trimDbfs));
  Field(key, "loudness", Optional(options.loudnessLufs));
  Field(key, "peak", Optional(options.peakDbfs));
  Field(key, "fade", Exactly(options.fadeMs));
  Field(key, "dither", options.dither ? "yes" : "no");
  Field(key, "channel", Optional(options.channel));
}

}  // namespace

std::string PlaceholderKey(const std::string& speech, const Voice& voice, const prepare::Options& options) {
  std::string key;
  Field(key, "kind", "placeholder");
  Field(key, "speech", speech);
  Field(key, "voice", voice.name);
  Field(key, "speed", std::to_string(voice.speed));
  Field(key, "pitch", std::to_string(voice.pitch));
  Preparation(key, options);
  Field(key, "made by", HashOf(SpeechIdentity()).Hex());
  return key;
}

std::string VoiceListKey(std::uint8_t language) {
  std::string key;
  Field(key, "kind", "voices");
  Field(key, "language", LanguageOf(language).voice);
  Field(key, "made by", HashOf(SpeechIdentity()).Hex());
  return key;
}

std::string RecordingKey(const FileDigest& input, const std::string& name, const prepare::Options& options) {
  std::string key;
  Field(key, "kind", "recording");
  Field(key, "bytes", input.hash.Hex() + " " + std::to_string(input.size));
  Field(key, "name", name);
  Preparation(key, options);
  Field(key, "made by", HashOf(ProgramIdentity()).Hex());
  return key;
}

}  // namespace tamberlo::prompts
