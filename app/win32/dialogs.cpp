/*
 * Wraps the system's folder picker, save dialog and message boxes for the shared steps, converting
 * their UTF-8 texts to wide ones. A cancelled dialog returns false and leaves the caller's folder
 * or file name unchanged.
 */
#include "dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "wide_text.h"

namespace {

constexpr std::size_t kPathUnits = 260;        // the folder picker's buffers (MAX_PATH)
constexpr std::size_t kSaveNameUnits = 32768;  // a long Windows path

}  // namespace

bool BrowseForFolder(HWND owner, const wchar_t* title, wchar_t* path) {
  // Leaves an empty string in path when the picker is cancelled or fails.
  path[0] = L'\0';
  bool result = false;
  IMalloc* shellMalloc = nullptr;
  // The picker's item list is allocated by the shell and must be freed with the shell's allocator,
  // so that is obtained before the dialog opens.
  if (FAILED(::SHGetMalloc(&shellMalloc))) return false;
  wchar_t displayName[kPathUnits] = {};
  BROWSEINFOW request{};
  request.hwndOwner = owner;
  request.pidlRoot = nullptr;  // the desktop
  request.pszDisplayName = displayName;
  request.lpszTitle = title;
  request.ulFlags = BIF_RETURNONLYFSDIRS;
  if (PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&request)) {
    // An item without a file-system path counts as no choice, but its list still has to be freed.
    result = ::SHGetPathFromIDListW(item, path) != FALSE;
    shellMalloc->Free(item);
  }
  shellMalloc->Release();
  return result;
}

bool Win32Dialogs::BrowseForFolder(const std::string& title, std::filesystem::path& folder) {
  wchar_t path[kPathUnits];
  if (!::BrowseForFolder(owner_, Wide(title).c_str(), path)) return false;
  folder = path;
  return true;
}

bool Win32Dialogs::ExecuteSaveDialog(tamberlo::window::SaveDialogSettings& settings) {
  // "Name\0pattern\0\0"
  std::wstring filter = Wide(settings.filterName);
  // Embedded nulls separate the name from the pattern; c_str() supplies the second null that ends
  // the list.
  filter += L'\0';
  filter += Wide(settings.filterPattern);
  filter += L'\0';
  const std::wstring defaultExt = Wide(settings.defaultExt);
  // All zeros, so the dialog opens with no name suggested; settings.fileName is only written.
  std::vector<wchar_t> name(kSaveNameUnits, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrDefExt = defaultExt.c_str();
  // The platform's defaults: read-only box hidden, resizable; no question
  // when an existing archive is chosen, which is then replaced.
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (!::GetSaveFileNameW(&dialog)) return false;
  // Building from the pointer stops at the first null and drops the unused rest of the buffer.
  settings.fileName = std::filesystem::path(std::wstring(name.data()));
  return true;
}

void MessageBoxErrorDisplay::ShowError(const std::string& title, const std::string& message) {
  ::MessageBoxW(owner_, Wide(message).c_str(), Wide(title).c_str(), MB_ICONSTOP | MB_OK);
}

void MessageBoxErrorDisplay::ShowWarning(const std::string& title, const std::string& message) {
  ::MessageBoxW(owner_, Wide(message).c_str(), Wide(title).c_str(), MB_ICONWARNING | MB_OK);
}

bool MessageBoxErrorDisplay::AskWarning(const std::string& title, const std::string& message) {
  return ::MessageBoxW(owner_, Wide(message).c_str(), Wide(title).c_str(), MB_ICONWARNING | MB_YESNO) == IDYES;
}
