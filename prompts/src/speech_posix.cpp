// The speech engine's calls made in forked processes. Texts are spoken by
// the children of one process that readied the engine once (its data
// read, the voice loaded): each child starts from that state, which is
// the state a fresh process reaches, so it speaks its text as it would
// alone, without reading the engine's data again. That process hands
// every child's result on through one pipe; a child says how it ended in
// its exit status.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "speech_engine.h"
#include "speech_handover.h"
#include "speech_process.h"
#include "tamberlo/processors.h"
#include "tamberlo/prompt_list.h"

// clang's AddressSanitizer before LLVM 18 takes none of its own locks
// around a fork, as the C library takes its allocator's: a child forked
// while another thread held one of the sanitizer allocator's locks waits
// for ever in its first allocation. The children here run on after the
// fork, in programs with other threads (the studio's), so with the
// sanitizer its allocator and thread registry are locked around every
// fork, as LLVM 18's runtime does. Its stack store is left alone: locking
// its million buckets adds 9 ms to each fork, and a child waits on one only
// if it records a new stack in the bucket another thread was writing then.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
namespace __lsan {
void LockThreadRegistry();
void UnlockThreadRegistry();
void LockAllocator();
void UnlockAllocator();
}  // namespace __lsan

namespace {
void LockTheSanitizer() {
  __lsan::LockThreadRegistry();
  __lsan::LockAllocator();
}
void UnlockTheSanitizer() {
  __lsan::UnlockAllocator();
  __lsan::UnlockThreadRegistry();
}
[[maybe_unused]] const int kSanitizerLockedAroundFork =
    ::pthread_atfork(LockTheSanitizer, UnlockTheSanitizer, UnlockTheSanitizer);
}  // namespace
#endif
#endif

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

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what fd holds up to its end into bytes, keeping at most limit of
// it; false when there was more.
bool ReadToEnd(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  std::uint8_t buffer[65536];
  bool withinLimit = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return withinLimit;
    if (bytes.size() + static_cast<std::size_t>(n) > limit) withinLimit = false;
    if (withinLimit) bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

engine::Status ExitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? static_cast<engine::Status>(WEXITSTATUS(status)) : engine::kFailed;
}

// A forked process ends with the one that forked it: it is never left
// speaking for a program that is gone. False when that one has ended already.
bool EndsWithItsParent(pid_t parent) { return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent; }

// One result on the pipe from the readied process: the text's index, how
// it ended and how many bytes follow, then the bytes.
struct ResultHeader {
  std::uint64_t index = 0;
  std::uint64_t status = 0;
  std::uint64_t size = 0;
};

bool SendResult(int fd, std::size_t index, engine::Status status, const std::vector<std::uint8_t>& bytes) {
  const ResultHeader header{index, static_cast<std::uint64_t>(status), bytes.size()};
  return WriteAll(fd, &header, sizeof header) && WriteAll(fd, bytes.data(), bytes.size());
}

// In a child of a readied process: speaks text and ends, handing the
// speech over through fd.
[[noreturn]] void SpeakAndEnd(const std::string& text, const Voice& voice, int fd) {
  const engine::Speech speech = engine::SpeakReadied(text, voice);
  if (speech.status != engine::kDone) ::_exit(speech.status);
  const std::vector<std::uint8_t> handed = engine::HandedOver(speech);
  ::_exit(WriteAll(fd, handed.data(), handed.size()) ? engine::kDone : engine::kFailed);
}

// Speaks text in a child of this readied process, and sends the result on
// through resultsFd; false when it could not be sent.
bool SpeakInChild(const std::string& text, std::size_t index, const Voice& voice, int resultsFd) {
  const auto refuse = [&](int error) {
    const std::string why = std::strerror(error);
    return SendResult(resultsFd, index, engine::kNoProcess, std::vector<std::uint8_t>(why.begin(), why.end()));
  };
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return refuse(errno);
  const pid_t readied = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::close(resultsFd);
    if (!EndsWithItsParent(readied)) ::_exit(engine::kFailed);
    SpeakAndEnd(text, voice, fds[1]);
  }
  const int error = errno;
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return refuse(error);
  }
  std::vector<std::uint8_t> bytes;
  const bool withinLimit = ReadToEnd(fds[0], bytes, engine::kMaxBytes);
  ::close(fds[0]);
  const engine::Status status = ExitStatus(pid);
  return SendResult(resultsFd, index, withinLimit ? status : engine::kFailed, bytes);
}

// The next text for the copies of the readied process to speak, shared
// between them: each takes the next when it is free, so that one given
// the long texts holds up no other.
class SharedCounter {
 public:
  SharedCounter() {
    void* shared =
        ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) next_ = new (shared) std::atomic<std::size_t>(0);
  }
  bool Usable() const { return next_ != nullptr; }
  std::size_t Take() { return next_->fetch_add(1); }

 private:
  std::atomic<std::size_t>* next_ = nullptr;
  static_assert(std::atomic<std::size_t>::is_always_lock_free, "shared between processes, it must take no lock");
};

