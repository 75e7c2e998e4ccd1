// Each call of the speech engine made by tamberlo-speak.exe, the program
// beside this one, started for that call alone (Windows has no fork): the
// text on its standard input, the samples or the list of voices on its
// standard output, how it ended in its exit status.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "speech_handover.h"
#include "speech_process.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"
#include "tamberlo/processors.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"
#include "tamberlo/system_error_text.h"
#include "tamberlo/windows_process.h"
#include "this_program_windows.h"

namespace tamberlo::prompts {
namespace {

constexpr const wchar_t* kSpeakerProgram = L"tamberlo-speak.exe";

// Closes a handle when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw EPromptListError("Cannot speak " + what + ": " + why);
}

std::filesystem::path SpeakerBesideThisProgram(const std::string& what) {
  const std::filesystem::path self = ThisProgramFile();
  if (self.empty()) Fail(what, platform::SystemErrorText(::GetLastError()));
  const std::filesystem::path speaker = self.parent_path() / kSpeakerProgram;
  if (::GetFileAttributesW(speaker.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Fail(what, "the speech program " + EscapedName(speaker) + " is missing (it belongs beside this program)");
  }
  return speaker;
}

// A pipe, neither end inherited yet.
void MakePipe(Handle& read, Handle& write, const std::string& what) {
  if (!::CreatePipe(read.out(), write.out(), nullptr, 0)) Fail(what, platform::SystemErrorText(::GetLastError()));
}

// Speakers are started side by side, and a handle that may be inherited is
// inherited by every process started meanwhile: each start makes its
// child's two ends inheritable and closes them again under this lock, so
// that no child holds another's pipe open (which would keep its reader
// waiting for an end that never comes).
std::mutex startingOne;

// Starts tamberlo-speak.exe with arguments, hands it input and collects
// what it writes, up to limit bytes. Throws EPromptListError naming what
// when it cannot be started.
ProcessOutput RunSpeaker(const std::vector<std::string>& arguments, const std::string& input, std::size_t limit,
                         const std::string& what) {
  const std::filesystem::path speaker = SpeakerBesideThisProgram(what);
  Handle textRead, textWrite, samplesRead, samplesWrite;
  MakePipe(textRead, textWrite, what);
  MakePipe(samplesRead, samplesWrite, what);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = textRead.get();
  startup.hStdOutput = samplesWrite.get();
  startup.hStdError = nullptr;  // the engine's own messages are not the user's
  std::wstring commandLine = L"\"" + speaker.wstring() + L"\"";
  for (const std::string& argument : arguments)
    commandLine += L" " + platform::CommandLineArgument(std::filesystem::path(argument).wstring());
  PROCESS_INFORMATION started{};
  DWORD error = ERROR_SUCCESS;
  {
    std::lock_guard lock(startingOne);
    if (!::SetHandleInformation(textRead.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !::SetHandleInformation(samplesWrite.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      error = ::GetLastError();
    } else {
      error = platform::StartProcess(speaker, commandLine, CREATE_NO_WINDOW, startup, started);
    }
    textRead.Close();
    samplesWrite.Close();
  }
  if (error != ERROR_SUCCESS) Fail(what, platform::SystemErrorText(error));
  Handle process(started.hProcess);
  Handle thread(started.hThread);

  // The child reads all of the text before it speaks: the text first, then
  // the samples, never both waiting.
  const char* in = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    DWORD written = 0;
    if (!::WriteFile(textWrite.get(), in, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 20)), &written,
                     nullptr)) {
      break;  // it ended early; its exit status says why
    }
    in += written;
    left -= written;
  }
  textWrite.Close();

  ProcessOutput output;
  std::uint8_t buffer[65536];
  DWORD got = 0;
  while (::ReadFile(samplesRead.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (output.bytes.size() + got <= limit) output.bytes.insert(output.bytes.end(), buffer, buffer + got);
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = engine::kFailed;
  if (!::GetExitCodeProcess(process.get(), &code)) code = engine::kFailed;
  output.status = static_cast<engine::Status>(code);
  return output;
}

}  // namespace

const char* const kVoiceDataPlace = "the espeak-ng-data folder beside tamberlo-speak.exe";

void SpeakSideBySide(std::span<const std::string> texts, const Voice& voice, std::span<const std::string> whats,
                     const std::function<void(std::size_t, ProcessOutput&)>& onSpoken) {
  if (texts.empty()) return;
  // Each speaker in a thread of its own, which starts tamberlo-speak.exe
  // for the next text and waits for it; the outputs are handed on here.
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0, running = 0;
  bool stop = false;
  std::deque<std::pair<std::size_t, ProcessOutput>> done;
  std::string failure;  // why no speaker could be started
  const auto work = [&] {
    std::unique_lock lock(mutex);
    while (!stop && next < texts.size()) {
      const std::size_t index = next++;
      lock.unlock();
      ProcessOutput output;
      try {
        output = RunSpeaker({voice.name, std::to_string(voice.speed), std::to_string(voice.pitch)}, texts[index],
                            engine::kMaxBytes, whats[index]);
      } catch (const Exception& e) {
        lock.lock();
        if (failure.empty()) failure = e.Message();
        stop = true;
        break;
      }
      lock.lock();
      done.emplace_back(index, std::move(output));
      changed.notify_all();
    }
    --running;
    changed.notify_all();
  };
  std::vector<std::thread> threads;
  running = std::min(UsableProcessors(), texts.size());
  for (std::size_t i = 0; i < running; ++i) threads.emplace_back(work);
  const auto joinAll = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    for (std::thread& thread : threads) thread.join();
  };
  try {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return !done.empty() || running == 0; });
      if (done.empty()) break;
      auto [index, output] = std::move(done.front());
      done.pop_front();
      lock.unlock();
      onSpoken(index, output);
      lock.lock();
    }
  } catch (...) {
    joinAll();
    throw;
  }
  joinAll();
  if (!failure.empty()) throw EPromptListError(failure);
}

ProcessOutput ListVoicesInOwnProcess(const char* language, const std::string& what) {
  return RunSpeaker({engine::kListVoicesFlag, language}, "", engine::kMaxVoiceListBytes, what);
}

}  // namespace tamberlo::prompts
