#pragma once

// The C header a firmware includes: every prompt's name as an enumerator
// of its recording number.

#include <filesystem>
#include <string>

#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {

// The include guard of a header file: its name in capitals, each run of
// other characters one "_" (none at the end), "PROMPTS" before it when it
// would not begin with a letter; never a name reserved to the compiler.
std::string HeaderGuard(const std::filesystem::path& headerFile);

// The C header for the firmware: an enum NAME = number for every prompt,
// each with its texts in every language the list gives, so that one
// header serves every language's bank. Throws EPromptListError when a
// name is the guard. Its comments hold any text without ending early or
// drawing a warning.
std::string FirmwareHeader(const PromptList& list, const std::string& guard, const std::string& listName);

}  // namespace tamberlo::prompts
