// Spoken placeholders and the list of voices: each call of a speech engine
// made in a process of its own, one at a time.

#include "tamberlo/speech.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "speech_handover.h"
#include "speech_process.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prompts {
namespace {

// The engine's data is read by one process at a time.
std::mutex oneAtATime;

// The speech a process handed over as a WAV at its rate; empty when it
// is no engine's hand-over.
std::vector<std::uint8_t> HandedOverAsWav(const std::vector<std::uint8_t>& handed) {
  const std::optional<engine::HandedSpeech> speech = engine::ReadHandedOver(handed);
  if (!speech) return {};
  const auto header = MonoPcmWavHeader(static_cast<std::uint32_t>(speech->samples.size()), speech->rate, 16);
  std::vector<std::uint8_t> wav(header.begin(), header.end());
  // The samples as the engine gave them: 16-bit little-endian.
  wav.insert(wav.end(), speech->samples.begin(), speech->samples.end());
  return wav;
}

}  // namespace

std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const Voice& voice,
                                           const std::string& label) {
  // A named voice was looked up by the caller, once for every placeholder.
  const Voice resolved = voice.name.empty() ? ResolveVoice(language, voice) : voice;
  std::lock_guard lock(oneAtATime);
  const ProcessOutput spoken = SpeakInOwnProcess(text, resolved, "the placeholder for " + label);
  switch (spoken.status) {
    case engine::kDone:
      if (std::vector<std::uint8_t> wav = HandedOverAsWav(spoken.bytes); !wav.empty()) return wav;
      break;
    case engine::kNoEngine:
      throw EPromptListError("The speech engine (eSpeak NG) could not speak the placeholder for " + label +
                             ": its voice data (" + kVoiceDataPlace + ") is missing or cannot be read");
    case engine::kNoVoice:
      throw EPromptListError("The speech engine has no voice " + resolved.name + " for " +
                             LanguageOf(language).voiceName + ", for the placeholder for " + label);
    case engine::kFixedPitch:
      throw EPromptListError("The voice " + resolved.name + " keeps its own pitch: leave the pitch of --voice at " +
                             std::to_string(kDefaultSpeechPitch) + ", for the placeholder for " + label);
    case engine::kTooLong:
      throw EPromptListError("The placeholder text for " + label + " is too long to speak as one prompt");
    default:
      break;
  }
  throw EPromptListError("The speech engine failed while speaking the placeholder for " + label);
}

std::vector<VoiceInfo> ListVoices(std::uint8_t language) {
  std::unique_lock lock(oneAtATime);
  const ProcessOutput listed = ListVoicesInOwnProcess(LanguageOf(language).voice, "the list of voices");
  lock.unlock();
  if (listed.status != engine::kDone) {
    throw EPromptListError(std::string("The speech engine (eSpeak NG) could not list its voices: its voice data (") +
                           kVoiceDataPlace + ") is missing or cannot be read");
  }
  std::vector<VoiceInfo> voices;
  const std::string text(listed.bytes.begin(), listed.bytes.end());
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const std::size_t tab = line.find('\t');
    voices.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return voices;
}

}  // namespace tamberlo::prompts
