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
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "speech_handover.h"
#include "speech_process.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/speech.h"
#include "tamberlo/system_error_text.h"
#include "tamberlo/windows_process.h"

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
  std::wstring self(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) Fail(what, platform::SystemErrorText(::GetLastError()));
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::filesystem::path speaker = std::filesystem::path(self).parent_path() / kSpeakerProgram;
  if (::GetFileAttributesW(speaker.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Fail(what, "the speech program " + EscapedName(speaker) + " is missing (it belongs beside this program)");
  }
  return speaker;
}

// A pipe of which the child inherits one end: the read end when it reads.
void MakePipe(Handle& read, Handle& write, bool childReads, const std::string& what) {
  if (!::CreatePipe(read.out(), write.out(), nullptr, 0)) Fail(what, platform::SystemErrorText(::GetLastError()));
  if (!::SetHandleInformation(childReads ? read.get() : write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    Fail(what, platform::SystemErrorText(::GetLastError()));
  }
}

// Starts tamberlo-speak.exe with arguments, hands it input and collects
// what it writes, up to limit bytes.
ProcessOutput RunSpeaker(const std::vector<std::string>& arguments, const std::string& input, std::size_t limit,
                         const std::string& what) {
  const std::filesystem::path speaker = SpeakerBesideThisProgram(what);
  Handle textRead, textWrite, samplesRead, samplesWrite;
  MakePipe(textRead, textWrite, true, what);
  MakePipe(samplesRead, samplesWrite, false, what);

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
  // Only the two ends above are inheritable, and one call is made at a
  // time, so the child holds no other pipe open.
  const DWORD error = platform::StartProcess(speaker, commandLine, CREATE_NO_WINDOW, startup, started);
  if (error != ERROR_SUCCESS) Fail(what, platform::SystemErrorText(error));
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  textRead.Close();
  samplesWrite.Close();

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

ProcessOutput SpeakInOwnProcess(const std::string& text, const Voice& voice, const std::string& what) {
  return RunSpeaker({voice.name, std::to_string(voice.speed), std::to_string(voice.pitch)}, text, engine::kMaxBytes,
                    what);
}

ProcessOutput ListVoicesInOwnProcess(const char* language, const std::string& what) {
  return RunSpeaker({engine::kListVoicesFlag, language}, "", engine::kMaxVoiceListBytes, what);
}

}  // namespace tamberlo::prompts
