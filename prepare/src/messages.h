#pragma once

// The pieces every preparation message is made of, so that each stage's
// warnings, written beside it, read alike.

#include <cstddef>
#include <string>

namespace tamberlo::prepare {

// "Recording "<label>"", the start of every message about one recording.
std::string RecordingName(const std::string& label);

// A level in dB with one decimal ("-6.0"; "-inf" for silence).
std::string Decibels(double value);

// "1 sample", "2 samples".
std::string Plural(std::size_t n, const std::string& word);

}  // namespace tamberlo::prepare
