/*
 * Asks for a prompt list with the system's open dialog, and keeps the last list's path as a string
 * value under the current user's registry key. The two are independent: neither class calls the
 * other, and a failed read of the registry gives an empty path.
 */
#include "studio_parts.h"

#include <commdlg.h>

#include <vector>

namespace {

constexpr std::size_t kNameUnits = 32768;  // a long Windows path
constexpr const wchar_t* kSettingsKey = L"Software\\Tamberlo\\Studio";
constexpr const wchar_t* kLastListValue = L"LastList";

}  // namespace

bool StudioOpenDialog::OpenList(const std::filesystem::path& start, std::filesystem::path& chosen) {
  // The dialog reads the suggested name from this buffer and writes the chosen path into it. A
  // suggestion is copied only when shorter than the buffer, which leaves a closing zero.
  std::vector<wchar_t> name(kNameUnits, L'\0');
  const std::wstring folder = start.empty() ? std::wstring() : start.parent_path().wstring();
  const std::wstring file = start.filename().wstring();
  if (file.size() < name.size()) std::copy(file.begin(), file.end(), name.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFilter = L"Prompt list (*.csv)\0*.csv\0Any file (*.*)\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = L"Open a prompt list";
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  // Cancelling and failing look alike to the caller: false, with chosen untouched.
  if (!::GetOpenFileNameW(&dialog)) return false;
  chosen = std::filesystem::path(std::wstring(name.data()));
  return true;
}

std::filesystem::path StudioSettings::LastList() const {
  // The first call asks only for the size in bytes, terminator included: 12 for "a.csv". Should
  // the value grow before the second call, that call fails and the path is empty.
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kLastListValue, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kLastListValue, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  // The second call has set bytes to what it wrote, which may be less than was asked for; the
  // terminator is then taken off.
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return std::filesystem::path(text);
}

// Nothing to say when it cannot be remembered: the list is offered again
// only as a convenience.
void StudioSettings::SetLastList(const std::filesystem::path& list) {
  const std::wstring text = list.wstring();
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kLastListValue, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}
