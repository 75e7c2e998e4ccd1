// Each placeholder spoken in a forked child process, which hands its
// samples back through a pipe and says how it ended in its exit status.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "speech_process.h"
#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {
namespace {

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

[[noreturn]] void SpeakInChild(int fd, const std::string& text, const char* voice) {
  const engine::Speech speech = engine::Speak(text, voice, nullptr);
  if (speech.status != engine::kSpoken) ::_exit(speech.status);
  const bool ok = WriteAll(fd, speech.samples.data(), speech.samples.size() * sizeof(std::int16_t));
  ::_exit(ok ? engine::kSpoken : engine::kFailed);
}

}  // namespace

const char* const kVoiceDataPlace = "Debian's espeak-ng-data";

engine::Speech SpeakInOwnProcess(const std::string& text, const char* voice, const std::string& label) {
  int fds[2];
  if (::pipe(fds) != 0)
    throw EPromptListError("Cannot speak the placeholder for " + label + ": " + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw EPromptListError("Cannot speak the placeholder for " + label + ": " + std::strerror(error));
  }
  if (child == 0) {
    ::close(fds[0]);
    SpeakInChild(fds[1], text, voice);
  }
  ::close(fds[1]);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  while (true) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) <= engine::kMaxBytes) bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  engine::Speech speech;
  speech.status = WIFEXITED(status) ? static_cast<engine::Status>(WEXITSTATUS(status)) : engine::kFailed;
  speech.samples.resize(bytes.size() / sizeof(std::int16_t));
  if (!speech.samples.empty()) std::memcpy(speech.samples.data(), bytes.data(), speech.samples.size() * 2);
  return speech;
}

}  // namespace tamberlo::prompts
