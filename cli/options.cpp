/*
 * Builds options that several subcommands share. Each Add function registers one option whose
 * callback converts the text and stores it in the caller's variable, then returns the option so
 * that the caller can add to it. The variables are captured by reference and must live until the
 * parse is over. Validators run before the callbacks and answer with text, empty when the value is
 * accepted.
 */
#include "options.h"

#include "output.h"
#include "tamberlo/gain.h"
#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {

CLI::Validator NamesSomething() {
  return CLI::Validator(
      [](std::string& text) {
        return text.empty() ? std::string("an empty name names no file or folder") : std::string();
      },
      "", "");
}

CLI::Validator ExistingFileOrItsReason() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::error_code ec;
        // With ec given, a failure shows in the returned type and does not throw. Only a missing
        // file has the type not_found; other failures match neither test below.
        const std::filesystem::file_status status = std::filesystem::status(PathArgument(text), ec);
        if (status.type() == std::filesystem::file_type::not_found)
          return "File does not exist: " + EscapedName(PathArgument(text));
        // Tests the status already fetched, without asking the system again.
        if (std::filesystem::is_directory(status))
          return "it is a folder, not a file: " + EscapedName(PathArgument(text));
        return {};
      },
      "", "");
}

CLI::Option* AddPath(CLI::App& command, const std::string& name, std::filesystem::path& into, const std::string& help,
                     const std::string& typeName) {
  CLI::Option* option = command.add_option_function<std::string>(
      name, [&into](const std::string& text) { into = PathArgument(text); }, help);
  return option->type_name(typeName)->check(NamesSomething());
}

CLI::Option* AddPaths(CLI::App& command, const std::string& name, std::vector<std::filesystem::path>& into,
                      const std::string& help, const std::string& typeName) {
  return command
      .add_option_function<std::vector<std::string>>(
          name,
          [&into](const std::vector<std::string>& texts) {
            // Appended in the order given; what the vector already holds stays.
            for (const auto& text : texts) into.push_back(PathArgument(text));
          },
          help)
      ->type_name(typeName)
      ->check(NamesSomething());
}

CLI::Option* AddLanguage(CLI::App& command, std::uint8_t& code, const std::string& help, bool required) {
  std::vector<std::string> words;
  std::string choices;
  for (const Language& language : kLanguages) {
    words.emplace_back(language.word);
    // Gives "WORD (code 1)" for each language, joined by commas, and "WORD (code 1, the default)"
    // for the default one when the option is not required.
    choices += (choices.empty() ? "" : ", ") + std::string(language.word) + " (code " + std::to_string(language.code) +
               (language.code == kDefaultLanguage && !required ? ", the default" : "") + ")";
  }
  // IsMember accepts the word in upper or lower case and replaces it with the table's spelling
  // before the callback runs, so FindLanguage gets a word of the table and its result can be
  // dereferenced.
  return command
      .add_option_function<std::string>(
          "--language", [&code](const std::string& word) { code = FindLanguage(word)->code; }, help + ": " + choices)
      ->transform(CLI::IsMember(words, CLI::ignore_case))
      ->type_name("LANGUAGE")
      ->required(required);
}

CLI::Option* AddGain(CLI::App& command, std::optional<float>& gain, const std::string& help) {
  // gain stays empty without --gain, which a caller can tell from any number given.
  return command
      .add_option_function<std::string>(
          "--gain", [&gain](const std::string& text) { gain = GainFromText(text, "."); }, help)
      ->check(CLI::Validator([](std::string& text) { return GainTextProblem(text); }, "", ""))
      ->type_name("G");
}

}  // namespace tamberlo::cli
