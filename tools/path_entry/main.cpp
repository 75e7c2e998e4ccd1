// tamberlo-path: puts a folder on the PATH of the current user or of all
// users, or takes it off again, for the installer. The value is read whole
// whatever its length and written back with its own type; a value it cannot
// read whole or of another type is left as it is.
//   tamberlo-path add|remove --user|--machine FOLDER
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "path_entry.h"
#include "tamberlo/errors.h"
#include "tamberlo/system_error_text.h"
#include "tamberlo/utf8.h"

namespace {

// The exit codes the installer tells apart (cmake/NSIS.template.in).
constexpr int kChanged = 0;
constexpr int kAlreadySo = 1;
constexpr int kLeftAlone = 2;
constexpr int kUsage = 3;

constexpr const wchar_t* kValueName = L"Path";

std::string SystemText(LSTATUS status) { return tamberlo::platform::SystemErrorText(static_cast<DWORD>(status)); }

class Key {
 public:
  explicit Key(bool machine) {
    const HKEY root = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const wchar_t* name =
        machine ? L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment" : L"Environment";
    const LSTATUS status =
        RegCreateKeyExW(root, name, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
    if (status != ERROR_SUCCESS) {
      throw tamberlo::Exception("The environment's registry key cannot be opened", SystemText(status));
    }
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { RegCloseKey(key_); }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

struct PathValue {
  std::wstring text;
  DWORD type = REG_EXPAND_SZ;  // a value made afresh can name other variables, like the system's own
};

// The value as stored, without expanding the variables it names; nothing when there is none.
std::optional<PathValue> ReadPath(HKEY key) {
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, kValueName, nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  std::vector<BYTE> data;
  // The size is asked first; the value may grow before it is read, so ask again then.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data.resize(size);
    status = RegQueryValueExW(key, kValueName, nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS) break;
  }
  if (status != ERROR_SUCCESS) throw tamberlo::Exception("PATH cannot be read", SystemText(status));
  if (type != REG_EXPAND_SZ && type != REG_SZ) throw tamberlo::Exception("PATH is not a text value");
  if (size % sizeof(wchar_t) != 0) throw tamberlo::Exception("PATH is not whole UTF-16 text");
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  // Programs see PATH only up to its first NUL, so a change could not be seen as a whole.
  if (text.find(L'\0') != std::wstring::npos) throw tamberlo::Exception("PATH holds a NUL character");
  return PathValue{std::move(text), type};
}

// An empty value is taken away, as it was before the folder was added to nothing.
void WritePath(HKEY key, const PathValue& value) {
  const LSTATUS status =
      value.text.empty()
          ? RegDeleteValueW(key, kValueName)
          : RegSetValueExW(key, kValueName, 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                           static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) throw tamberlo::Exception("PATH cannot be written", SystemText(status));
}

// Running programs that follow the environment (Explorer among them) read it again.
void AnnounceChange() {
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG,
                      5000, nullptr);
}

struct Request {
  bool add = false;
  bool machine = false;
  std::wstring folder;
};

std::optional<Request> ParseArguments(int argc, wchar_t** argv) {
  if (argc != 4) return std::nullopt;
  const std::wstring action = argv[1];
  const std::wstring scope = argv[2];
  if ((action != L"add" && action != L"remove") || (scope != L"--user" && scope != L"--machine")) return std::nullopt;
  return Request{action == L"add", scope == L"--machine", argv[3]};
}

int Run(const Request& request) {
  const Key key(request.machine);
  std::optional<PathValue> value = ReadPath(key.get());
  if (!value) value = PathValue{};
  const std::optional<std::wstring> changed = request.add ? tamberlo::PathWithEntry(value->text, request.folder)
                                                          : tamberlo::PathWithoutEntry(value->text, request.folder);
  const std::string path = std::string(request.machine ? "all users'" : "the current user's") + " PATH";
  const std::string folder = tamberlo::Utf16ToUtf8(request.folder);
  if (!changed) {
    std::printf("%s is %s %s; left as it was\n", folder.c_str(), request.add ? "already on" : "not on", path.c_str());
    return kAlreadySo;
  }
  value->text = *changed;
  WritePath(key.get(), *value);
  AnnounceChange();
  std::printf("%s %s %s %s\n", request.add ? "Added" : "Removed", folder.c_str(), request.add ? "to" : "from",
              path.c_str());
  return kChanged;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::optional<Request> request = ParseArguments(argc, argv);
  if (!request) {
    std::fputs("usage: tamberlo-path add|remove --user|--machine FOLDER\n", stderr);
    return kUsage;
  }
  try {
    return Run(*request);
  } catch (const tamberlo::Exception& e) {
    // Printed to standard output, which the installer copies into its log.
    std::printf("%s; left as it was\n", e.MessageWithDetail().c_str());
    return kLeftAlone;
  }
}
