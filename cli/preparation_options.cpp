/*
 * Registers the options that shape how recordings are prepared and binds each to its field in the
 * caller's prepare::Options. That object is held by reference, so it must live until the parse is
 * over. The option for the rate is returned apart from the others, so a caller can set rules
 * between the two.
 */
#include "preparation_options.h"

#include "range_options.h"
#include "tamberlo/errors.h"
#include "tamberlo/settings.h"

namespace tamberlo::cli {

PreparationFlags AddPreparationOptions(CLI::App& command, prepare::Options& options, const std::string& rateHelp,
                                       const std::string& rateDefault) {
  PreparationFlags added;
  // Help and default text come from the caller; status, for one, passes kDefaultPreparedRate as
  // the default.
  added.rate = AddNumber(command, "--rate", options.rate, kPreparedRateRange, rateHelp, "HZ", rateDefault);
  // Elements of a braced list are evaluated from left to right, so the options are registered in
  // the order written here.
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
                // Tries the same conversion the callback uses and drops its result, so check and
                // callback cannot disagree about what a channel is. The exception's message
                // becomes the reason for refusal, which makes a bad channel wrong usage.
                try {
                  prepare::ChannelFromText(text);
                  // Empty text tells CLI11 that the value is accepted.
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
