// tamberlo-studio.exe [LIST.csv] [--language LANGUAGE]: records every
// prompt of a list, keeping every take.

#include <optional>

#include "StudioWindow.h"
#include "studio_parts.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"
#include "wide_text.h"
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

namespace {

constexpr const wchar_t* kUsage =
    L"tamberlo-studio [LIST.csv] [--language LANGUAGE]\n\n"
    L"Records every prompt of a prompt list, keeping every take. Without a list, the one opened last is "
    L"offered again; File, Open list chooses another.";

std::string Utf8(const std::wstring& wide) { return tamberlo::EscapedName(std::filesystem::path(wide)); }

struct Arguments {
  std::optional<std::filesystem::path> list;
  std::optional<std::string> language;
  bool help = false;
  std::wstring wrong;  // what was not understood
};

// The first word that does not begin with a dash is the list. Whatever fits no branch is kept as
// wrong, the first such word only: in "a.csv b.csv" that is b.csv, and a --language at the very
// end, with no value after it, lands there too.
Arguments Parse() {
  Arguments parsed;
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) return parsed;
  for (int i = 1; i < count; ++i) {
    const std::wstring word = words[i];
    if (word == L"--help" || word == L"-h" || word == L"/?") {
      parsed.help = true;
    } else if (word == L"--language" && i + 1 < count) {
      // The increment takes the value along, so that the loop does not read it as the list.
      parsed.language = Utf8(words[++i]);
    } else if (word.rfind(L"--language=", 0) == 0) {
      parsed.language = Utf8(word.substr(std::wstring_view(L"--language=").size()));
    } else if (!word.empty() && word[0] != L'-' && !parsed.list) {
      parsed.list = std::filesystem::path(word);
    } else if (parsed.wrong.empty()) {
      parsed.wrong = word;
    }
  }
  ::LocalFree(words);
  return parsed;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The open dialog needs COM on the window's thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The themed controls the manifest asks for, the list view among them.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  const Arguments arguments = Parse();
  if (arguments.help || !arguments.wrong.empty()) {
    const std::wstring text =
        arguments.wrong.empty() ? kUsage : L"Unknown argument \"" + arguments.wrong + L"\".\n\n" + kUsage;
    ::MessageBoxW(nullptr, text.c_str(), L"Tamberlo Studio", arguments.help ? MB_ICONINFORMATION : MB_ICONSTOP);
    // Only a successful CoInitializeEx is balanced, S_FALSE (COM was already started on this
    // thread) among the successes.
    if (SUCCEEDED(com)) ::CoUninitialize();
    return arguments.help ? 0 : 2;
  }
  // Declared outside the try because the catch block uses it.
  StudioMessageBoxes messages;
  try {
    StudioOpenDialog dialogs;
    StudioPlayer player;
    tamberlo::studio::CaptureRecorder recorder;
    StudioSettings settings;
    // The window is declared after the parts it is given by reference, so it is destroyed before
    // them.
    StudioWindow window(instance, dialogs, messages, player, recorder, settings);
    dialogs.SetOwner(window.Handle());
    messages.SetOwner(window.Handle());
    window.Show(show);
    // Start comes after the owners are set, so a dialog or box it opens belongs to the window.
    window.Steps().Start(arguments.list, arguments.language);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (window.PreTranslate(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } catch (...) {
    messages.ShowError("Tamberlo Studio", tamberlo::CurrentExceptionShown());
  }
  // The window and the dialogs went out of scope with the try block, so COM outlives them.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return 0;
}
