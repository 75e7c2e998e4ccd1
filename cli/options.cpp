/*
 * Defines the options the subcommands share, so that each is read, checked and described alike
 * everywhere. An Add function attaches an option that writes into the caller's variable during the
 * parse, so that variable must live until then, as the commands' shared flags do. Where a
 * validator is attached, it runs before the conversion, which therefore sees accepted text only;
 * --voice has none and checks while converting. The two Refuse functions go before the parse and
 * look at the raw arguments, throwing usage errors with their own wording.
 */
#include "options.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>

#include "output.h"
#include "tamberlo/errors.h"
#include "tamberlo/text.h"

namespace tamberlo::cli {
namespace {

// Checks text as a number within range, as the library reads it: always
// decimal, never CLI11's own conversion (which reads "016000" as octal).
CLI::Validator InRange(const Range& range) {
  // A validator returns the problem as text, and an empty text accepts the value. The range is
  // copied, because the validator outlives this call.
  return CLI::Validator([range](std::string& text) { return range.TextProblem(text); }, "", "");
}

// "(default 5; 0 to 1000 ms)"
std::string DefaultAndRange(const std::string& defaultText, const Range& range) {
  // With an empty defaultText only the range remains, as in "(0 to 1000 ms)".
  return "(" + (defaultText.empty() ? std::string() : "default " + defaultText + "; ") + range.Text() + ")";
}

// Two overloads let AddRangedOption store into any of the AddNumber variables. This one casts,
// which cuts off a fraction for std::uint32_t; the one for std::optional<double> is preferred for
// that type and leaves it holding a value, the sign that the option was given.
template <typename Number>
void Assign(Number& into, double value) {
  into = static_cast<Number>(value);
}
void Assign(std::optional<double>& into, double value) { into = value; }

template <typename Number>
CLI::Option* AddRangedOption(CLI::App& command, const std::string& name, Number& into, const Range& range,
                             const std::string& help, const std::string& typeName, const std::string& defaultText) {
  // into is held by reference and range by copy, since the function runs during the parse, after
  // this call has returned. FromText needs no error handling here, because the check below has
  // accepted the text by then.
  return command
      .add_option_function<std::string>(
          name, [&into, range](const std::string& text) { Assign(into, range.FromText(text)); },
          help + " " + DefaultAndRange(defaultText, range))
      ->check(InRange(range))
      ->type_name(typeName);
}

// "english=en-US,160,40" as the language's code and its voice; throws
// CLI::ValidationError saying what is wrong.
std::pair<std::uint8_t, prompts::Voice> VoiceChoice(const std::string& text) {
  // Without "=" no language is looked up, so a missing "=" and an unknown language end in the same
  // error.
  const std::size_t equals = text.find('=');
  const Language* language = equals == std::string::npos ? nullptr : FindLanguage(text.substr(0, equals));
  if (language == nullptr) {
    std::string words;
    for (const Language& each : kLanguages) words += (words.empty() ? "" : " or ") + std::string(each.word);
    throw CLI::ValidationError("--voice", "'" + EscapeControlCharacters(ShortenedText(text, kEchoedTextLimit)) +
                                              "' does not begin with a language and \"=\" (" + words + ")");
  }
  // "chinese=,150" gives the parts "" and "150", and the resize below adds an empty third: no
  // name, speed 150, default pitch. Nothing after the "=" gives no parts at all, hence the
  // language's own voice with both defaults. A final comma starts no further part.
  std::vector<std::string> parts;
  std::stringstream rest(text.substr(equals + 1));
  for (std::string part; std::getline(rest, part, ',');) parts.push_back(part);
  if (parts.size() > 3) throw CLI::ValidationError("--voice", "give at most VOICE,SPEED,PITCH after \"=\"");
  parts.resize(3);
  prompts::Voice voice;
  // Blanks around the name are allowed, as around a number.
  const std::size_t first = parts[0].find_first_not_of(" \t");
  // A name of blanks only becomes empty, like one left out. For " ab " first is 1 and the last
  // letter is at 2, so the length is 2 - 1 + 1 = 2.
  voice.name = first == std::string::npos ? "" : parts[0].substr(first, parts[0].find_last_not_of(" \t") - first + 1);
  // An empty part takes the fallback, so a pitch can be given without a speed. Others are checked
  // before they are converted, as FromText is given only text that TextProblem accepts.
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
  // The lines are collected before any is printed, because the width of the name column is known
  // only after the last voice.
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
    std::cout << std::left << std::setw(8) << language << " " << std::setw(static_cast<int>(width)) << voice.name
              << "  " << voice.description << "\n";
  }
}

}  // namespace

// Refuses an empty argument, such as a quoted shell variable that is not set, before it becomes an
// empty path.
CLI::Validator NamesSomething() {
  return CLI::Validator(
      [](std::string& text) {
        return text.empty() ? std::string("an empty name names no file or folder") : std::string();
      },
      "", "");
}

