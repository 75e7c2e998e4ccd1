#pragma once

// Starting another program on Windows, for the front ends' helpers and
// their tests.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <string>

namespace tamberlo::platform {

// argument quoted as one of a command line that the C runtime splits back
// into exactly it.
std::wstring CommandLineArgument(const std::wstring& argument);

// Starts program with commandLine, handing it the inheritable handles that
// startup names and no other. A start refused for a passing reason (seen under Wine as
// an internal error while other programs end) is tried again before the
// reason is returned; ERROR_SUCCESS when it started.
DWORD StartProcess(const std::filesystem::path& program, std::wstring& commandLine, DWORD creationFlags,
                   STARTUPINFOW& startup, PROCESS_INFORMATION& started);

}  // namespace tamberlo::platform
#endif
