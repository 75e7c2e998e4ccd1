// The program's identity: it is linked whole, and speaks through
// tamberlo-speak.exe and the voice data beside it.

#include "identity.h"
#include "identity_files.h"
#include "this_program_windows.h"

namespace tamberlo::prompts {

const std::string& ProgramIdentity() {
  static const std::string identity = FileLine(ThisProgramFile());
  return identity;
}

const std::string& SpeechIdentity() {
  static const std::string identity = [] {
    const std::filesystem::path folder = ThisProgramFile().parent_path();
    return ProgramIdentity() + FileLine(folder / "tamberlo-speak.exe") + FolderLines(folder / "espeak-ng-data");
  }();
  return identity;
}

}  // namespace tamberlo::prompts
