/*
 * Words the results of preparation twice over, as text for people and as JSON for programs: a
 * recording's outcome, a bank's budget and a placeholder's voice. The functions build and return
 * values and print nothing; the caller chooses where they go. Levels that are not finite need care
 * in both forms, and Decibels and DecibelsJson handle them for the rest.
 */
#include "preparation_report.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "output.h"
#include "tamberlo/message_text.h"

namespace tamberlo::cli {
namespace {

std::string Decibels(double value, const char* unit) {
  // Without this the stream would word such a value in its own way. A finite -3.14 with "dBFS"
  // gives "-3.1 dBFS".
  if (!std::isfinite(value)) return std::string("-inf ") + unit;
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << value << " " << unit;
  return out.str();
}

// JSON has no infinity, so such a level is null; the key stays, and readers must expect null
// there.
nlohmann::json DecibelsJson(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(); }

std::string FormatText(const prepare::SourceFormat& format) {
  // A file of 44100 Hz, 2 channels and 1.5 seconds ends in "44100 Hz 2 ch 1.50 s".
  std::ostringstream out;
  out << format.container << " " << format.encoding << " " << format.rate << " Hz " << format.channels << " ch "
      << std::fixed << std::setprecision(2) << format.seconds << " s";
  return out.str();
}

// "1200 bytes left", or by how much they do not fit.
std::string BytesLeftText(const prepare::Budget& budget) {
  const std::int64_t left = budget.BytesLeft();
  // Negated while still signed: -300 becomes "300 bytes too many", where a direct cast to unsigned
  // would give a huge number. Exactly 0 counts as left.
  return left >= 0 ? GroupedNumber(static_cast<std::uint64_t>(left)) + " bytes left"
                   : GroupedNumber(static_cast<std::uint64_t>(-left)) + " bytes too many";
}

}  // namespace

nlohmann::json OutcomeJson(const prepare::Outcome& outcome, std::uint64_t outputBytes) {
  nlohmann::json out;
  out["input"] = EscapedName(outcome.input);
  // A failed recording has only "input" and "error"; its prepared part is not read, so readers
  // should look for "error" before the other keys.
  if (!outcome.error.empty()) {
    out["error"] = outcome.error;
    return out;
  }
  const auto& p = outcome.prepared;
  out["format"] = {{"container", p.source.container},
                   {"encoding", p.source.encoding},
                   {"rate", p.source.rate},
                   {"channels", p.source.channels},
                   {"seconds", p.source.seconds}};
  out["peakBeforeDbfs"] = DecibelsJson(p.peakBeforeDbfs);
  out["peakAfterDbfs"] = DecibelsJson(p.peakAfterDbfs);
  out["loudnessBeforeLufs"] = DecibelsJson(p.loudnessBeforeLufs);
  out["loudnessAfterLufs"] = DecibelsJson(p.loudnessAfterLufs);
  out["clippedSamples"] = p.clippedSamples;
  out["outputBytes"] = outputBytes;
  return out;
}

std::string OutcomeLine(const prepare::Outcome& outcome, std::uint64_t outputBytes) {
  // For outcomes that succeeded: outcome.error is neither tested nor shown here.
  const auto& p = outcome.prepared;
  return EscapedNameBytes(outcome.input.filename()) + "  " + FormatText(p.source) + "  peak " +
         Decibels(p.peakBeforeDbfs, "dBFS") + " -> " + Decibels(p.peakAfterDbfs, "dBFS") + "  loudness " +
         Decibels(p.loudnessBeforeLufs, "LUFS") + " -> " + Decibels(p.loudnessAfterLufs, "LUFS") + "  " +
         std::to_string(p.clippedSamples) + " clipped  " + std::to_string(outputBytes) + " bytes";
}

std::string BudgetLine(const prepare::Budget& budget) {
  std::ostringstream out;
  // The two decimals apply to the seconds; the byte counts arrive from GroupedNumber already
  // formatted.
  out << std::fixed << std::setprecision(2) << GroupedNumber(budget.sampleBytes) << " of "
      << GroupedNumber(budget.limit) << " sample bytes (" << budget.SecondsUsed() << " of " << budget.SecondsThatFit()
      << " s at " << budget.rate << " Hz), " << BytesLeftText(budget);
  return out.str();
}

nlohmann::json BudgetJson(const prepare::Budget& budget) {
  // bytesLeft is signed and falls below zero when the samples exceed the limit; secondsLeft does
  // so when more seconds are used than fit.
  nlohmann::json out = {{"sampleBytes", budget.sampleBytes},
                        {"budgetBytes", budget.limit},
                        {"bytesLeft", budget.BytesLeft()},
                        {"rate", budget.rate},
                        {"secondsUsed", budget.SecondsUsed()},
                        {"secondsThatFit", budget.SecondsThatFit()},
                        {"secondsLeft", budget.SecondsThatFit() - budget.SecondsUsed()},
                        {"fits", budget.Fits()}};
  // Present only when the bank does not fit, so readers must not expect the key otherwise.
  if (!budget.Fits()) out["highestFittingRate"] = budget.HighestFittingRate();
  return out;
}

std::string VoiceText(const prompts::Voice& voice) {
  // Speed 160 and pitch 50 read as "NAME, 160 wpm, pitch 50".
  return voice.name + ", " + std::to_string(voice.speed) + " wpm, pitch " + std::to_string(voice.pitch);
}

nlohmann::json VoiceJson(const prompts::Voice& voice) {
  return {{"name", voice.name}, {"speed", voice.speed}, {"pitch", voice.pitch}};
}

}  // namespace tamberlo::cli
