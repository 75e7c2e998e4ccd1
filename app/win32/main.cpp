// tamberlo.exe: the window on Windows.

#include "TForm2.h"
#include "dialogs.h"
#include "player.h"
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The folder picker needs COM on the window's thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The themed controls the manifest asks for.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  MessageBoxErrorDisplay errors;
  try {
    Win32Dialogs dialogs;
    SystemSoundPlayer player;
    TForm2 Form2(instance, dialogs, errors, player);
    dialogs.SetOwner(Form2.Handle());
    errors.SetOwner(Form2.Handle());
    Form2.Show(show);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Tab and the arrow keys move between the controls.
      if (::IsDialogMessageW(Form2.Handle(), &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } catch (...) {
    tamberlo::window::ShowCurrentException(errors);
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return 0;
}
