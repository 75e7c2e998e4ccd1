// Drives the real tamberlo.exe as a user would, through the Windows API:
// the window and its client area, a save through the save dialog, and a
// bad gain that brings up the message box instead of the dialog; then
// tamberlo-studio.exe where there is no sound input, which says so and
// does all else, when it is named. Every wait is a bounded poll.
//   win32_smoke.exe [PATH\TO\tamberlo.exe [PATH\TO\tamberlo-studio.exe]]

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "form_layout.h"
#include "studio_controls.h"
#include "tamberlo/version.h"
#include "win32_driving.h"

namespace {

using tamberlo::testing::DialogMessage;
using tamberlo::testing::FindDialog;
using tamberlo::testing::TextOf;
using tamberlo::testing::WaitFor;

constexpr int kTranslateId = 107;  // the window's control identifiers
constexpr int kEdit2Id = 106;
constexpr int kFileNameComboId = 0x47c;  // cmb13, the save dialog's file name box
constexpr int kFileNameEditId = 0x480;   // edt1, the same in older dialogs

// The product's name and version are ASCII.
std::wstring Wide(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }
const std::wstring kProductTitle = Wide(tamberlo::kProductName);
const std::wstring kCaption = kProductTitle + L" " + Wide(tamberlo::kVersionText);

// The step under way, named in every check's line, so that a failure says
// which step it belongs to.
const char* step = "start";
int failures = 0;
void Check(bool ok, const char* what) {
  std::printf("%s [%s]: %s\n", ok ? "ok" : "FAILED", step, what);
  if (!ok) ++failures;
}

std::filesystem::path SelfFolder() {
  wchar_t self[4096];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, 4096);
  return std::filesystem::path(std::wstring(self, length)).parent_path();
}

// The program under test, started in a folder of its own.
struct Session {
  std::filesystem::path work;
  std::filesystem::path archive;
  PROCESS_INFORMATION process{};
  HWND form = nullptr;
};

bool Start(Session& session, const std::filesystem::path& program) {
  step = "start";
  session.work = std::filesystem::temp_directory_path() / ("tamberlo-smoke-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(session.work);
  session.archive = session.work / "bank.tb";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, session.work.c_str(),
                        &startup, &session.process)) {
    std::printf("FAILED [%s]: cannot start %ls (error %lu)\n", step, program.c_str(), ::GetLastError());
    return false;
  }
  return true;
}

void CheckTheWindowAppears(Session& session) {
  step = "window";
  Check(WaitFor([&] {
          session.form = ::FindWindowW(L"TForm2", kCaption.c_str());
          return session.form != nullptr && ::IsWindowVisible(session.form);
        }),
        "the window appears with its caption, the product's name and version");
}

void CheckTheClientArea(const Session& session) {
  step = "client area";
  RECT client{};
  ::GetClientRect(session.form, &client);
  std::printf("client area %ld x %ld\n", client.right, client.bottom);
  const tamberlo::window::DesignedRect area = tamberlo::window::kDesignedClientArea;
  Check(client.right == area.width && client.bottom == area.height, "the client area is as designed, 383 x 512");
}

// Its designed place (the client area at 787, 214) when the whole window
// fits the work area there, else moved just enough to fit.
void CheckThePlace(const Session& session) {
  step = "place";
  const tamberlo::window::DesignedRect area = tamberlo::window::kDesignedClientArea;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  ::GetWindowRect(session.form, &frame);
  POINT origin{0, 0};
  ::ClientToScreen(session.form, &origin);
  const long designedRight = area.left - (origin.x - frame.left) + (frame.right - frame.left);
  const long designedBottom = area.top - (origin.y - frame.top) + (frame.bottom - frame.top);
  std::printf("work area %ld,%ld-%ld,%ld; window %ld,%ld-%ld,%ld\n", work.left, work.top, work.right, work.bottom,
              frame.left, frame.top, frame.right, frame.bottom);
  if (designedRight <= work.right && designedBottom <= work.bottom) {
    Check(origin.x == area.left && origin.y == area.top, "the window is at its designed place, 787, 214");
    return;
  }
  Check(frame.left >= work.left && frame.top >= work.top && frame.right <= work.right && frame.bottom <= work.bottom,
        "the window, too large for its designed place, is moved onto the work area");
  Check((designedRight > work.right) == (frame.right == work.right) &&
            (designedBottom > work.bottom) == (frame.bottom == work.bottom),
        "it is moved just enough: to the work area's edge where it passed it");
}

