// Spoken placeholders and the list of voices: each call of a speech engine
// made in a process of its own, many side by side.

#include "tamberlo/speech.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "speech_handover.h"
#include "speech_process.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/wav_format.h"
#include "voice_lines.h"

namespace tamberlo::prompts {
namespace {

// Callers on many threads speak one after another: each call forks (on
// Linux) and speaks on all the processors there are.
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

namespace {

// Why the speech engine did not speak the placeholder for label.
std::string Problem(const ProcessOutput& spoken, std::uint8_t language, const Voice& voice, const std::string& label) {
  switch (spoken.status) {
    case engine::kNoEngine:
      return "The speech engine (eSpeak NG) could not speak the placeholder for " + label + ": its voice data (" +
             kVoiceDataPlace + ") is missing or cannot be read";
    case engine::kNoVoice:
      return "The speech engine has no voice " + voice.name + " for " + LanguageOf(language).voiceName +
             ", for the placeholder for " + label;
    case engine::kFixedPitch:
      return "The voice " + voice.name + " keeps its own pitch: leave the pitch of --voice at " +
             std::to_string(kDefaultSpeechPitch) + ", for the placeholder for " + label;
    case engine::kTooLong:
      return "The placeholder text for " + label + " is too long to speak as one prompt";
    case engine::kNoProcess:
      return "Cannot speak the placeholder for " + label + ": " + std::string(spoken.bytes.begin(), spoken.bytes.end());
    default:
      return "The speech engine failed while speaking the placeholder for " + label;
  }
}

}  // namespace

void SpeakPlaceholders(std::span<const std::string> texts, std::span<const std::string> labels, std::uint8_t language,
                       const Voice& voice, const std::function<void(std::size_t, SpokenText&)>& onSpoken) {
  // A named voice was looked up by the caller, once for every placeholder.
  const Voice resolved = voice.name.empty() ? ResolveVoice(language, voice) : voice;
  std::vector<std::string> whats;
  for (const std::string& label : labels) whats.push_back("the placeholder for " + label);
  std::lock_guard lock(oneAtATime);
  SpeakSideBySide(texts, resolved, whats, [&](std::size_t index, ProcessOutput& spoken) {
    SpokenText text;
    if (spoken.status == engine::kDone) text.wav = HandedOverAsWav(spoken.bytes);
    if (text.wav.empty()) text.problem = Problem(spoken, language, resolved, labels[index]);
    onSpoken(index, text);
  });
}

std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const Voice& voice,
                                           const std::string& label) {
  SpokenText spoken;
  SpeakPlaceholders(std::span(&text, 1), std::span(&label, 1), language, voice,
                    [&](std::size_t, SpokenText& one) { spoken = std::move(one); });
  if (!spoken.problem.empty()) throw EPromptListError(spoken.problem);
  return std::move(spoken.wav);
}

std::string VoiceListLines(std::uint8_t language) {
  std::unique_lock lock(oneAtATime);
  const ProcessOutput listed = ListVoicesInOwnProcess(LanguageOf(language).voice, "the list of voices");
  lock.unlock();
  if (listed.status != engine::kDone) {
    throw EPromptListError(std::string("The speech engine (eSpeak NG) could not list its voices: its voice data (") +
                           kVoiceDataPlace + ") is missing or cannot be read");
  }
  return std::string(listed.bytes.begin(), listed.bytes.end());
}

std::vector<VoiceInfo> VoicesOfLines(const std::string& text) {
  std::vector<VoiceInfo> voices;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const std::size_t tab = line.find('\t');
    voices.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return voices;
}

std::vector<VoiceInfo> ListVoices(std::uint8_t language) { return VoicesOfLines(VoiceListLines(language)); }

}  // namespace tamberlo::prompts
