// The program's identity: it is linked whole, and speaks through
// tamberlo-speak.exe and the voice data beside it.

#include <algorithm>
#include <vector>

#include "identity.h"
#include "identity_files.h"
#include "this_program_windows.h"

namespace tamberlo::prompts {

std::string FolderLines(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // An error ends the walk, but the files found before it are still listed, under a folder line
  // marked unreadable.
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindEc;
    if (it->is_regular_file(kindEc)) files.push_back(it->path());
  }
  // The walk's order is unspecified; sorting gives the same files the same text.
  std::sort(files.begin(), files.end());
  std::string lines = folder.generic_string() + (ec ? " unreadable\n" : "\n");
  for (const std::filesystem::path& file : files) lines += FileLine(file);
  return lines;
}

const std::string& ProgramIdentity() {
  // Made at the first call and kept, so a later change of the file does not show in this run.
  static const std::string identity = FileLine(ThisProgramFile());
  return identity;
}

const std::string& SpeechIdentity() {
  static const std::string identity = [] {
    const std::filesystem::path folder = ThisProgramFile().parent_path();
    // A missing tamberlo-speak.exe gives an "absent" line, so the identity changes once it is
    // there.
    return ProgramIdentity() + FileLine(folder / "tamberlo-speak.exe") + FolderLines(folder / "espeak-ng-data");
  }();
  return identity;
}

}  // namespace tamberlo::prompts
