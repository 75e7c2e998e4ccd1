/*
 * Carries messages, path arguments and archive bytes between the subcommands and the system.
 * Errors and warnings go to standard error, leaving standard output to results. The Refuse
 * functions throw CLI::ValidationError, which main answers with the usage text and status 2.
 * WriteArchive sends the bytes to a file or to standard output, and ReportStream moves the report
 * out of their way in the second case.
 */
#include "output.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "program_setup.h"
#include "tamberlo/archive_format.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::cli {

std::string ArchiveName(const std::string& stem) { return stem + "." + kArchiveExtension; }
std::string ListName() { return std::string("LIST") + prompts::kPromptListExtension; }

void PrintError(const std::string& message) { std::cerr << kCommandLineName << ": " << WithFullStop(message) << "\n"; }

void PrintWarning(const std::string& message) {
  std::cerr << kCommandLineName << ": warning: " << WithFullStop(message) << "\n";
}

void PrintWarnings(std::span<const std::string> warnings) {
  for (const auto& warning : warnings) PrintWarning(warning);
}

std::filesystem::path PathArgument(const std::string& text) {
#ifdef _WIN32
  // From a u8string the path is read as UTF-8; a plain string would be read in the system's code
  // page, and names outside it would change.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(text);
#endif
}

// Compares the whole path, so "./-" is a file named "-".
bool IsStandardOutput(const std::filesystem::path& output) { return output == PathArgument(kStandardOutput); }

void RefuseTerminalForArchive(const std::filesystem::path& output) {
  if (IsStandardOutput(output) && StandardOutputIsTerminal()) {
    throw CLI::ValidationError("-o",
                               "standard output is a terminal, and the archive is binary: redirect it to a file "
                               "(> bank.tb) or give -o FILE");
  }
}

void RefuseFolderAsOutput(const std::filesystem::path& output, const std::string& whose, const std::string& example) {
  if (IsStandardOutput(output)) return;
  std::error_code ec;
  // "out/" has no filename and is refused without looking at the disk; "out" is refused only if it
  // is an existing folder. With ec given, a failed look counts as no folder, and the name passes.
  if (output.has_filename() && !std::filesystem::is_directory(output, ec)) return;
  // For "out/" the parent is "out", so with "bank.tb" as the example the message suggests
  // "out/bank.tb".
  const std::filesystem::path folder = output.has_filename() ? output : output.parent_path();
  throw CLI::ValidationError("-o", Quoted(EscapedName(output)) + " is a folder: give " + whose + " name in it, as " +
                                       Quoted(EscapedName(folder / example)));
}

void RefuseUnusableArchiveName(const std::filesystem::path& output) {
  RefuseTerminalForArchive(output);
  RefuseFolderAsOutput(output, "the archive's", ArchiveName("bank"));
}

void WriteArchive(const std::filesystem::path& output, std::span<const std::uint8_t> bytes) {
  if (!IsStandardOutput(output)) {
    SaveBuffer(output, bytes);
    return;
  }
  RefuseTerminalForArchive(output);
  // Text still buffered in std::cout must go out before the archive's bytes, which are written
  // through stdio.
  std::cout.flush();
  // Both results count: bytes that fwrite accepted may still sit in the buffer, and a full disk
  // can show only at the flush.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    throw EWriteError("writing the archive to standard output");
  }
}

void RefuseListFromStandardInput(const std::filesystem::path& list) {
  // The same "-" stands for standard input when it is given as the list.
  if (list != PathArgument(kStandardOutput)) return;
  throw CLI::ValidationError("LIST",
                             "the prompt list cannot come from standard input; give its file (./- for a file named -)");
}

std::ostream& ReportStream(const std::filesystem::path& output) {
  return IsStandardOutput(output) ? std::cerr : std::cout;
}

}  // namespace tamberlo::cli
