// The settings every front end shares: ranges that refuse what is not a
// number, and the language table.

#include <gtest/gtest.h>

#include <limits>

#include "fixtures.h"
#include "tamberlo/errors.h"
#include "tamberlo/settings.h"

namespace tamberlo {
namespace {

using testing::CaseLabel;
using testing::MessageOf;

struct RangeCase {
  const char* label;
  double value;
  bool within;
};
// googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of RangeCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.label; }

constexpr Range kFifty{"the test level", "dB", -50, 0};

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, HoldsItsBoundsAndNothingElse) {
  // Contains, Problem and Check have to agree on each value: within the range means true, an empty
  // problem text and no exception.
  EXPECT_EQ(kFifty.Contains(GetParam().value), GetParam().within);
  EXPECT_EQ(kFifty.Problem(GetParam().value).empty(), GetParam().within);
  if (GetParam().within) {
    EXPECT_NO_THROW(kFifty.Check(GetParam().value));
  } else {
    EXPECT_THROW(kFifty.Check(GetParam().value), ERangeError);
  }
}

// Both bounds belong to the range, so -50 and 0 pass while -50.000001 and 1e-9 fail. NaN compares
// false with either bound, so a check written as "below low or above high" would let it in.
INSTANTIATE_TEST_SUITE_P(
    Values, RangeTest,
    ::testing::Values(RangeCase{"lowest", -50, true}, RangeCase{"highest", 0, true}, RangeCase{"inside", -6.5, true},
                      RangeCase{"just_below", -50.000001, false}, RangeCase{"just_above", 1e-9, false},
                      RangeCase{"nan", std::numeric_limits<double>::quiet_NaN(), false},
                      RangeCase{"plus_infinity", std::numeric_limits<double>::infinity(), false},
                      RangeCase{"minus_infinity", -std::numeric_limits<double>::infinity(), false}),
    CaseLabel());

TEST(Range, MessagesNameTheSettingTheValueAndTheRange) {
  EXPECT_EQ(MessageOf([] { kFifty.Check(3); }), "The test level 3 dB is outside -50 to 0 dB");
  EXPECT_EQ(MessageOf([] { kFifty.Check(std::numeric_limits<double>::quiet_NaN()); }),
            "The test level must be a number from -50 to 0 dB, not nan");
  EXPECT_EQ(kPreparedRateRange.Text(), "1000 to 192000 Hz");
}

TEST(Languages, CodesAreTheirPlaceInTheWindowsList) {
  // The code doubles as the index into the table, so reordering the entries or inserting one in
  // the middle fails here.
  for (std::size_t i = 0; i < std::size(kLanguages); ++i) EXPECT_EQ(kLanguages[i].code, i);
  EXPECT_EQ(FindLanguage("English")->code, 1);
  EXPECT_EQ(FindLanguage("chinese")->code, 0);
  EXPECT_EQ(FindLanguage("french"), nullptr);
  // The cast selects the lookup by code. For the unknown code 7 FindLanguage returns null, whereas
  // LanguageOf throws.
  EXPECT_EQ(FindLanguage(std::uint8_t{7}), nullptr);
  EXPECT_THROW(LanguageOf(7), ERangeError);
}

TEST(DefaultGain, IsTwoForRecordingsAsTheyAreAndOneForPreparedOnes) {
  EXPECT_EQ(DefaultGain(false), 2.0f);
  EXPECT_EQ(DefaultGain(true), 1.0f);
}

}  // namespace
}  // namespace tamberlo
