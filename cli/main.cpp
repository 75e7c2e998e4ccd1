// tamberlo-cli: the voice bank builder for scripts, and a way to look inside
// archives. Every subcommand is the same library call the window makes, or
// one the window could make.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include "argument_refusals.h"
#include "commands/commands.h"
#include "output.h"
#include "program_setup.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/settings.h"
#include "tamberlo/version.h"
#include "usage.h"

namespace {

// Type names whose values the completion offers as words.
std::map<std::string, std::string> CompletionWords() {
  std::string languages;
  for (const auto& language : tamberlo::kLanguages)
    languages += (languages.empty() ? "" : " ") + std::string(language.word);
  std::string rates;
  for (std::uint32_t rate : tamberlo::prepare::kCommonRates) rates += (rates.empty() ? "" : " ") + std::to_string(rate);
  return {{"LANGUAGE", languages}, {"HZ", rates}};
}

// On Windows CLI11 takes an argument that begins with "/" for an option, as
// Windows programs do, so a path written the Linux way becomes an unknown
// option and the parse fails over what is then missing. Such an argument is
// named instead, when Windows could take it for a path at all.
std::optional<std::string> SlashPathHint(const CLI::App& app) {
  if (!app.get_allow_windows_style_options()) return std::nullopt;
  for (const std::string& argument : app.remaining(true)) {
    const bool couldBePath = argument.find_first_of("?*<>|\":") == std::string::npos;
    if (argument.size() < 2 || argument.front() != '/' || !couldBePath) continue;
    std::string backslashed = argument;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    return tamberlo::Quoted(argument) +
           " is taken for an option on Windows; write a path with backslashes: " + tamberlo::Quoted(backslashed);
  }
  return std::nullopt;
}

// code, unless what was printed on standard output did not all reach it
// (a full disk behind it): then the run failed, said once, and never ends
// as done.
int WithOutputWritten(int code) {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::cout && !std::ferror(stdout)) return code;
  const int error = errno;
  std::clearerr(stdout);
  tamberlo::cli::PrintError(std::string("Cannot write to standard output") +
                            (!flushed && error != 0 ? " (" + std::string(std::strerror(error)) + ")" : ""));
  return code == 0 ? 1 : code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tamberlo::cli;
  CLI::App app("Build voice bank archives (.tb) from folders of numbered recordings, and look inside them.",
               tamberlo::kCommandLineName);
  app.set_version_flag("--version", tamberlo::kVersionLine);
  app.require_subcommand(1);
  app.formatter(std::make_shared<HelpFormatter>());
  app.add_flag_callback(
         "--bash-completion",
         [&app] {
           std::cout << BashCompletion(app, CompletionWords());
           throw CLI::Success();
         },
         "Print the bash completion script")
      ->group("");
  AddScanCommand(app);
  AddPackCommand(app);
  AddInspectCommand(app);
  AddUnpackCommand(app);
  AddCheckCommand(app);
  AddPrepareCommand(app);
  AddBuildCommand(app);
  AddStatusCommand(app);
  AddDiffCommand(app);
  AddPlayCommand(app);
  AddReportCommand(app);
  // Set after the subcommands, which would each repeat it otherwise.
  app.footer(kExitStatusText);
  app.add_flag_callback(
         "--list-subcommands",
         [&app] {
           for (const CLI::App* command : app.get_subcommands({})) std::cout << command->get_name() << "\n";
           throw CLI::Success();
         },
         "Print the subcommands' names, one a line, for scripts")
      ->group("");

  const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const auto& argument : arguments) pointers.push_back(argument.c_str());
  RemoveTemporaryFilesWhenInterrupted();
  try {
    RefuseUnknownSubcommand(app, arguments);
    RefuseDetachedFlagValues(app, arguments);
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::RuntimeError& e) {
    return WithOutputWritten(e.get_exit_code());
  } catch (const CLI::Success& e) {  // --help, --version and the completion script
    return WithOutputWritten(app.exit(e));
  } catch (const CLI::ParseError& e) {
    PrintError(SlashPathHint(app).value_or(e.what()));
    const auto chosen = app.get_subcommands();
    std::cerr << UsageText(app, chosen.empty() ? nullptr : chosen.front()) << "\n";
    return 2;
  } catch (const tamberlo::Exception& e) {
    PrintError(e.MessageWithDetail());
    return 1;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  } catch (...) {
    PrintError("");
    return 1;
  }
  return WithOutputWritten(0);
}