CLI::Option* AddPath(CLI::App& command, const std::string& name, std::filesystem::path& into, const std::string& help,
                     const std::string& typeName) {
  CLI::Option* option = command.add_option_function<std::string>(
      name, [&into](const std::string& text) { into = PathArgument(text); }, help);
  // Returned so that callers can go on with required() or check(); a further check is added to
  // this one and does not replace it.
  return option->type_name(typeName)->check(NamesSomething());
}

CLI::Option* AddPaths(CLI::App& command, const std::string& name, std::vector<std::filesystem::path>& into,
                      const std::string& help, const std::string& typeName) {
  return command
      .add_option_function<std::vector<std::string>>(
          name,
          [&into](const std::vector<std::string>& texts) {
            // Appends, so into has to start out empty if it is to hold just the arguments given.
            for (const auto& text : texts) into.push_back(PathArgument(text));
          },
          help)
      ->type_name(typeName)
      ->check(NamesSomething());
}

// code is written only when the option is given, so it must hold the caller's default beforehand.
// A required option has no default to mark in the help.
CLI::Option* AddLanguage(CLI::App& command, std::uint8_t& code, const std::string& help, bool required) {
  std::vector<std::string> words;
  std::string choices;
  for (const Language& language : kLanguages) {
    words.emplace_back(language.word);
    choices += (choices.empty() ? "" : ", ") + std::string(language.word) + " (code " + std::to_string(language.code) +
               (language.code == kDefaultLanguage && !required ? ", the default" : "") + ")";
  }
  // FindLanguage's result is used without a null test, which holds because the transform below
  // lets only words from kLanguages through. It also replaces what was typed by the table's own
  // spelling, so upper and lower case both work.
  return command
      .add_option_function<std::string>(
          "--language", [&code](const std::string& word) { code = FindLanguage(word)->code; }, help + ": " + choices)
      ->transform(CLI::IsMember(words, CLI::ignore_case))
      ->type_name("LANGUAGE")
      ->required(required);
}

// gain stays empty unless the option is given. That matters because the default differs between
// plain and prepared recordings and cannot be filled in here.
CLI::Option* AddGain(CLI::App& command, std::optional<float>& gain, const std::string& help) {
  return command
      .add_option_function<std::string>(
          "--gain", [&gain](const std::string& text) { gain = GainFromText(text, "."); }, help)
      ->check(CLI::Validator([](std::string& text) { return GainTextProblem(text); }, "", ""))
      ->type_name("G");
}

CLI::Option* AddNumber(CLI::App& command, const std::string& name, double& into, const Range& range,
                       const std::string& help, const std::string& typeName, const std::string& defaultText) {
  return AddRangedOption(command, name, into, range, help, typeName, defaultText);
}

CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::uint32_t& into, const Range& range,
                       const std::string& help, const std::string& typeName, const std::string& defaultText) {
  return AddRangedOption(command, name, into, range, help, typeName, defaultText);
}

// Has no default to show: into stays empty unless the option is given, and the help then names
// only the range.
CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::optional<double>& into, const Range& range,
                       const std::string& help, const std::string& typeName) {
  return AddRangedOption(command, name, into, range, help, typeName, "");
}

// Adds an option that can stand alone or carry a value joined by "=": --trim stores bare, --trim=X
// stores X. expected(0) keeps CLI11 from taking the next argument as the value. The type name
// begins with "[=", and RefuseDetachedFlagValues recognizes these options by exactly that, so the
// two must change together.
CLI::Option* AddNumberFlag(CLI::App& command, const std::string& name, std::optional<double>& into, double bare,
                           const Range& range, const std::string& help, const std::string& typeName) {
  const std::string bareText = NumberText(bare);
  // Given alone, a flag's result is "true": the bare value stands in for it.
  CLI::Validator bareOrInRange(
      [range, bareText](std::string& text) -> std::string {
        // The bare value passes through the same range check as a written one, so bare must lie
        // within range.
        if (text == "true") text = bareText;
        std::string copy = text;
        return InRange(range)(copy);
      },
      "", "");
  return command
      .add_option(
          name,
          [&into, range](const CLI::results_t& results) {
            into = range.FromText(results.back());
            return true;
          },
          help + " " + DefaultAndRange(bareText + " when given without =" + typeName, range))
      ->expected(0)
      ->transform(bareOrInRange)
      ->type_name("[=" + typeName + "]");
}

