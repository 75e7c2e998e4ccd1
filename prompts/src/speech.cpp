// Spoken placeholders: each text spoken by eSpeak NG in a process of its
// own, one at a time, its samples as a 16-bit WAV.

#include <algorithm>
#include <cstring>
#include <mutex>

#include "speech_process.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prompts {
namespace {

std::vector<std::uint8_t> Wav16(const std::vector<std::int16_t>& samples) {
  const std::size_t bytes = samples.size() * sizeof(std::int16_t);
  const auto header = MonoPcmWavHeader(static_cast<std::uint32_t>(bytes), engine::kRate, 16);
  std::vector<std::uint8_t> wav(header.size() + bytes);
  std::copy(header.begin(), header.end(), wav.begin());
  // The samples as the engine gave them: 16-bit, in this machine's order,
  // which is little-endian on every machine this builds for.
  if (bytes > 0) std::memcpy(wav.data() + header.size(), samples.data(), bytes);
  return wav;
}

}  // namespace

std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const std::string& label) {
  const Language& voice = LanguageOf(language);
  static std::mutex oneAtATime;
  std::lock_guard lock(oneAtATime);
  engine::Speech speech = SpeakInOwnProcess(text, voice.voice, label);
  switch (speech.status) {
    case engine::kSpoken:
      return Wav16(speech.samples);
    case engine::kNoEngine:
      throw EPromptListError("The speech engine (eSpeak NG) could not speak the placeholder for " + label +
                             ": its voice data (" + kVoiceDataPlace + ") is missing or cannot be read");
    case engine::kNoVoice:
      throw EPromptListError(std::string("The speech engine has no voice for ") + voice.voiceName +
                             ", for the placeholder for " + label);
    case engine::kTooLong:
      throw EPromptListError("The placeholder text for " + label + " is too long to speak as one prompt");
    default:
      throw EPromptListError("The speech engine failed while speaking the placeholder for " + label);
  }
}

}  // namespace tamberlo::prompts
