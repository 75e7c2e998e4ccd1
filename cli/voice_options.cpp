/*
 * Parses the voice chosen for each language into a map keyed by language code, and lists the
 * voices on request. Each --voice text is split and range-checked on its own before it enters the
 * map, and a repeated language is refused there. Errors are thrown as CLI::ValidationError, so
 * they leave through CLI11's parsing like its own. The map is held by reference and must outlive
 * parsing.
 */
#include "voice_options.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {

namespace {

// "english=en-US,160,40" as the language's code and its voice; throws
// CLI::ValidationError saying what is wrong.
std::pair<std::uint8_t, prompts::Voice> VoiceChoice(const std::string& text) {
  // Without "=" the lookup is skipped and language stays null, so past the throw below equals is a
  // real position.
  const std::size_t equals = text.find('=');
  const Language* language = equals == std::string::npos ? nullptr : FindLanguage(text.substr(0, equals));
  if (language == nullptr) {
    std::string words;
    for (const Language& each : kLanguages) words += (words.empty() ? "" : " or ") + std::string(each.word);
    throw CLI::ValidationError("--voice",
                               "'" + EscapedEcho(text) + "' does not begin with a language and \"=\" (" + words + ")");
  }
  // Every comma begins a part, empty or not, so that "english=,,," has
  // four parts as "english=a,1,2,3" has; blanks around a part are allowed,
  // and a part that is empty (or blank) keeps its default.
  std::vector<std::string> parts;
  const std::string rest = text.substr(equals + 1);
  // The end of the text closes the last part as a comma closes the others. "en-US,160,40" has
  // commas at 5 and 9 and ends at 12, giving three parts; an empty rest gives one empty part.
  for (std::size_t begin = 0;;) {
    const std::size_t comma = std::min(rest.find(',', begin), rest.size());
    const std::string part = rest.substr(begin, comma - begin);
    const std::size_t first = part.find_first_not_of(" \t");
    parts.push_back(first == std::string::npos ? "" : part.substr(first, part.find_last_not_of(" \t") - first + 1));
    if (comma == rest.size()) break;
    begin = comma + 1;
  }
  if (parts.size() > 3) {
    throw CLI::ValidationError("--voice", "'" + EscapedEcho(text) + "' has " + std::to_string(parts.size()) +
                                              " parts after \"=\"; give at most VOICE,SPEED,PITCH");
  }
  // Pads a short choice with empty parts, so "english=en-US" takes the default speed and pitch and
  // the indexes below stay valid.
  parts.resize(3);
  prompts::Voice voice;
  voice.name = parts[0];
  // An empty part returns the fallback unchecked; other text is converted only once the range has
  // no objection.
  const auto number = [](const std::string& part, const Range& range, int fallback) {
    if (part.empty()) return fallback;
    if (const std::string problem = range.TextProblem(part); !problem.empty())
      throw CLI::ValidationError("--voice", problem);
    return static_cast<int>(range.FromText(part));
  };
  voice.speed = number(parts[1], kSpeechSpeedRange, kDefaultSpeechSpeed);
  voice.pitch = number(parts[2], kSpeechPitchRange, kDefaultSpeechPitch);
  return {language->code, voice};
}

// Every language's voices, its own marked, in aligned columns.
void PrintVoices() {
  // The lines are gathered first because the name column's width is known only after the last
  // voice. They hold copies, so marking a default alters just the printed text.
  std::vector<std::pair<std::string, prompts::VoiceInfo>> lines;
  std::size_t width = 0;
  for (const Language& language : kLanguages) {
    for (const prompts::VoiceInfo& voice : prompts::ListVoices(language.code)) {
      lines.emplace_back(language.word, voice);
      width = std::max(width, voice.name.size());
      if (voice.name == language.voice) lines.back().second.description += ", the default";
    }
  }
  for (const auto& [language, voice] : lines) {
    // setw lasts for one output only and is repeated per column, while std::left stays set on
    // std::cout.
    std::cout << std::left << std::setw(8) << language << " " << std::setw(static_cast<int>(width)) << voice.name
              << "  " << voice.description << "\n";
  }
}

}  // namespace

void AddVoiceOptions(CLI::App& command, std::map<std::uint8_t, prompts::Voice>& voices) {
  command
      .add_option_function<std::vector<std::string>>(
          "--voice",
          [&voices](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
              const auto [language, voice] = VoiceChoice(text);
              // emplace keeps the existing entry and returns false, so a repeat is an error
              // instead of a silent replacement. An entry already in the map before parsing counts
              // as well, and voices accepted before an error remain.
              if (!voices.emplace(language, voice).second) {
                throw CLI::ValidationError("--voice", std::string("a second voice for ") + LanguageOf(language).word);
              }
            }
          },
          "Speak a language's placeholders in VOICE (one --list-voices shows; empty: the language's own), at SPEED "
          "words per minute (default " +
              std::to_string(kDefaultSpeechSpeed) + "; " + kSpeechSpeedRange.Text() + ") and PITCH (default " +
              std::to_string(kDefaultSpeechPitch) + "; " + kSpeechPitchRange.Text() +
              "), as english=en-US,160,40 or chinese=,150; once per language")
      ->type_name("LANGUAGE=VOICE[,SPEED[,PITCH]]");
  command.add_flag_callback(
      "--list-voices",
      [] {
        PrintVoices();
        // Throwing leaves the parse before the subcommand's work can start, and CLI11's exit
        // handling gives Success status 0.
        throw CLI::Success();
      },
      "Print the speech engine's voices for each language and do nothing else");
}

}  // namespace tamberlo::cli
