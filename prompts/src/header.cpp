// The firmware's header: the same bytes for the same list, whichever
// language's bank is built, and a header every C compiler takes at its
// strictest.

#include <cctype>

#include "tamberlo/prompt_list.h"
#include "tamberlo/settings.h"
#include "tamberlo/text.h"

namespace tamberlo::prompts {
namespace {

// Text as it may stand inside a C block comment: control characters
// escaped, and nothing that ends the comment ("*/"), opens another inside
// it ("/*", a warning) or makes a trigraph ("??/" joins lines).
std::string CommentText(const std::string& text) {
  std::string out;
  for (const char c : EscapeControlCharacters(text)) {
    if ((c == '/' && !out.empty() && out.back() == '*') || (c == '*' && !out.empty() && out.back() == '/') ||
        (c == '?' && !out.empty() && out.back() == '?')) {
      out += ' ';
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string HeaderGuard(const std::filesystem::path& headerFile) {
  std::string guard;
  for (const char c : headerFile.filename().string()) {
    guard += std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80
                 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                 : '_';
  }
  if (guard.empty() || std::isdigit(static_cast<unsigned char>(guard[0])) || guard[0] == '_') {
    guard = "PROMPTS_" + guard;
  }
  return guard;
}

std::string FirmwareHeader(const PromptList& list, const std::string& guard, const std::string& listName) {
  std::string mistakes;
  for (const Prompt& prompt : list.prompts) {
    if (prompt.name != guard) continue;
    mistakes += (mistakes.empty() ? "" : "\n") + list.label + ":" + std::to_string(prompt.line) + ":" +
                std::to_string(list.nameColumn) + ": name " + prompt.name +
                " is the header's include guard; name the header otherwise or rename the prompt";
  }
  if (!mistakes.empty()) throw EPromptListError(mistakes);

  std::string text = "/* The prompts of " + CommentText(listName) +
                     " and their numbers in the voice bank. Made by tamberlo-cli build; do not edit. */\n"
                     "#ifndef " +
                     guard + "\n#define " + guard + "\n\nenum tamberlo_prompt {\n";
  std::vector<const Prompt*> ordered;
  for (const Prompt& prompt : list.prompts) ordered.push_back(&prompt);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Prompt* a, const Prompt* b) { return a->number < b->number; });
  for (const Prompt* prompt : ordered) {
    text += "  " + prompt->name + " = " + std::to_string(prompt->number) + ",";
    std::string texts;
    for (const auto& [code, words] : prompt->texts) {
      texts += (texts.empty() ? " " : ", ") + std::string(LanguageOf(code).word) + " \"" + CommentText(words) + "\"";
    }
    if (!texts.empty()) text += " /*" + texts + " */";
    text += "\n";
  }
  text += "};\n\n#endif /* " + guard + " */\n";
  return text;
}

}  // namespace tamberlo::prompts
