#pragma once

// How a row is measured and flagged: the parts ReportOf puts together.

#include <optional>
#include <span>
#include <vector>

#include "tamberlo/report.h"

namespace tamberlo::report {

// A row not yet measured.
Row NewRow(std::string language, std::int32_t number, std::string name, std::string text, std::string state,
           std::string detail);

// Measures what the device plays (samples at rate) and sets the flags of
// it alone (clipped, silent); keeps the samples when keepSignals.
void MeasureDevice(Row& row, std::vector<std::uint8_t> samples, std::uint32_t rate, bool keepSignals);

// Measures a recording (or a bank's entry) as the row's source, and sets
// the flags of it alone but for a spoken row, whose source is the speech
// engine's. trimDbfs is the level below which the start and the end count
// as silence.
void MeasureSource(Row& row, prepare::SourceSignal source, double trimDbfs, bool keepSignals);

// A placeholder's speech as the row's source, as its preparation measured
// it: no levels, no picture.
SourceFigures SpokenSource(const prepare::Prepared& prepared);

// Adds placeholder for a spoken row and puts the flags in their order:
// once the device and the source are measured.
void FinishRow(Row& row);

// The three together, the source when there is one.
void MeasureRow(Row& row, std::optional<prepare::SourceSignal> source, std::vector<std::uint8_t> samples,
                std::uint32_t rate, double trimDbfs, bool keepSignals);

}  // namespace tamberlo::report
