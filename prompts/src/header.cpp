// The firmware's header: the same bytes for the same list, whichever
// language's bank is built, and a header every C compiler takes at its
// strictest.

#include <algorithm>
#include <cctype>

#include "tamberlo/firmware_header.h"
#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"
#include "tamberlo/version.h"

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
  for (const char8_t c : headerFile.filename().u8string()) {
    const bool letterOrDigit = c < 0x80 && std::isalnum(c);
    // A run of other characters becomes one "_": "__" is reserved to the compiler.
    if (!letterOrDigit && !guard.empty() && guard.back() == '_') continue;
    guard += letterOrDigit ? static_cast<char>(std::toupper(c)) : '_';
  }
  if (!guard.empty() && guard.back() == '_') guard.pop_back();
  // So is "_" first, and no identifier begins with a digit.
  if (guard.empty() || !std::isalpha(static_cast<unsigned char>(guard[0]))) {
    guard = "PROMPTS" + (guard.empty() || guard[0] == '_' ? guard : "_" + guard);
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

  std::string text = "/* The prompts of " + CommentText(listName) + " and their numbers in the voice bank. Made by " +
                     kCommandLineName + " build; do not edit. */\n#ifndef " + guard + "\n#define " + guard +
                     "\n\nenum tamberlo_prompt {\n";
  std::vector<const Prompt*> ordered;
  for (const Prompt& prompt : list.prompts) ordered.push_back(&prompt);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Prompt* a, const Prompt* b) { return a->number < b->number; });
  for (const Prompt* prompt : ordered) {
    // No comma after the last: C89 and C++98 refuse it.
    text += "  " + prompt->name + " = " + std::to_string(prompt->number) + (prompt == ordered.back() ? "" : ",");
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