// Every control at its designed place (at 96 DPI): left, top, width,
// height; labels fit their text and a drop-down list's closed height is
// the system's, so those are checked by place only.
void CheckTheControls(const Session& session) {
  step = "controls";
  namespace layout = tamberlo::window;
  struct Designed {
    int id;
    const layout::DesignedControl& control;
    bool sizeToo;
  };
  const Designed designed[] = {{101, layout::kDesignedEdit1, true},     {102, layout::kDesignedButton1, true},
                               {103, layout::kDesignedListBox1, true},  {104, layout::kDesignedComboBox1, false},
                               {105, layout::kDesignedLabel1, false},   {106, layout::kDesignedEdit2, true},
                               {107, layout::kDesignedTranslate, true}, {108, layout::kDesignedLabel2, false}};
  for (const auto& [id, control, sizeToo] : designed) {
    RECT at{};
    HWND handle = ::GetDlgItem(session.form, id);
    ::GetWindowRect(handle, &at);
    ::MapWindowPoints(nullptr, session.form, reinterpret_cast<POINT*>(&at), 2);
    const long width = at.right - at.left;
    const long height = at.bottom - at.top;
    std::printf("%-9s at %ld,%ld size %ld x %ld\n", control.name, at.left, at.top, width, height);
    bool ok = at.left == control.place.left && at.top == control.place.top;
    if (sizeToo) ok = ok && width == control.place.width && height == control.place.height;
    if (id == 104) ok = ok && width == control.place.width;
    Check(ok, control.name);
  }
}

