// The firmware's header: the same bytes for the same list, whichever
// language's bank is built, and a header every C compiler takes at its
// strictest.

#include <algorithm>
#include <cctype>
#include <span>

#include "c_text.h"
#include "tamberlo/firmware_files.h"
#include "tamberlo/firmware_header.h"
#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"
#include "tamberlo/version.h"

namespace tamberlo::prompts {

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

namespace {

std::vector<const Prompt*> InNumberOrder(const PromptList& list) {
  std::vector<const Prompt*> ordered;
  for (const Prompt& prompt : list.prompts) ordered.push_back(&prompt);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Prompt* a, const Prompt* b) { return a->number < b->number; });
  return ordered;
}

}  // namespace

std::uint32_t PromptsHash(const PromptList& list) {
  std::string lines;
  for (const Prompt* prompt : InNumberOrder(list)) lines += std::to_string(prompt->number) + " " + prompt->name + "\n";
  return Crc32(std::span(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()));
}

std::string FirmwareHeader(const PromptList& list, const std::string& guard, const std::string& listName) {
  std::string mistakes;
  for (const Prompt& prompt : list.prompts) {
    std::string what;
    if (prompt.name == guard) {
      what = "the header's include guard; name the header otherwise or rename the prompt";
    } else if (prompt.name == kPromptCountMacro || prompt.name == kHighestPromptMacro ||
               prompt.name == kPromptsHashMacro) {
      what = "a macro of the header; rename the prompt";
    }
    if (what.empty()) continue;
    mistakes += (mistakes.empty() ? "" : "\n") + list.label + ":" + std::to_string(prompt.line) + ":" +
                std::to_string(list.nameColumn) + ": name " + prompt.name + " is " + what;
  }
  if (!mistakes.empty()) throw EPromptListError(mistakes);

  std::string text = "/* The prompts of " + CommentText(listName) + " and their numbers in the voice bank. Made by " +
                     kCommandLineName + " build; do not edit. */\n#ifndef " + guard + "\n#define " + guard +
                     "\n\nenum tamberlo_prompt {\n";
  const std::vector<const Prompt*> ordered = InNumberOrder(list);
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
  text += "};\n\n";
  text +=
      "/* What the bank holds, whichever its language, for the firmware to check that it loaded the bank\n"
      "   made with this header: the number of prompts, the highest number, and the CRC-32 (zlib's) of\n"
      "   the lines \"NUMBER NAME\\n\" of every prompt in number order. */\n";
  text += std::string("#define ") + kPromptCountMacro + " " + std::to_string(ordered.size()) + "\n";
  text += std::string("#define ") + kHighestPromptMacro + " " +
          std::to_string(ordered.empty() ? 0 : ordered.back()->number) + "\n";
  text += std::string("#define ") + kPromptsHashMacro + " " + HexConstant(PromptsHash(list)) + "\n";
  text += "\n#endif /* " + guard + " */\n";
  return text;
}

}  // namespace tamberlo::prompts
