/*
 * Checks small text helpers against fixed expectations: reading numbers and gains, full stops,
 * UTF-8 repair, escaping, shortening, case folding, lists, quoting and digit grouping. Most groups
 * share one shape: a struct holds a label, an input and the expected result, one TEST_P body
 * compares them, and INSTANTIATE_TEST_SUITE_P supplies the rows, so a new case is usually just a
 * new row. Failure tests compare the complete message, so rewording an error breaks them. The
 * tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "fixtures.h"
#include "tamberlo/ascii_case.h"
#include "tamberlo/decimal_text.h"
#include "tamberlo/errors.h"
#include "tamberlo/gain.h"
#include "tamberlo/message_text.h"
#include "tamberlo/recording_number.h"
#include "tamberlo/utf8.h"

namespace tamberlo {
namespace {

using testing::MessageOf;

struct NumberCase {
  const char* label;
  const char* name;
  std::int32_t number;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of the struct. Without it a failure would show the raw bytes of the struct,
// pointers included.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.label; }

class RecordingNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(RecordingNumberTest, ReadsTheLeadingDigits) {
  EXPECT_EQ(RecordingNumber(std::string_view(GetParam().name)), GetParam().number);
}

// The last row has 21 digits, 11 of them leading zeros, yet its value still fits 32 bits. A limit
// on the count of digits, instead of on the value, would fail it.
INSTANTIATE_TEST_SUITE_P(Names, RecordingNumberTest,
                         ::testing::Values(NumberCase{"plain", "1.wav", 1}, NumberCase{"leading_zeros", "007.wav", 7},
                                           NumberCase{"zero", "0.wav", 0}, NumberCase{"digits_only", "12", 12},
                                           NumberCase{"digits_then_letters", "5-voice.wav", 5},
                                           NumberCase{"largest", "2147483647.wav", 2147483647},
                                           NumberCase{"largest_after_many_zeros", "000000000002147483647x",
                                                      2147483647}),
                         testing::CaseLabel());

struct NumberFailure {
  const char* label;
  const char* name;
  const char* message;
};

void PrintTo(const NumberFailure& c, std::ostream* os) { *os << c.label; }

class RecordingNumberFailureTest : public ::testing::TestWithParam<NumberFailure> {};

// The first check sees the message alone, so the call is made a second time to pin down the
// exception type.
TEST_P(RecordingNumberFailureTest, NamesTheDigitRun) {
  EXPECT_EQ(MessageOf([] { RecordingNumber(std::string_view(GetParam().name)); }), GetParam().message);
  EXPECT_THROW(RecordingNumber(std::string_view(GetParam().name)), EConvertError);
}

// The message quotes the digit run, not the whole name: "2147483648.wav" is reported without
// ".wav". A name that begins with anything but a digit has an empty run, hence the '' for
// "-1.wav", whose digit comes too late to count. 2147483648 is one more than a signed 32-bit
// integer holds.
INSTANTIATE_TEST_SUITE_P(
    Names, RecordingNumberFailureTest,
    ::testing::Values(NumberFailure{"no_digits", "desktop.ini", "'' is not a valid integer value"},
                      NumberFailure{"empty", "", "'' is not a valid integer value"},
                      NumberFailure{"sign_is_not_a_digit", "-1.wav", "'' is not a valid integer value"},
                      NumberFailure{"one_past_largest", "2147483648.wav", "'2147483648' is not a valid integer value"},
                      NumberFailure{"far_too_large", "99999999999999999999.wav",
                                    "'99999999999999999999' is not a valid integer value"}),
    testing::CaseLabel());

struct FloatCase {
  const char* label;
  const char* text;
  // Text and not a single char, because a decimal separator can take several bytes in UTF-8, as
  // the multibyte_separator row shows.
  const char* separator;
  double value;
};

void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.label; }

class StrToFloatTest : public ::testing::TestWithParam<FloatCase> {};

// Compares exactly, with no tolerance: "1.5E-2" must give the very double the compiler makes of
// 0.015.
TEST_P(StrToFloatTest, Accepts) { EXPECT_EQ(StrToFloat(GetParam().text, GetParam().separator), GetParam().value); }

// The multibyte literal is split before its 5 because a hex escape takes every hex digit that
// follows, so "\xab5" would be read as one escape. A value too small for a double, 1e-400, is
// accepted as 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToFloatTest,
    ::testing::Values(FloatCase{"default_gain", "2.0", ".", 2.0}, FloatCase{"blanks_around", "  2.0 ", ".", 2.0},
                      FloatCase{"plus_sign", "+1.5", ".", 1.5}, FloatCase{"minus_sign", "-0.75", ".", -0.75},
                      FloatCase{"integer", "007", ".", 7.0}, FloatCase{"separator_last", "1.", ".", 1.0},
                      FloatCase{"separator_first", ".5", ".", 0.5}, FloatCase{"exponent", "1e3", ".", 1000.0},
                      FloatCase{"signed_exponent_upper_e", "1.5E-2", ".", 0.015},
                      FloatCase{"exponent_plus", "25e+1", ".", 250.0}, FloatCase{"comma_locale", "1,5", ",", 1.5},
                      FloatCase{"multibyte_separator",
                                "1\xd9\xab"
                                "5",
                                "\xd9\xab", 1.5},
                      FloatCase{"underflow_is_zero", "1e-400", ".", 0.0},
                      FloatCase{"huge_but_a_double", "1e300", ".", 1e300}),
    testing::CaseLabel());

// Reuses FloatCase for texts that must be refused; its value field is not looked at here, so the
// rows put 0.
class StrToFloatFailureTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(StrToFloatFailureTest, RefusesWithTheText) {
  const std::string expected = std::string("'") + GetParam().text + "' is not a valid floating point value";
  EXPECT_EQ(MessageOf([] { StrToFloat(GetParam().text, GetParam().separator); }), expected);
}

// The separator is strict both ways: "2.0" fails where a comma is expected and "1,5" where a point
// is. Hexadecimal, "inf" and "nan" are forms that strtod would take, so a plain call to it would
// fail these rows. Spaces around a number are dropped, but a tab is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToFloatFailureTest,
    ::testing::Values(
        FloatCase{"empty", "", ".", 0}, FloatCase{"blanks_only", "   ", ".", 0}, FloatCase{"letters", "abc", ".", 0},
        FloatCase{"sign_only", "-", ".", 0}, FloatCase{"separator_only", ".", ".", 0},
        FloatCase{"two_separators", "1.2.3", ".", 0}, FloatCase{"point_in_comma_locale", "2.0", ",", 0},
        FloatCase{"comma_in_point_locale", "1,5", ".", 0}, FloatCase{"exponent_without_digits", "1e", ".", 0},
        FloatCase{"exponent_sign_without_digits", "1e+", ".", 0}, FloatCase{"exponent_only", "e5", ".", 0},
        FloatCase{"blank_inside", "1 5", ".", 0}, FloatCase{"hexadecimal", "0x10", ".", 0},
        FloatCase{"infinity", "inf", ".", 0}, FloatCase{"not_a_number", "nan", ".", 0},
        FloatCase{"trailing_letter", "2.0x", ".", 0}, FloatCase{"tab_is_not_a_blank", "\t2.0", ".", 0}),
    testing::CaseLabel());

// 3.4028235e38 lies slightly above the largest float, about 3.40282347e38, and only rounds to it.
// A range check made on the double before rounding to float would wrongly refuse it.
TEST(GainFromText, IsTheNearestFloat) {
  EXPECT_EQ(GainFromText("1.3", "."), 1.3f);
  EXPECT_EQ(GainFromText("0.7", "."), 0.7f);
  // The largest float, written with the digits printf gives it.
  EXPECT_EQ(GainFromText("3.4028235e38", "."), std::numeric_limits<float>::max());
  EXPECT_EQ(GainFromText("-3.4028235e38", "."), -std::numeric_limits<float>::max());
}

// The texts go out of range at different stages: 3.5e38 and 1e39 fit a double but not a float,
// 1e400 does not fit a double, and the last exponent does not even fit 32 bits. Each must end in
// the same message, never in an infinity.
TEST(GainFromText, RefusesValuesBeyondTheFloatRange) {
  for (const char* text : {"3.5e38", "1e39", "-1e39", "1e400", "1e99999999999"}) {
    EXPECT_EQ(MessageOf([&] { GainFromText(text, "."); }),
              std::string("'") + text + "' is not a valid floating point value")
        << text;
  }
}

struct FullStopCase {
  const char* label;
  const char* message;
  const char* shown;
};

void PrintTo(const FullStopCase& c, std::ostream* os) { *os << c.label; }

class FullStopTest : public ::testing::TestWithParam<FullStopCase> {};

// The last byte decides, by its order against '.' (0x2E): ')' is 0x29 and '-' is 0x2D, so they get
// nothing, while '/' is 0x2F and gets a full stop. The non-ASCII row ends in byte 0xB0, which as a
// signed char would be -80 and wrongly sort before.
TEST_P(FullStopTest, AppendsAfterCharactersSortingAfterTheFullStop) {
  EXPECT_EQ(WithFullStop(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Messages, FullStopTest,
                         ::testing::Values(FullStopCase{"empty_stays_empty", "", ""},
                                           FullStopCase{"letter", "'x' is not a valid floating point value",
                                                        "'x' is not a valid floating point value."},
                                           FullStopCase{"closing_parenthesis", "List index out of bounds (0)",
                                                        "List index out of bounds (0)"},
                                           FullStopCase{"full_stop_already", "Done.", "Done."},
                                           FullStopCase{"hyphen_sorts_before", "a-", "a-"},
                                           FullStopCase{"slash_sorts_after", "a/", "a/."},
                                           FullStopCase{"digit", "error 5", "error 5."},
                                           FullStopCase{"non_ascii_letter", "\xe5\xa3\xb0", "\xe5\xa3\xb0."}),
                         testing::CaseLabel());

struct Utf8Case {
  const char* label;
  std::string bytes;
  std::string text;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.label; }

class Utf8SanitizedTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8SanitizedTest, ReplacesWhatIsNotUtf8) { EXPECT_EQ(Utf8Sanitized(GetParam().bytes), GetParam().text); }

// U+FFFD, the replacement character, as its three UTF-8 bytes. It is a std::string so that the
// rows can join it to literals with +.
const std::string kFffd = "\xef\xbf\xbd";

// The number of replacements matters. E5 A3 is a valid beginning cut short, so both bytes become
// one replacement. C0 can begin nothing, A0 cannot follow ED, and 90 cannot follow F4, so in those
// rows each byte is replaced by itself: two, three and four replacements.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8SanitizedTest,
    ::testing::Values(Utf8Case{"ascii", "1.wav", "1.wav"},
                      Utf8Case{"two_and_three_byte", "5-\xc3\xa9\xe5\xa3\xb0.wav", "5-\xc3\xa9\xe5\xa3\xb0.wav"},
                      Utf8Case{"four_byte", "\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
                      Utf8Case{"lone_ff", "1\xff.wav", "1" + kFffd + ".wav"},
                      Utf8Case{"latin1_e_acute", "caf\xe9", "caf" + kFffd},
                      Utf8Case{"cut_short_sequence_is_one_replacement", "\xe5\xa3", kFffd},
                      Utf8Case{"overlong_slash", "\xc0\xaf", kFffd + kFffd},
                      Utf8Case{"surrogate", "\xed\xa0\x80", kFffd + kFffd + kFffd},
                      Utf8Case{"beyond_unicode", "\xf4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd}),
    testing::CaseLabel());

struct EscapeCase {
  const char* label;
  std::string text;
  std::string shown;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class EscapeControlCharactersTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlCharactersTest, WritesControlsOutAndKeepsTheRest) {
  EXPECT_EQ(EscapeControlCharacters(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapeControlCharactersTest,
    ::testing::Values(EscapeCase{"plain_name_unchanged", "5-voice.wav", "5-voice.wav"},
                      EscapeCase{"line_feed_cannot_start_a_line", "1\nRecord 99,evil.wav", "1\\x0ARecord 99,evil.wav"},
                      EscapeCase{"carriage_return_and_tab", "2\r\t.wav", "2\\x0D\\x09.wav"},
                      EscapeCase{"delete", std::string("3\x7f"), "3\\x7F"},
                      EscapeCase{"c1_next_line", "4\xc2\x85x", "4\\u{0085}x"},
                      EscapeCase{"line_separator", "5\xe2\x80\xa8x", "5\\u{2028}x"},
                      EscapeCase{"other_utf8_kept", "6-\xe5\xa3\xb0\xc2\xa0", "6-\xe5\xa3\xb0\xc2\xa0"},
                      EscapeCase{"invalid_bytes_kept", "7\xff\xc2", "7\xff\xc2"}),
    testing::CaseLabel());

TEST(EscapedName, EscapesControlsInNames) { EXPECT_EQ(EscapedName(std::filesystem::path("1\nx.wav")), "1\\x0Ax.wav"); }

// The limit counts characters, but the note counts the bytes of the full text: three e acutes cut
// at 2 keep four bytes and report 6. Text of exactly the limit is left whole, and the note comes
// on top of the limit, so a shortened result can be longer than it.
TEST(ShortenedText, CutsLongTextAtWholeCharacters) {
  EXPECT_EQ(ShortenedText("2.0", 40), "2.0");
  EXPECT_EQ(ShortenedText(std::string(40, 'x'), 40), std::string(40, 'x'));
  EXPECT_EQ(ShortenedText(std::string(100000, 'x'), 3), "xxx... (100000 bytes)");
  // Three two-character sequences: the cut falls after the second.
  EXPECT_EQ(ShortenedText("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9... (6 bytes)");
}

// Words in any capitals fold their ASCII letters alone, whatever the
// locale: every other byte of UTF-8 (or unit of UTF-16) stays itself.
struct CaseCase {
  const char* label;
  std::string a;
  std::string b;
  bool same;
};

void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.label; }

class SameInAnyCaseTest : public ::testing::TestWithParam<CaseCase> {};

TEST_P(SameInAnyCaseTest, FoldsAsciiLettersOnly) {
  const CaseCase& c = GetParam();
  EXPECT_EQ(SameInAnyCase(c.a, c.b), c.same);
  // Lowercasing both words and then comparing must agree with the direct comparison, so callers
  // can use either.
  EXPECT_EQ(AsciiLowercase(c.a) == AsciiLowercase(c.b), c.same);
  // Makes one wide unit from each byte and decodes nothing: the two UTF-8 bytes of an e acute
  // become two units.
  const std::wstring wideA(c.a.begin(), c.a.end());
  const std::wstring wideB(c.b.begin(), c.b.end());
  EXPECT_EQ(SameInAnyCase(wideA, wideB), c.same);
}

// The unequal pairs of one length differ just in bit 0x20, as a capital and its small letter do:
// '@' is 0x40 and '`' 0x60, C9 and E9 likewise. Folding by that bit without first checking for A
// to Z would call them the same.
INSTANTIATE_TEST_SUITE_P(Words, SameInAnyCaseTest,
                         ::testing::Values(CaseCase{"capitals", "ENGLISH", "english", true},
                                           CaseCase{"mixed", "Number", "nUMBER", true},
                                           CaseCase{"different_length", "english", "englis", false},
                                           CaseCase{"at_sign_is_not_a_capital_of_backquote", "@", "`", false},
                                           CaseCase{"bracket_is_not_a_capital", "[", "{", false},
                                           // E acute and e acute, in UTF-8 (C3 89, C3 A9) and as Latin-1 bytes (C9, E9)
                                           CaseCase{"utf8_letters_stay", "\xc3\x89", "\xc3\xa9", false},
                                           CaseCase{"latin1_bytes_stay", "\xc9", "\xe9", false},
                                           CaseCase{"utf8_same", "\xe4\xb8\xad.WAV", "\xe4\xb8\xad.wav", true}),
                         testing::CaseLabel());

// The dot belongs to the extension, so a bare "tb" has none. Full Unicode case folding turns a
// sharp s into "ss"; the last check makes sure that this does not happen here.
TEST(HasExtension, ComparesTheNameAsHeldInAnyCapitals) {
  EXPECT_TRUE(HasExtension("bank.TB", ".tb"));
  EXPECT_TRUE(HasExtension("list.Csv", ".csv"));
  EXPECT_FALSE(HasExtension("bank.tbx", ".tb"));
  EXPECT_FALSE(HasExtension("tb", ".tb"));
  EXPECT_FALSE(HasExtension(testing::Utf8Name("bank.\xc3\x9f"), ".ss"));
}

// The second argument is the most names to show, the third the true total when the list holds only
// some of them: 10 less the 4 shown gives "6 more". When a rest is counted, "and" goes before the
// count and not before the last name.
TEST(NameList, ListsUpToTheMostAndCountsTheRest) {
  const std::vector<std::string> four = {"a", "b", "c", "d"};
  EXPECT_EQ(NameList(std::span(four).first(0)), "");
  EXPECT_EQ(NameList(std::span(four).first(1)), "a");
  EXPECT_EQ(NameList(std::span(four).first(2)), "a and b");
  EXPECT_EQ(NameList(four), "a, b, c and d");
  EXPECT_EQ(NameList(four, 2), "a, b and 2 more");
  EXPECT_EQ(NameList(four, 4), "a, b, c and d");
  // Only the first four of ten were kept.
  EXPECT_EQ(NameList(four, 20, 10), "a, b, c, d and 6 more");
}

// The escape character is written out too, so a terminal shows "[2J" instead of clearing its
// screen. Backslashes are left alone, which is why escaping a second time changes nothing.
TEST(Quoted, EscapesControlCharacters) {
  EXPECT_EQ(Quoted("1.wav"), "\"1.wav\"");
  EXPECT_EQ(Quoted("a\nb\x1b[2J"), "\"a\\x0Ab\\x1B[2J\"");
  // Text already escaped stays as it is.
  EXPECT_EQ(Quoted(EscapedName("a\nb")), "\"a\\x0Ab\"");
}

// Four digits stay together, so 9999 has no comma and 10000 is the first number with one. The last
// value is the largest 64-bit unsigned integer, which a signed or narrower parameter could not
// hold.
TEST(GroupedNumber, GroupsFromFiveDigitsOn) {
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(2064), "2064");
  EXPECT_EQ(GroupedNumber(9999), "9999");
  EXPECT_EQ(GroupedNumber(10000), "10,000");
  EXPECT_EQ(GroupedNumber(4192240), "4,192,240");
  EXPECT_EQ(GroupedNumber(24000000), "24,000,000");
  EXPECT_EQ(GroupedNumber(18446744073709551615u), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace tamberlo
