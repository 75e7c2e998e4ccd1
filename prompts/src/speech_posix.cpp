// Each call of the speech engine made in a forked child process, which
// hands its result back through a pipe and says how it ended in its exit
// status.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "speech_engine.h"
#include "speech_handover.h"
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

// Runs child in a process of its own and collects what it writes to the
// descriptor it is given, up to limit bytes.
ProcessOutput RunInChild(const std::function<void(int)>& child, std::size_t limit, const std::string& what) {
  int fds[2];
  if (::pipe(fds) != 0) throw EPromptListError("Cannot speak " + what + ": " + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw EPromptListError("Cannot speak " + what + ": " + std::strerror(error));
  }
  if (pid == 0) {
    ::close(fds[0]);
    child(fds[1]);
    ::_exit(engine::kFailed);  // child never returns
  }
  ::close(fds[1]);
  ProcessOutput output;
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
  output.status = WIFEXITED(status) ? static_cast<engine::Status>(WEXITSTATUS(status)) : engine::kFailed;
  return output;
}

[[noreturn]] void ExitHandingOver(int fd, engine::Status status, const void* data, std::size_t size) {
  if (status != engine::kDone) ::_exit(status);
  ::_exit(WriteAll(fd, data, size) ? engine::kDone : engine::kFailed);
}

}  // namespace

const char* const kVoiceDataPlace = "Debian's espeak-ng-data";

ProcessOutput SpeakInOwnProcess(const std::string& text, const Voice& voice, const std::string& what) {
  return RunInChild(
      [&](int fd) {
        const engine::Speech speech = engine::Speak(text, voice, nullptr);
        const std::vector<std::uint8_t> handed = engine::HandedOver(speech);
        ExitHandingOver(fd, speech.status, handed.data(), handed.size());
      },
      engine::kMaxBytes, what);
}

ProcessOutput ListVoicesInOwnProcess(const char* language, const std::string& what) {
  return RunInChild(
      [&](int fd) {
        const engine::VoiceList list = engine::ListVoices(language, nullptr);
        ExitHandingOver(fd, list.status, list.lines.data(), list.lines.size());
      },
      engine::kMaxVoiceListBytes, what);
}

}  // namespace tamberlo::prompts
