/*
 * Runs a real sound server through a shell script, and lets tests speak into its microphone pipe
 * and look up what it played. Files in the server's folder carry the state: a ready or failed mark
 * ends the wait after a start, and the recording is read afresh for each question. On POSIX each
 * object starts and stops its own server; a Windows build borrows one already running, skips what
 * it recorded earlier, and starts it again at the end if the test stopped it.
 */
#include "sound_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "tamberlo/message_text.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tamberlo::testing {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};
constexpr std::chrono::seconds kStartTimeout{20};

#ifdef _WIN32
// Wine runs Linux programs too, and names Windows paths in Linux terms.
std::string UnixPath(const std::filesystem::path& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  // Looked up at run time because Wine's kernel32 exports this function and that of Windows itself
  // does not; there the result is empty. The returned string lies on the process heap, so it is
  // copied and then given to HeapFree.
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return {};
  char* unix = toUnix(std::filesystem::absolute(path).wstring().c_str());
  if (unix == nullptr) return {};
  std::string text(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return text;
}

// The folder of the server "sound_server.sh around" started, or empty.
std::filesystem::path SurroundingServer() {
  const wchar_t* unix = _wgetenv(L"TAMBERLO_SOUND_SERVER_FOLDER");
  if (unix == nullptr) return {};
  using ToDos = wchar_t*(__cdecl*)(const char*);
  const auto toDos = reinterpret_cast<ToDos>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (toDos == nullptr) return {};
  wchar_t* dos = toDos(EscapedName(std::filesystem::path(unix)).c_str());
  if (dos == nullptr) return {};
  std::filesystem::path folder(dos);
  ::HeapFree(::GetProcessHeap(), 0, dos);
  return folder;
}

// Reports only a failure to start sh and does not look at its exit status; Start learns the
// outcome from the script's marks. The command is a mutable string because CreateProcessW may
// write into it.
void RunScript(const std::string& action, const std::filesystem::path& folder) {
  std::wstring command = L"Z:\\bin\\sh \"" + Utf8Name(TAMBERLO_SOUND_SERVER_SCRIPT).wstring() + L"\" " +
                         Utf8Name(action).wstring() + L" \"" + Utf8Name(UnixPath(folder)).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start the sound server's script: error " << ::GetLastError();
    return;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}
#else
void RunScript(const std::string& action, const std::filesystem::path& folder) {
  const std::string command =
      "sh '" + std::string(TAMBERLO_SOUND_SERVER_SCRIPT) + "' " + action + " '" + folder.string() + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
}
#endif

// The script's mark of success or failure: a Linux program started from
// Wine has no reliable exit status.
bool WaitFor(const std::filesystem::path& ready, const std::filesystem::path& failed) {
  const auto until = std::chrono::steady_clock::now() + kStartTimeout;
  while (!std::filesystem::exists(ready)) {
    // A failed mark ends the wait at once instead of after 20 seconds. Where both marks exist,
    // ready wins, as it is looked at first.
    if (std::filesystem::exists(failed) || std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

}  // namespace

std::string PulseServerAt(const std::filesystem::path& socket) {
#ifdef _WIN32
  return "unix:" + UnixPath(socket);
#else
  return "unix:" + socket.string();
#endif
}

void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::SetEnvironmentVariableW(Utf8Name(name).wstring().c_str(), Utf8Name(value).wstring().c_str());
  // The C runtime holds its own copy of the environment, which SetEnvironmentVariableW leaves as
  // it was; this call keeps _wgetenv in step.
  _wputenv_s(Utf8Name(name).wstring().c_str(), Utf8Name(value).wstring().c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

SoundServer::SoundServer(const std::filesystem::path& folder) : folder_(folder) {
#ifdef _WIN32
  // The borrowed server's folder replaces the one passed in, and owned_ = false turns the
  // destructor's duty round, from stopping the server to restarting it.
  folder_ = SurroundingServer();
  owned_ = false;
  running_ = !folder_.empty() && std::filesystem::exists(folder_ / "ready");
  if (!running_) ADD_FAILURE() << "run this program inside tests/support/sound_server.sh around";
  // What is recorded so far belongs to earlier tests, and Recording cuts off this many bytes.
  if (running_) heardBefore_ = ReadFile(folder_ / "recording.u8").size();
  return;
#endif
  std::filesystem::create_directories(folder_);
  Start();
  if (!running_) return;
  // Read only after a start that worked. A line end left in place would become part of
  // PULSE_SERVER's value.
  std::string address = ReadText(folder_ / "address");
  while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
  SetEnvironment("PULSE_SERVER", address);
}

void SoundServer::Start() {
  RunScript("start", folder_);
  running_ = WaitFor(folder_ / "ready", folder_ / "failed");
  if (!running_) ADD_FAILURE() << "the sound server did not start; its log:\n" << ReadText(folder_ / "server.log");
}

// The surrounding server, stopped, is there again for the tests after: at
// the same socket, which is the address Wine took at its start.
SoundServer::~SoundServer() {
  if (owned_ && !stopped_) RunScript("stop", folder_);
  if (!owned_ && stopped_) Start();
}

void SoundServer::Hang() { RunScript("hang", folder_); }

void SoundServer::Wake() { RunScript("wake", folder_); }

void SoundServer::Stop() {
  // A second call runs no script, and stopped_ keeps the destructor from stopping again. An owned
  // server gets the command even if its start failed, a borrowed one only while it runs.
  if (!stopped_ && (owned_ || running_)) RunScript("stop", folder_);
  stopped_ = true;
  running_ = false;
}

#ifdef _WIN32
Microphone::Microphone(const SoundServer& server) {
  const HANDLE pipe = ::CreateFileW(server.MicrophonePipe().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  // INVALID_HANDLE_VALUE is not null, so it must not reach pipe_: a null pipe_ is what makes Say
  // write nothing and the destructor close nothing.
  if (pipe == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open the microphone's pipe: error " << ::GetLastError();
    return;
  }
  pipe_ = pipe;
}

Microphone::~Microphone() {
  if (pipe_ != nullptr) ::CloseHandle(pipe_);
}

void Microphone::Say(std::span<const std::int16_t> samples) {
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  std::size_t left = samples.size_bytes();
  while (left > 0 && pipe_ != nullptr) {
    DWORD written = 0;
    // The leading :: picks the Win32 function over this namespace's own WriteFile. One call may
    // take only part of the bytes, so the loop goes on with the rest.
    if (!::WriteFile(pipe_, bytes, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
      ADD_FAILURE() << "cannot write into the microphone's pipe: error " << ::GetLastError();
      return;
    }
    bytes += written;
    left -= written;
  }
}
#else
Microphone::Microphone(const SoundServer& server) {
  // With O_NONBLOCK, opening a pipe that nobody reads fails at once with ENXIO instead of waiting
  // for a reader. O_CLOEXEC keeps the write end out of programs started by exec, which could
  // otherwise hold the pipe open after this object closes it.
  pipe_ = ::open(server.MicrophonePipe().c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (pipe_ < 0) {
    ADD_FAILURE() << "cannot open the microphone's pipe: " << std::strerror(errno);
    return;
  }
  // Writes wait for the server to read, as a microphone waits for no one.
  ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) & ~O_NONBLOCK);
}

Microphone::~Microphone() {
  if (pipe_ >= 0) ::close(pipe_);
}

void Microphone::Say(std::span<const std::int16_t> samples) {
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  // Counted in bytes, two a sample: 480 samples are 960 bytes. A partial write may end inside a
  // sample, and the next one goes on from that byte.
  std::size_t left = samples.size_bytes();
  while (left > 0 && pipe_ >= 0) {
    const ssize_t written = ::write(pipe_, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ADD_FAILURE() << "cannot write into the microphone's pipe: " << std::strerror(errno);
      return;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}
#endif

Bytes SoundServer::Recording() const {
  Bytes recording = ReadFile(folder_ / "recording.u8");
  recording.erase(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(heardBefore_));
  return recording;
}

bool SoundServer::Heard(const Bytes& samples, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Reading the whole recording again finds a run that arrived across two polls. The search
    // comes before the time check, so even a timeout of 0 looks once. Empty samples match as soon
    // as the recording holds a byte.
    const Bytes recording = Recording();
    if (std::search(recording.begin(), recording.end(), samples.begin(), samples.end()) != recording.end()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::size_t SoundServer::SoundSamplesHeard() const {
  const Bytes recording = Recording();
  return static_cast<std::size_t>(
      std::count_if(recording.begin(), recording.end(), [](std::uint8_t s) { return s != 128; }));
}

}  // namespace tamberlo::testing
