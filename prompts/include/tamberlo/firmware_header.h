#pragma once

// The C header a firmware includes: every prompt's name as an enumerator
// of its recording number.

#include <cstdint>
#include <filesystem>
#include <string>

#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {

// The include guard of a header file: its name in capitals, each run of
// other characters one "_" (none at the end), "PROMPTS" before it when it
// would not begin with a letter; never a name reserved to the compiler.
std::string HeaderGuard(const std::filesystem::path& headerFile);

// What lets a firmware check that it loaded the bank its header was made
// with, the same for every language: the CRC-32 (zlib's) of a line
// "NUMBER NAME\n" for every prompt, in number order.
std::uint32_t PromptsHash(const PromptList& list);

// The macros of the header that give the prompt count, the highest number
// and PromptsHash; no prompt may be named as one.
inline constexpr const char* kPromptCountMacro = "TAMBERLO_PROMPT_COUNT";
inline constexpr const char* kHighestPromptMacro = "TAMBERLO_PROMPT_HIGHEST";
inline constexpr const char* kPromptsHashMacro = "TAMBERLO_PROMPT_HASH";

// The C header for the firmware: an enum NAME = number for every prompt,
// each with its texts in every language the list gives, so that one
// header serves every language's bank, and the three macros above. Throws
// EPromptListError when a name is the guard or one of the macros. Its
// comments hold any text without ending early or drawing a warning.
std::string FirmwareHeader(const PromptList& list, const std::string& guard, const std::string& listName);

}  // namespace tamberlo::prompts
