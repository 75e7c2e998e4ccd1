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

// Measures what the device plays (samples at rate) and, when there is one,
// the source, and sets the flags one row shows alone (all but quiet, loud
// and rate_outlier). trimDbfs is the level below which the start and the
// end count as silence.
void MeasureRow(Row& row, std::optional<prepare::SourceSignal> source, std::vector<std::uint8_t> samples,
                std::uint32_t rate, double trimDbfs, bool keepSignals);

}  // namespace tamberlo::report