// Refuses two ways of writing the options of AddNumberFlag: "--trim=" with nothing after it, and
// "--trim -50", where the next argument reads as a number that the option would not take. "--trim
// FOLDER" passes, because FOLDER is no number and can be an argument of its own.
void RefuseDetachedFlagValues(const CLI::App& app, std::span<const std::string> arguments) {
  std::set<std::string> joinedOnly;
  // Given an empty filter, get_subcommands returns every subcommand defined. Without an argument
  // it would return those parsed so far, and before the parse there are none.
  for (const CLI::App* command : app.get_subcommands({})) {
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_type_name().rfind("[=", 0) != 0) continue;
      for (const std::string& name : option->get_lnames()) joinedOnly.insert("--" + name);
    }
  }
  // Everything after "--" is a plain argument, even if it looks like an option.
  for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
    // In "--trim=" the "=" is at 6 and the size is 7, so the value is empty. Without "=", npos + 1
    // wraps to 0 and matches only an empty argument, whose name is not in the set.
    if (const std::size_t equals = arguments[i].find('=');
        equals + 1 == arguments[i].size() && joinedOnly.count(arguments[i].substr(0, equals)) > 0) {
      throw CLI::ValidationError(arguments[i].substr(0, equals),
                                 "'' is not a number: write a value after \"=\", or the flag alone for its default");
    }
    if (i + 1 == arguments.size() || joinedOnly.count(arguments[i]) == 0) continue;
    try {
      // Called only to see whether it throws: if it does not, the next argument is a number and
      // was meant as the value.
      StrToFloat(arguments[i + 1], ".");
    } catch (const EConvertError&) {
      continue;
    }
    throw CLI::ValidationError(arguments[i], "its value goes after \"=\": write " + arguments[i] + "=" +
                                                 ShortenedText(arguments[i + 1], kEchoedTextLimit));
  }
}

void RefuseUnknownSubcommand(const CLI::App& app, std::span<const std::string> arguments) {
  // Skips the program's name, then takes the first argument that does not begin with "-" for the
  // subcommand. The test for empty keeps the start from going past the end. If there is no such
  // argument, the parse decides what is wrong.
  const auto word = std::find_if(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                                 [](const std::string& argument) { return argument.rfind('-', 0) != 0; });
  if (word == arguments.end()) return;
  std::string known;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == *word) return;
    known += (known.empty() ? "" : ", ") + command->get_name();
  }
  throw CLI::ValidationError("'" + ShortenedText(*word, kEchoedTextLimit) + "' is not a subcommand; they are " + known);
}

PreparationOptions AddPreparationOptions(CLI::App& command, prepare::Options& options, const std::string& rateHelp,
                                         const std::string& rateDefault) {
  PreparationOptions added;
  // The rate is kept apart from the others because the commands treat it differently: pack makes
  // the others depend on it, and play accepts it for a bank but refuses the others. An option
  // added to others comes under both rules.
  added.rate = AddNumber(command, "--rate", options.rate, kPreparedRateRange, rateHelp, "HZ", rateDefault);
  added.others = {
      AddNumberFlag(command, "--trim", options.trimDbfs, kDefaultTrimDbfs, kTrimRange,
                    "Cut leading and trailing sound below this level in dBFS, keeping " + NumberText(kTrimMarginMs) +
                        " ms around what is left; its value only as --trim=DBFS",
                    "DBFS"),
      AddNumber(command, "--loudness", options.loudnessLufs, kLoudnessRange,
                "Bring each recording to this integrated loudness (EBU R128), so prompts sound equally loud; off "
                "unless given",
                "LUFS"),
      AddNumber(command, "--peak", options.peakDbfs, kPeakRange,
                "Limit so that no sample passes this level in dBFS; with --loudness " + NumberText(kDefaultPeakDbfs) +
                    " unless given, without it no limit unless given",
                "DBFS"),
      AddNumber(command, "--fade", options.fadeMs, kFadeRange,
                "Fade in and out over this many milliseconds, so each prompt starts and ends at the zero level 128; "
                "0 for none",
                "MS", NumberText(kDefaultFadeMs)),
      command.add_flag("--dither", options.dither,
                       "Add triangular dither before rounding to 8 bits; digital silence stays exactly 128"),
      command
          .add_option_function<std::string>(
              "--channel", [&options](const std::string& text) { options.channel = prepare::ChannelFromText(text); },
              "Take this channel alone instead of mixing all to mono: left, right or its number from 1 (a "
              "recording without it is an error)")
          ->check(CLI::Validator(
              [](std::string& text) {
                // Run here only for its exception, which becomes the validator's problem text and
                // so wrong usage; let through, it would end in status 1 as a failure. The option's
                // function converts the text again for the value.
                try {
                  prepare::ChannelFromText(text);
                  return std::string();
                } catch (const Exception& e) {
                  return e.Message();
                }
              },
              "", ""))
          ->type_name("left|right|N"),
  };
  return added;
}

void AddVoiceOptions(CLI::App& command, std::map<std::uint8_t, prompts::Voice>& voices) {
  command
      .add_option_function<std::vector<std::string>>(
          "--voice",
          [&voices](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
              const auto [language, voice] = VoiceChoice(text);
              // emplace leaves an existing voice alone and returns false, so two --voice options
              // for one language are an error and the second does not silently win or lose.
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
        // Ends the parse at once, so the subcommand's own callback does not run; main turns it
        // into exit status 0.
        throw CLI::Success();
      },
      "Print the speech engine's voices for each language and do nothing else");
}

}  // namespace tamberlo::cli