// "Translate(*.tb)" before any folder: the save dialog, a name typed, confirmed.
void CheckASaveBeforeAnyFolder(const Session& session) {
  step = "save";
  const DWORD process = session.process.dwProcessId;
  ::PostMessageW(::GetDlgItem(session.form, kTranslateId), BM_CLICK, 0, 0);
  HWND dialog = nullptr;
  Check(WaitFor([&] { return (dialog = FindDialog(process, L"")) != nullptr; }),
        "pressing Translate(*.tb) opens the save dialog");
  if (dialog == nullptr) return;
  HWND name = ::GetDlgItem(dialog, kFileNameComboId);
  if (name == nullptr) name = ::GetDlgItem(dialog, kFileNameEditId);
  ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(session.archive.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
  std::vector<char> bytes;
  Check(WaitFor([&] {
          std::error_code ec;
          if (std::filesystem::file_size(session.archive, ec) != 2064 || ec) return false;
          std::ifstream in(session.archive, std::ios::binary);
          bytes.assign(std::istreambuf_iterator<char>(in), {});
          return bytes.size() == 2064;
        }),
        "confirming writes a 2064-byte archive");
  bool zeros = !bytes.empty();
  for (char b : bytes) zeros = zeros && b == 0;
  Check(zeros, "byte 0 is 0 (Chinese) and the rest are zeros");
  Check(WaitFor([&] { return FindDialog(process, L"") == nullptr; }), "the save dialog closes");
}

// A gain "abc": the message box, and no save dialog.
void CheckABadGainShowsTheMessageBox(const Session& session) {
  step = "bad gain";
  const DWORD process = session.process.dwProcessId;
  ::SendMessageW(::GetDlgItem(session.form, kEdit2Id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abc"));
  ::PostMessageW(::GetDlgItem(session.form, kTranslateId), BM_CLICK, 0, 0);
  HWND box = nullptr;
  Check(WaitFor([&] { return (box = FindDialog(process, L"")) != nullptr; }), "a gain \"abc\" brings up a dialog");
  if (box == nullptr) return;
  Check(TextOf(box) == kProductTitle, "it is the message box titled with the product's name, not the save dialog");
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  Check(WaitFor([&] { return FindDialog(process, L"") == nullptr; }), "OK closes the message box");
}

void CheckClosingEndsTheProgram(Session& session) {
  step = "close";
  if (session.form != nullptr) ::PostMessageW(session.form, WM_CLOSE, 0, 0);
  const bool ended = ::WaitForSingleObject(session.process.hProcess, 30000) == WAIT_OBJECT_0;
  Check(ended, "closing the window ends the program");
  if (!ended) ::TerminateProcess(session.process.hProcess, 1);
  ::CloseHandle(session.process.hThread);
  ::CloseHandle(session.process.hProcess);
  std::error_code ec;
  std::filesystem::remove_all(session.work, ec);
}

// The studio on a machine without a sound input: it says so in words, at
// Space too, and everything else works; its window fits on the screen.
void CheckTheStudioWithoutASoundInput(const std::filesystem::path& program) {
  using namespace studio_controls;
  step = "studio without input";
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("tamberlo-studio-smoke-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(work);
  // Recordings, not texts: no placeholder to speak, which takes seconds under Wine.
  {
    std::ofstream(work / "prompts.csv", std::ios::binary)
        << "number,name,english,english_text\n1,HELLO,1.wav,Hello\n2,BYE,2.wav,Bye\n";
    // 8-bit mono at 8000 Hz, four samples: the canonical 44-byte header.
    const char wav[] =
        "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0"
        "data\x04\0\0\0\x80\xc0\x40\x80";
    for (const char* name : {"1.wav", "2.wav"}) std::ofstream(work / name, std::ios::binary).write(wav, sizeof wav - 1);
  }
  constexpr const wchar_t* kSettings = L"Software\\Tamberlo\\Studio";
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettings);
  {
    const tamberlo::testing::StartedProgram studio(program, {(work / "prompts.csv").wstring()}, work);
    HWND window = nullptr;
    Check(WaitFor([&] { return (window = studio.FindWindowOfClass(kWindowClass)) != nullptr; }),
          "the studio's window appears");
    if (window == nullptr) return;
    const std::wstring said =
        L"There is no sound input: the system has no wave input device; everything but recording works.";
    Check(WaitFor([&] { return TextOf(::GetDlgItem(window, kStatusId)) == said; }), "it says there is no sound input");
    RECT area{};
    RECT frame{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    ::GetWindowRect(window, &frame);
    Check(frame.left >= area.left && frame.top >= area.top && frame.right <= area.right && frame.bottom <= area.bottom,
          "its window is wholly on the work area");
    tamberlo::testing::PressKey(window, VK_SPACE);
    HWND box = nullptr;
    Check(WaitFor([&] { return (box = FindDialog(studio.Id(), L"Tamberlo Studio")) != nullptr; }),
          "Space brings up a message box");
    if (box != nullptr) {
      Check(DialogMessage(box) == L"There is no sound input: the system has no wave input device.",
            "it says there is no sound input");
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      Check(WaitFor([&] { return FindDialog(studio.Id(), L"") == nullptr; }), "OK closes it");
    }
    tamberlo::testing::PressKey(window, VK_DOWN);
    Check(WaitFor([&] { return TextOf(::GetDlgItem(window, kPromptTextId)) == L"Bye"; }),
          "Down shows the next prompt's text");
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    Check(studio.Ended(), "closing the studio's window ends it");
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettings);
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::filesystem::path program =
      argc > 1 ? std::filesystem::path(argv[1]) : SelfFolder().parent_path() / "app" / "win32" / "tamberlo.exe";
  Session session;
  if (!Start(session, program)) return 1;
  CheckTheWindowAppears(session);
  if (session.form != nullptr) {
    CheckTheClientArea(session);
    CheckThePlace(session);
    CheckTheControls(session);
    CheckASaveBeforeAnyFolder(session);
    CheckABadGainShowsTheMessageBox(session);
  }
  CheckClosingEndsTheProgram(session);
  if (argc > 2) CheckTheStudioWithoutASoundInput(argv[2]);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
