/*
 * Holds the raw arguments against the command tree and throws CLI::ValidationError at the first
 * one it refuses; a plain return means nothing was refused.
 */
#include "argument_refusals.h"

#include <algorithm>
#include <set>

#include "tamberlo/decimal_text.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {

void RefuseDetachedFlagValues(const CLI::App& app, std::span<const std::string> arguments) {
  std::set<std::string> joinedOnly;
  // The empty filter asks CLI11 for every subcommand; called without an argument, get_subcommands
  // gives just the parsed ones.
  for (const CLI::App* command : app.get_subcommands({})) {
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_type_name().rfind("[=", 0) != 0) continue;
      for (const std::string& name : option->get_lnames()) joinedOnly.insert("--" + name);
    }
  }
  for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
    // Without a "=", npos + 1 wraps to 0 and so equals the size of an empty argument alone, whose
    // "" is never in joinedOnly.
    if (const std::size_t equals = arguments[i].find('=');
        equals + 1 == arguments[i].size() && joinedOnly.count(arguments[i].substr(0, equals)) > 0) {
      throw CLI::ValidationError(arguments[i].substr(0, equals),
                                 "'' is not a number: write a value after \"=\", or the flag alone for its default");
    }
    if (i + 1 == arguments.size() || joinedOnly.count(arguments[i]) == 0) continue;
    try {
      // Called only for its exception: text that is no number is left as an argument of its own.
      StrToFloat(arguments[i + 1], ".");
    } catch (const EConvertError&) {
      continue;
    }
    throw CLI::ValidationError(
        arguments[i], "its value goes after \"=\": write " + arguments[i] + "=" + EscapedEcho(arguments[i + 1]));
  }
}

void RefuseUnknownSubcommand(const CLI::App& app, std::span<const std::string> arguments) {
  // Starts at the second argument, or at the end when there are none, where begin() + 1 would be
  // out of range.
  const auto word = std::find_if(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                                 [](const std::string& argument) { return argument.rfind('-', 0) != 0; });
  if (word == arguments.end()) return;
  std::string known;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == *word) return;
    known += (known.empty() ? "" : ", ") + command->get_name();
  }
  throw CLI::ValidationError("'" + EscapedEcho(*word) + "' is not a subcommand; they are " + known);
}

}  // namespace tamberlo::cli
