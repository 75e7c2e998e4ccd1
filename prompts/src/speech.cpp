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
#include <mutex>

#include "tamberlo/prompt_list.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::prompts {
namespace {

constexpr int kSpeechRate = 22050;                           // what eSpeak NG speaks at
constexpr std::size_t kMaxSpeechSamples = 60 * kSpeechRate;  // a minute is far more than any prompt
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
[[noreturn]] void SpeakInChild(int fd, const std::string& text, const char* voice) {
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) != kSpeechRate) {
    ::_exit(kExitNoEngine);
  }
  espeak_SetSynthCallback(OnSamples);
  if (espeak_SetVoiceByName(voice) != EE_OK) ::_exit(kExitNoVoice);
  Collected collected;
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collected) !=
      EE_OK) {
    ::_exit(kExitNoEngine);
  }
  if (collected.tooLong) ::_exit(kExitTooLong);
  const bool ok = WriteAll(fd, collected.samples.data(), collected.samples.size() * sizeof(std::int16_t));
  ::_exit(ok ? 0 : 1);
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

std::vector<std::uint8_t> SpeakPlaceholder(const std::string& text, std::uint8_t language, const std::string& label) {
  const Language& voice = LanguageOf(language);
  static std::mutex oneAtATime;
  std::lock_guard lock(oneAtATime);
  int fds[2];
  if (::pipe(fds) != 0)
    throw EPromptListError("Cannot speak the placeholder for " + label + ": " + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw EPromptListError("Cannot speak the placeholder for " + label + ": " + std::strerror(errno));
  }
  if (child == 0) {
    ::close(fds[0]);
    SpeakInChild(fds[1], text, voice.voice);
  }
  ::close(fds[1]);
  std::vector<std::uint8_t> pcm;
  std::uint8_t buffer[65536];
  while (true) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (pcm.size() + static_cast<std::size_t>(n) <= kMaxSpeechSamples * 2) pcm.insert(pcm.end(), buffer, buffer + n);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  switch (code) {
    case 0:
      return Wav16(pcm);
    case kExitNoEngine:
      throw EPromptListError("The speech engine (eSpeak NG) could not speak the placeholder for " + label +
                             ": its voice data (Debian's espeak-ng-data) is missing or cannot be read");
    case kExitNoVoice:
      throw EPromptListError(std::string("The speech engine has no voice for ") + voice.voiceName +
                             ", for the placeholder for " + label);
    case kExitTooLong:
      throw EPromptListError("The placeholder text for " + label + " is too long to speak as one prompt");
    default:
      throw EPromptListError("The speech engine failed while speaking the placeholder for " + label);
  }
}

}  // namespace tamberlo::prompts
