#include "options.h"

#include "output.h"
#include "tamberlo/errors.h"
#include "tamberlo/text.h"

namespace tamberlo::cli {
namespace {

constexpr std::size_t kEchoedTextLimit = 40;  // characters of a rejected argument shown back

// Checks text as a number within range. The conversion is the gain's: an
// optional sign, digits, "." and an exponent, nothing else (no "nan").
CLI::Validator InRange(const Range& range) {
  return CLI::Validator(
      [range](std::string& text) -> std::string {
        double value = 0;
        try {
          value = StrToFloat(text, ".");
        } catch (const EConvertError&) {
          return "'" + ShortenedText(text, kEchoedTextLimit) + "' is not a number";
        }
        return range.Problem(value);
      },
      "", "");
}

// "(default 5; 0 to 1000 ms)"
std::string DefaultAndRange(const std::string& defaultText, const Range& range) {
  return "(" + (defaultText.empty() ? std::string() : "default " + defaultText + "; ") + range.Text() + ")";
}

template <typename Number>
CLI::Option* AddRangedOption(CLI::App& command, const std::string& name, Number& into, const Range& range,
                             const std::string& help, const std::string& typeName, const std::string& defaultText) {
  return command.add_option(name, into, help + " " + DefaultAndRange(defaultText, range))
      ->check(InRange(range))
      ->type_name(typeName);
}

}  // namespace

CLI::Validator NamesSomething() {
  return CLI::Validator(
      [](std::string& text) { return text.empty() ? std::string("an empty name names no file") : std::string(); }, "",
      "");
}

CLI::Option* AddPath(CLI::App& command, const std::string& name, std::filesystem::path& into, const std::string& help,
                     const std::string& typeName) {
  CLI::Option* option = command.add_option_function<std::string>(
      name, [&into](const std::string& text) { into = PathArgument(text); }, help);
  option->type_name(typeName);
  // A file to write needs a name; an empty folder to read is the current one.
  if (name.front() == '-') option->check(NamesSomething());
  return option;
}

CLI::Option* AddPaths(CLI::App& command, const std::string& name, std::vector<std::filesystem::path>& into,
                      const std::string& help, const std::string& typeName) {
  return command
      .add_option_function<std::vector<std::string>>(
          name,
          [&into](const std::vector<std::string>& texts) {
            for (const auto& text : texts) into.push_back(PathArgument(text));
          },
          help)
      ->type_name(typeName);
}

CLI::Option* AddLanguage(CLI::App& command, std::uint8_t& code, const std::string& help) {
  std::vector<std::string> words;
  std::string choices;
  for (const Language& language : kLanguages) {
    words.emplace_back(language.word);
    choices += (choices.empty() ? "" : ", ") + std::string(language.word) + " (code " + std::to_string(language.code) +
               (language.code == kDefaultLanguage ? ", the default" : "") + ")";
  }
  return command
      .add_option_function<std::string>(
          "--language", [&code](const std::string& word) { code = FindLanguage(word)->code; }, help + ": " + choices)
      ->transform(CLI::IsMember(words, CLI::ignore_case))
      ->type_name("LANGUAGE");
}

CLI::Option* AddGain(CLI::App& command, std::optional<float>& gain, const std::string& help) {
  // A gain that does not convert is a failed pack, as in the window.
  return command
      .add_option_function<std::string>(
          "--gain",
          [&gain](const std::string& text) {
            try {
              gain = GainFromText(text, ".");
            } catch (const EConvertError&) {
              throw EConvertError::InvalidFloat(ShortenedText(text, kEchoedTextLimit));
            }
          },
          help)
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

CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::optional<double>& into, const Range& range,
                       const std::string& help, const std::string& typeName) {
  return AddRangedOption(command, name, into, range, help, typeName, "");
}

CLI::Option* AddNumberFlag(CLI::App& command, const std::string& name, std::optional<double>& into, double bare,
                           const Range& range, const std::string& help, const std::string& typeName) {
  const std::string bareText = NumberText(bare);
  // Given alone, a flag's result is "true": the bare value stands in for it.
  CLI::Validator bareOrInRange(
      [range, bareText](std::string& text) -> std::string {
        if (text == "true") text = bareText;
        std::string copy = text;
        return InRange(range)(copy);
      },
      "", "");
  return command
      .add_option(
          name,
          [&into](const CLI::results_t& results) {
            into = StrToFloat(results.back(), ".");
            return true;
          },
          help + " " + DefaultAndRange(bareText + " when given without =" + typeName, range))
      ->expected(0)
      ->transform(bareOrInRange)
      ->type_name("[=" + typeName + "]");
}

PreparationOptions AddPreparationOptions(CLI::App& command, prepare::Options& options, const std::string& rateHelp,
                                         const std::string& rateDefault) {
  PreparationOptions added;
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

}  // namespace tamberlo::cli
