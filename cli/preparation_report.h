#pragma once

// How prepare, pack --rate and build report a prepared recording and the
// bank's budget, as text and as JSON.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "tamberlo/prepare_batch.h"
#include "tamberlo/speech.h"

namespace tamberlo::cli {

// "1.wav  WAV 16-bit 44100 Hz 2 ch 1.00 s  peak ... -> ...  loudness ... -> ...  0 clipped  8044 bytes"
std::string OutcomeLine(const prepare::Outcome& outcome, std::uint64_t outputBytes);
nlohmann::json OutcomeJson(const prepare::Outcome& outcome, std::uint64_t outputBytes);

// "8000 of 4192240 sample bytes (1.00 of 524.03 s at 8000 Hz), 4184240 bytes left"
std::string BudgetLine(const prepare::Budget& budget);
// The budget as every report's JSON gives it: sampleBytes, budgetBytes,
// bytesLeft, rate, secondsUsed, secondsThatFit, secondsLeft, fits, and
// highestFittingRate when it does not fit.
nlohmann::json BudgetJson(const prepare::Budget& budget);

// "en, 175 wpm, pitch 50"; {"name", "speed", "pitch"}
std::string VoiceText(const prompts::Voice& voice);
nlohmann::json VoiceJson(const prompts::Voice& voice);

}  // namespace tamberlo::cli
