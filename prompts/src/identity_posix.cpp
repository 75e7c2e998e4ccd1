// The program's identity: the objects the dynamic linker loaded at its
// start, and the libraries it opens when it first needs them.

#include <link.h>
#include <unistd.h>

#include <algorithm>

#include "identity.h"
#include "identity_files.h"
#include "speech_engine.h"

namespace tamberlo::prompts {
namespace {

std::string LoadedObjects() {
  std::string lines;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        // The program itself has no name here; the kernel's own object has no file.
        std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.empty()) {
          std::error_code ec;
          name = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        }
        if (!name.empty() && std::filesystem::exists(name)) *static_cast<std::string*>(out) += FileLine(name);
        return 0;
      },
      &lines);
  return lines;
}

// Taken before the program runs, so that it is the same whatever was
// opened since.
const std::string kLoadedAtStart = LoadedObjects();

std::string OpenedLater() {
  std::string lines;
  const std::string files = TAMBERLO_OPENED_LATER;
  for (std::size_t at = 0; at < files.size();) {
    const std::size_t end = std::min(files.find(':', at), files.size());
    lines += FileLine(files.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

const std::string& ProgramIdentity() {
  static const std::string identity = kLoadedAtStart + OpenedLater();
  return identity;
}

const std::string& SpeechIdentity() {
  static const std::string identity = [] {
    const std::string program = ProgramIdentity();
    return program + FolderLines(engine::DataFolder());
  }();
  return identity;
}

}  // namespace tamberlo::prompts
