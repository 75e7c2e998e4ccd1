#pragma once

// What every subcommand shares in the way it talks to the user: the one
// printer of errors and warnings, names and paths as the system holds them,
// and the archive's way to a file or to standard output.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

#include "tamberlo/version.h"

namespace tamberlo::cli {

inline constexpr const char* kStandardOutput = "-";  // as an output: the archive goes to standard output

// An archive's name in the usage line and completion: stem and the
// archive's extension ("FILE.tb").
std::string ArchiveName(const std::string& stem = "FILE");
// A prompt list's the same way ("LIST.csv").
std::string ListName();

// On standard error, after the program's name, with the full-stop rule.
void PrintError(const std::string& message);
void PrintWarning(const std::string& message);
void PrintWarnings(std::span<const std::string> warnings);

// A path argument: UTF-8 on Windows (see main), the system's bytes elsewhere.
std::filesystem::path PathArgument(const std::string& text);

// -o FILE saves the archive as the window does; -o - writes it to standard
// output.
void WriteArchive(const std::filesystem::path& output, std::span<const std::uint8_t> bytes);
bool IsStandardOutput(const std::filesystem::path& output);
// Refuses (CLI::ValidationError) an archive for standard output when that
// is a terminal: its bytes would only garble the screen.
void RefuseTerminalForArchive(const std::filesystem::path& output);
// Refuses (CLI::ValidationError), before any work, an output's name that
// is a folder, existing or written as one ("out/"), which would be found
// only after the work: naming what the file is ("the archive's") and an
// example of a name in that folder.
void RefuseFolderAsOutput(const std::filesystem::path& output, const std::string& whose, const std::string& example);
// Refuses (CLI::ValidationError), before any work, an archive name that
// cannot be written: a terminal (see above), or a folder.
void RefuseUnusableArchiveName(const std::filesystem::path& output);
// Refuses (CLI::ValidationError) a prompt list from standard input: its
// recordings are found from its folder, which standard input has not.
void RefuseListFromStandardInput(const std::filesystem::path& list);
// Where the report goes: standard error when the archive owns standard output.
std::ostream& ReportStream(const std::filesystem::path& output);

}  // namespace tamberlo::cli
