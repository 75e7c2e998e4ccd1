#include <algorithm>
#include <iterator>
#include <string>

#include "tamberlo/message_text.h"
#include "tamberlo/prepare_batch.h"

namespace tamberlo::prepare {
namespace {

constexpr std::uint32_t kFittingRateStep = 100;  // below the common rates, a rate that fits is offered in these

}  // namespace

std::string Budget::Problem() const {
  const Budget& budget = *this;
  std::string text = "The recordings take " + GroupedNumber(budget.sampleBytes) + " sample bytes at " +
                     std::to_string(budget.rate) + " Hz, more than the " + GroupedNumber(budget.limit) +
                     (budget.limit == kMaxSampleData
                          ? " bytes a bank holds"
                          : " that fit in a bank of at most " + GroupedNumber(budget.limit + kDataStart) + " bytes");
  if (const std::uint32_t rate = budget.HighestFittingRate()) {
    text += "; at " + std::to_string(rate) + " Hz they would fit";
  } else {
    text += "; at no rate down to " + std::to_string(static_cast<std::uint32_t>(kPreparedRateRange.min)) +
            " Hz would they fit";
  }
  return text;
}

std::uint32_t Budget::HighestFittingRate() const {
  // Lengths scale with the rate; each recording's rounds up by a sample.
  const auto fits = [&](double candidate) {
    return static_cast<double>(sampleBytes) * candidate / rate <= static_cast<double>(limit);
  };
  for (std::uint32_t candidate : kCommonRates) {
    if (candidate <= rate && fits(candidate)) return candidate;
  }
  // Below the common rates, in steps of kFittingRateStep down to the lowest.
  const auto lowest = static_cast<std::uint32_t>(kPreparedRateRange.min);
  for (std::uint32_t candidate =
           std::min(rate, kCommonRates[std::size(kCommonRates) - 1]) / kFittingRateStep * kFittingRateStep;
       candidate >= lowest; candidate -= kFittingRateStep) {
    if (candidate <= rate && fits(candidate)) return candidate;
  }
  return 0;
}

}  // namespace tamberlo::prepare
