/*
 * Builds the usage lines and a bash completion script by walking the subcommands and their options
 * as CLI11 holds them. Both outputs use the same filter for hidden options and the same trimmed
 * type names, so a type name given at registration decides what the usage shows and what the shell
 * completes. The script is assembled from fragments that are valid only together: an opening that
 * finds the subcommand, one case per subcommand, and a closing part that registers the function.
 */
#include "usage.h"

#include <vector>

namespace tamberlo::cli {
namespace {

constexpr std::size_t kUsageWidth = 80;  // wrap the usage lines before this column: a terminal's width

// The type name as the usage line shows it, without the validators' notes.
std::string TypeName(const CLI::Option& option) {
  // CLI11 appends validator descriptions after a colon, so "INPUT:FILE" becomes "INPUT". Without a
  // colon, find gives npos and the whole name is kept.
  const std::string full = option.get_type_name();
  return full.substr(0, full.find(':'));
}

// A required option by its short name (-o FILE), any other by its long one.
std::string UsageName(const CLI::Option& option) {
  if (option.get_required() && !option.get_snames().empty()) return "-" + option.get_snames().front();
  if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
  // Reached only when there is no long name; front() then relies on a short one, so positionals
  // must be handled before calling this.
  return "-" + option.get_snames().front();
}

// CLI11 leaves options with an empty group name out of its help, and the same mark hides them
// here.
bool Hidden(const CLI::Option& option) { return option.get_group().empty(); }

std::vector<const CLI::Option*> VisibleOptions(const CLI::App& command) {
  std::vector<const CLI::Option*> options;
  for (const CLI::Option* option : command.get_options()) {
    // The help option is skipped because the completion adds "--help" by hand and the usage text
    // names it in its last line.
    if (option == command.get_help_ptr() || Hidden(*option)) continue;
    options.push_back(option);
  }
  return options;
}

// "FOLDER", "[--gain G]", "INPUT...", "--trim[=DBFS]"
std::string UsageWord(const CLI::Option& option) {
  if (option.get_positional()) {
    std::string name = option.get_name(true);
    if (option.get_items_expected_max() > 1) name += "...";
    return option.get_required() ? name : "[" + name + "]";
  }
  std::string word = UsageName(option);
  const std::string type = TypeName(option);
  // A maximum of 0 marks a flag. An option of type G reads "--gain G", but a flag whose type is
  // "[=DBFS]" is joined without a blank as "--trim[=DBFS]".
  if (option.get_expected_max() > 0) {
    word += " " + type;
  } else if (!type.empty()) {
    word += type;  // a flag that takes its value after "="
  }
  return option.get_required() ? word : "[" + word + "]";
}

// What completes a value of this type name.
std::string CompletionAction(const std::string& type, const std::map<std::string, std::string>& valueWords) {
  // The caller's words come first, so they can override the built-in type names below. They go
  // unescaped into a double-quoted shell string and are split at blanks, so each must be a plain
  // word.
  if (const auto found = valueWords.find(type); found != valueWords.end()) {
    return "mapfile -t COMPREPLY < <(compgen -W \"" + found->second + "\" -- \"$cur\")";
  }
  if (type == "FOLDER" || type == "DIR" || type == "OUTDIR") return "_filedir -d";
  // Only what follows the last dot counts: "FILE.tb" gives "_filedir tb".
  if (const auto dot = type.rfind('.'); dot != std::string::npos) return "_filedir " + type.substr(dot + 1);
  if (type == "FILE" || type == "INPUT") return "_filedir";
  return ":";  // a number or a word: nothing to offer
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  std::string text = CLI::Formatter::make_option_opts(option);
  const std::string doubled = " " + option->get_name();
  // The name must end at a blank or at the end of the text, so a positional FILE of type "FILE.tb"
  // keeps its type. For FOLDER, " FOLDER REQUIRED" becomes " REQUIRED".
  if (option->get_positional() && text.rfind(doubled, 0) == 0 &&
      (text.size() == doubled.size() || text[doubled.size()] == ' ')) {
    text.erase(0, doubled.size());
  }
  return text;
}

std::string UsageText(const CLI::App& app, const CLI::App* only) {
  std::string text;
  bool first = true;
  // The empty filter asks CLI11 for all subcommands; the call without an argument would return
  // only those found on the parsed command line.
  for (const CLI::App* command : app.get_subcommands({})) {
    if (only != nullptr && command != only) continue;
    const std::string start = std::string(first ? "usage: " : "       ") + app.get_name() + " " + command->get_name();
    first = false;
    std::string line = start;
    const std::string indent(start.size() + 1, ' ');
    // Two passes put positionals ahead of options, whatever order they were registered in.
    for (const bool positionals : {true, false}) {
      for (const CLI::Option* option : VisibleOptions(*command)) {
        if (option->get_positional() != positionals) continue;
        const std::string word = UsageWord(*option);
        // A line may fill all 80 columns: at 70 characters a 9-character word still fits, a
        // 10-character one wraps. Words are never split, so an overlong one simply runs past the
        // width.
        if (line.size() + 1 + word.size() > kUsageWidth) {
          text += line + "\n";
          // As many blanks as start has characters; the blank added before the next word then
          // aligns it with the first line's words.
          line = indent.substr(0, indent.size() - 1);
        }
        line += " " + word;
      }
    }
    text += line + "\n";
  }
  return text + "Run '" + app.get_name() + " SUBCOMMAND --help' for more.";
}

namespace {

// "a | b": bash's separator between the alternatives of a case.
std::string Alternatives(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " | ") + word;
  return text;
}

std::vector<std::string> OptionNames(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const auto& name : option.get_snames()) names.push_back("-" + name);
  for (const auto& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// Finds the subcommand among the words typed so far, and offers the
// subcommands and the program's own options while there is none.
std::string CompletionStart(const CLI::App& app) {
  std::vector<std::string> subcommands;
  for (const CLI::App* command : app.get_subcommands({})) subcommands.push_back(command->get_name());
  std::vector<std::string> mainOptions = {"--help"};
  for (const CLI::Option* option : VisibleOptions(app)) {
    for (const auto& name : option->get_lnames()) mainOptions.push_back("--" + name);
  }
  // The loop looks only at words before the cursor, so a half-typed subcommand is still completed,
  // and it stops at the first match, so a later argument with a subcommand's name changes nothing.
  // The shell function is left open for BashCompletion to close.
  return "_tamberlo_cli() {\n"
         "  local cur prev words cword\n"
         "  _init_completion || return\n\n"
         "  local subcommand=\"\" word\n"
         "  for word in \"${words[@]:1:cword-1}\"; do\n"
         "    case $word in\n"
         "      " +
         Alternatives(subcommands) +
         ")\n"
         "        subcommand=$word\n"
         "        break\n"
         "        ;;\n"
         "    esac\n"
         "  done\n\n"
         "  if [[ -z $subcommand ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"" +
         Joined(subcommands) + " " + Joined(mainOptions) +
         "\" -- \"$cur\")\n"
         "    return\n"
         "  fi\n\n";
}

// One subcommand's case: the values its options take, its option names
// after a "-", and its positional arguments otherwise.
std::string SubcommandCompletion(const CLI::App& command, const std::map<std::string, std::string>& valueWords) {
  std::vector<std::string> names = {"--help"};
  std::string valueCases;
  std::string positionalAction;
  for (const CLI::Option* option : VisibleOptions(command)) {
    if (option->get_positional()) {
      // The first positional's action serves every argument position, since the script does not
      // count positionals.
      if (positionalAction.empty()) positionalAction = CompletionAction(TypeName(*option), valueWords);
      continue;
    }
    const std::vector<std::string> optionNames = OptionNames(*option);
    names.insert(names.end(), optionNames.begin(), optionNames.end());
    // A flag's value follows "=" in the same word, so the word after the flag is not its value and
    // needs no case on $prev.
    if (option->get_expected_max() == 0) continue;
    valueCases += "        " + Alternatives(optionNames) + ")\n          " +
                  CompletionAction(TypeName(*option), valueWords) + "\n          return\n          ;;\n";
  }
  std::string text = "    " + command.get_name() + ")\n";
  // The $prev cases go before the test for a leading "-" and return, so a value being typed as
  // "-3" is not mistaken for an option name.
  if (!valueCases.empty()) text += "      case $prev in\n" + valueCases + "      esac\n";
  return text + "      if [[ $cur == -* ]]; then\n        mapfile -t COMPREPLY < <(compgen -W \"" + Joined(names) +
         "\" -- \"$cur\")\n        return\n      fi\n      " + (positionalAction.empty() ? ":" : positionalAction) +
         "\n      ;;\n";
}

}  // namespace

// The function name registered at the end must match the one CompletionStart defines.
// _init_completion and _filedir come from the bash-completion package, which the script needs at
// run time.
std::string BashCompletion(const CLI::App& app, const std::map<std::string, std::string>& valueWords) {
  std::string text = "# bash completion for " + app.get_name() + ", made by " + app.get_name() + " itself\n\n" +
                     CompletionStart(app) + "  case $subcommand in\n";
  for (const CLI::App* command : app.get_subcommands({})) text += SubcommandCompletion(*command, valueWords);
  return text + "  esac\n}\ncomplete -F _tamberlo_cli " + app.get_name() + "\n";
}

}  // namespace tamberlo::cli