// The readied process: the engine readied once, then as many copies of it
// as there are result pipes, each taking the next text to speak until
// none is left, each text in a child of its own. Forking a child costs
// about as much as speaking a short text, so the copies fork side by side
// too.
[[noreturn]] void ServeReadied(std::span<const std::string> texts, const Voice& voice,
                               const std::vector<int>& resultFds) {
  // A fresh process's random numbers, which some voices' noise is made
  // from: the state a process started anew has, whatever this one's
  // parent drew.
  std::srand(1);
  const engine::Status readied = engine::Ready(voice, nullptr);
  if (readied != engine::kDone) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (!SendResult(resultFds.front(), i, readied, {})) ::_exit(engine::kFailed);
    }
    ::_exit(engine::kDone);
  }
  const pid_t self = ::getpid();
  SharedCounter next;
  const std::size_t copies = next.Usable() ? resultFds.size() : 1;
  std::vector<pid_t> started;
  for (std::size_t k = 0; k < copies; ++k) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (std::size_t other = 0; other < resultFds.size(); ++other) {
        if (other != k) ::close(resultFds[other]);
      }
      if (!EndsWithItsParent(self)) ::_exit(engine::kFailed);
      for (std::size_t i = next.Usable() ? next.Take() : 0; i < texts.size(); i = next.Usable() ? next.Take() : i + 1) {
        if (!SpeakInChild(texts[i], i, voice, resultFds[k])) ::_exit(engine::kFailed);
      }
      ::_exit(engine::kDone);
    }
    if (pid > 0) {
      started.push_back(pid);
      continue;
    }
    // Those started speak every text; with none, none is spoken.
    if (k == 0) {
      const std::string why = std::strerror(errno);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        SendResult(resultFds[0], i, engine::kNoProcess, std::vector<std::uint8_t>(why.begin(), why.end()));
      }
    }
    break;
  }
  for (const int fd : resultFds) ::close(fd);
  for (const pid_t pid : started) ExitStatus(pid);
  ::_exit(engine::kDone);
}

// The readied process and the pipes its results come through, ended and
// waited for however the caller leaves.
class ReadiedProcess {
 public:
  ReadiedProcess(std::span<const std::string> texts, const Voice& voice, const std::string& what) {
    const std::size_t copies = std::min(UsableProcessors(), texts.size());
    std::vector<int> writeFds;
    for (std::size_t k = 0; k < copies; ++k) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int error = errno;
        for (const int fd : writeFds) ::close(fd);
        throw EPromptListError("Cannot speak " + what + ": " + std::strerror(error));
      }
      fds_.push_back(fds[0]);
      writeFds.push_back(fds[1]);
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const int fd : fds_) ::close(fd);
      if (!EndsWithItsParent(parent)) ::_exit(engine::kFailed);
      ServeReadied(texts, voice, writeFds);
    }
    const int error = errno;
    for (const int fd : writeFds) ::close(fd);
    if (pid_ < 0) throw EPromptListError("Cannot speak " + what + ": " + std::strerror(error));
  }
  ~ReadiedProcess() {
    for (const int fd : fds_) ::close(fd);
    if (pid_ <= 0) return;
    // Unless every result came, the caller left early: the rest is not
    // waited for (its children end with it). Otherwise it ends once it has
    // waited for its own.
    if (!fds_.empty()) ::kill(pid_, SIGKILL);
    ExitStatus(pid_);
  }
  ReadiedProcess(const ReadiedProcess&) = delete;
  ReadiedProcess& operator=(const ReadiedProcess&) = delete;

  // The next result from any pipe; false once every pipe has ended.
  bool Next(std::size_t& index, ProcessOutput& output) {
    while (!fds_.empty()) {
      std::vector<pollfd> waiting;
      for (const int fd : fds_) waiting.push_back({fd, POLLIN, 0});
      if (::poll(waiting.data(), waiting.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      for (std::size_t k = 0; k < waiting.size(); ++k) {
        if (waiting[k].revents == 0) continue;
        // A copy writes each result whole: read it whole from that pipe.
        ResultHeader header;
        if (ReadAll(fds_[k], &header, sizeof header) && header.size <= engine::kMaxBytes) {
          output.status = static_cast<engine::Status>(header.status);
          output.bytes.resize(header.size);
          index = header.index;
          if (ReadAll(fds_[k], output.bytes.data(), output.bytes.size())) return true;
        }
        ::close(fds_[k]);
        fds_.erase(fds_.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  std::vector<int> fds_;  // the read ends, one for each copy
};

}  // namespace

const char* const kVoiceDataPlace = "Debian's espeak-ng-data";

void SpeakSideBySide(std::span<const std::string> texts, const Voice& voice, std::span<const std::string> whats,
                     const std::function<void(std::size_t, ProcessOutput&)>& onSpoken) {
  if (texts.empty()) return;
  ReadiedProcess readied(texts, voice, whats.front());
  std::vector<bool> handed(texts.size(), false);
  std::size_t index = 0;
  ProcessOutput output;
  while (readied.Next(index, output)) {
    if (index >= texts.size() || handed[index]) break;
    handed[index] = true;
    onSpoken(index, output);
  }
  // A readied process that ended early (killed, say) spoke none of the rest.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (handed[i]) continue;
    ProcessOutput failed;
    onSpoken(i, failed);
  }
}

ProcessOutput ListVoicesInOwnProcess(const char* language, const std::string& what) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw EPromptListError("Cannot speak " + what + ": " + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const engine::VoiceList list = engine::ListVoices(language, nullptr);
    if (list.status != engine::kDone) ::_exit(list.status);
    ::_exit(WriteAll(fds[1], list.lines.data(), list.lines.size()) ? engine::kDone : engine::kFailed);
  }
  const int error = errno;
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    throw EPromptListError("Cannot speak " + what + ": " + std::strerror(error));
  }
  ProcessOutput output;
  const bool withinLimit = ReadToEnd(fds[0], output.bytes, engine::kMaxVoiceListBytes);
  ::close(fds[0]);
  output.status = ExitStatus(pid);
  if (!withinLimit) output.status = engine::kFailed;
  return output;
}

}  // namespace tamberlo::prompts
