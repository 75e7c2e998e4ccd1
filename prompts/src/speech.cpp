// Spoken placeholders with eSpeak NG. The engine carries state from one
// text to the next (the same text comes out a few samples longer each time
// in one process) and cannot be restarted in a process, so each text is
// spoken by a child process of its own: the same text, voice and engine
// version then always give the same samples.

#include <espeak-ng/speak_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include "tamberlo/prompt_list.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prompts {
namespace {

constexpr int kSpeechRate = 22050;                           // what eSpeak NG speaks at
constexpr std::size_t kMaxSpeechSamples = 60 * kSpeechRate;  // a minute is far more than any prompt
constexpr std::size_t kMaxVoiceListBytes = 1024 * 1024;      // a few hundred voices of a line each
constexpr int kExitNoEngine = 3;
constexpr int kExitNoVoice = 4;
constexpr int kExitTooLong = 5;

struct Collected {
  std::vector<std::int16_t> samples;
  bool tooLong = false;
};

int OnSamples(short* samples, int count, espeak_EVENT* events) {
  if (samples == nullptr || events == nullptr) return 0;
  auto* collected = static_cast<Collected*>(events->user_data);
  if (collected == nullptr) return 0;
  if (collected->samples.size() + static_cast<std::size_t>(count) > kMaxSpeechSamples) {
    collected->tooLong = true;
    return 1;  // stop
  }
  collected->samples.insert(collected->samples.end(), samples, samples + count);
  return 0;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// In the child: speaks text and writes the samples to fd; the exit status
// says what went wrong.
[[noreturn]] void SpeakInChild(int fd, const std::string& text, const Voice& voice) {
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) != kSpeechRate) {
    ::_exit(kExitNoEngine);
  }
  espeak_SetSynthCallback(OnSamples);
  if (espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) ::_exit(kExitNoVoice);
  if (espeak_SetParameter(espeakRATE, voice.speed, 0) != EE_OK ||
      espeak_SetParameter(espeakPITCH, voice.pitch, 0) != EE_OK) {
    ::_exit(kExitNoEngine);
  }
  Collected collected;
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collected) !=
      EE_OK) {
    ::_exit(kExitNoEngine);
  }
  if (collected.tooLong) ::_exit(kExitTooLong);
  const bool ok = WriteAll(fd, collected.samples.data(), collected.samples.size() * sizeof(std::int16_t));
  ::_exit(ok ? 0 : 1);
}

// Mbrola voices need a program Debian installs apart, variants are no
// voices of their own: neither is offered.
bool IsOffered(const espeak_VOICE& voice) {
  const std::string_view identifier = voice.identifier ? voice.identifier : "";
  return !identifier.empty() && identifier.rfind("mb/", 0) != 0 && identifier.rfind("!v/", 0) != 0;
}

// In the child: writes "NAME\tDESCRIPTION\n" for each voice of language.
[[noreturn]] void ListInChild(int fd, const char* language) {
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) != kSpeechRate) {
    ::_exit(kExitNoEngine);
  }
  espeak_VOICE wanted{};
  wanted.languages = language;
  std::string lines;
  for (const espeak_VOICE** voice = espeak_ListVoices(&wanted); voice && *voice; ++voice) {
    if (!IsOffered(**voice)) continue;
    const std::string_view identifier = (*voice)->identifier;
    lines += std::string(identifier.substr(identifier.rfind('/') + 1)) + "\t" + (*voice)->name + "\n";
  }
  ::_exit(WriteAll(fd, lines.data(), lines.size()) ? 0 : 1);
}

struct ChildOutput {
  std::vector<std::uint8_t> bytes;
  int code = -1;  // the exit status; -1 when the child did not exit
};

// Runs child in a process of its own and collects what it writes, up to
// limit bytes. One at a time: the engine's data is read by one child only.
ChildOutput RunInChild(const std::function<void(int)>& child, std::size_t limit, const std::string& label) {
  static std::mutex oneAtATime;
  std::lock_guard lock(oneAtATime);
  int fds[2];
  if (::pipe(fds) != 0) throw EPromptListError("Cannot speak " + label + ": " + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw EPromptListError("Cannot speak " + label + ": " + std::strerror(errno));
  }
  if (pid == 0) {
    ::close(fds[0]);
    child(fds[1]);
  }
  ::close(fds[1]);
  ChildOutput output;
  std::uint8_t buffer[65536];
  while (true) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.bytes.size() + static_cast<std::size_t>(n) <= limit)
      output.bytes.insert(output.bytes.end(), buffer, buffer + n);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  output.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

std::vector<std::uint8_t> Wav16(const std::vector<std::uint8_t>& pcm) {
  const auto header = MonoPcmWavHeader(static_cast<std::uint32_t>(pcm.size()), kSpeechRate, 16);
  std::vector<std::uint8_t> wav(header.size() + pcm.size());
  std::copy(header.begin(), header.end(), wav.begin());
  // The samples as the engine gave them: 16-bit, in this machine's order,
  // which is little-endian on every machine this builds for.
  std::copy(pcm.begin(), pcm.end(), wav.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return wav;
}

}  // namespace

const bool kHasSpeech = true;

std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const Voice& voice,
                                           const std::string& label) {
  // A named voice was looked up by the caller, once for every placeholder.
  const Voice resolved = voice.name.empty() ? ResolveVoice(language, voice) : voice;
  const ChildOutput spoken = RunInChild([&](int fd) { SpeakInChild(fd, text, resolved); }, kMaxSpeechSamples * 2,
                                        "the placeholder for " + label);
  switch (spoken.code) {
    case 0:
      return Wav16(spoken.bytes);
    case kExitNoEngine:
      throw EPromptListError("The speech engine (eSpeak NG) could not speak the placeholder for " + label +
                             ": its voice data (Debian's espeak-ng-data) is missing or cannot be read");
    case kExitNoVoice:
      throw EPromptListError("The speech engine has no voice " + resolved.name + " for " +
                             LanguageOf(language).voiceName + ", for the placeholder for " + label);
    case kExitTooLong:
      throw EPromptListError("The placeholder text for " + label + " is too long to speak as one prompt");
    default:
      throw EPromptListError("The speech engine failed while speaking the placeholder for " + label);
  }
}

std::vector<VoiceInfo> ListVoices(std::uint8_t language) {
  const Language& wanted = LanguageOf(language);
  const ChildOutput listed =
      RunInChild([&](int fd) { ListInChild(fd, wanted.voice); }, kMaxVoiceListBytes, "the list of voices");
  if (listed.code != 0) {
    throw EPromptListError(
        "The speech engine (eSpeak NG) could not list its voices: its voice data (Debian's espeak-ng-data) is "
        "missing or cannot be read");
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
