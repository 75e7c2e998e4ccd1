// The report's renderings in a locale whose decimal separator is a comma,
// as a program that takes the user's locale runs them (Qt sets it from the
// environment at its start): the same table, CSV and HTML as in the C
// locale, every number with a point. The locale is compiled from Debian's
// definitions into the test's own folder.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "fixtures.h"
#include "tamberlo/report.h"

namespace tamberlo {
namespace {

// One row of every kind of number: seconds, levels, a flag's figure, the
// waveform's points.
report::Report OneRow() {
  report::Report r;
  r.title = "prompts.csv";
  r.languages = {"english"};
  report::Row& row = r.rows.emplace_back();
  row.language = "english";
  row.number = 7;
  row.name = "HELLO";
  row.text = "Hello";
  row.state = "recorded";
  row.measured = true;
  row.device = {8000, 10, 0.00125, -3.25, -17.75};
  row.samples = {128, 140, 200, 90, 128, 255, 0, 128, 129, 127};
  report::SourceFigures source;
  source.signal = {16000, 20, 0.00125, -2.5, -16.5};
  source.format = {"WAV", "16-bit", 16000, 1, 0.00125};
  source.levels = report::SourceLevels{0.015, -48.5, -12.5, -13.5, 0.625, 0.5, -61.5};
  row.source = source;
  row.flags = {{report::Flag::kQuiet, -4.25, 0}, {report::Flag::kDcOffset, 1.5, 0}};
  r.budgets.push_back({"english", {10, 8000}});
  return r;
}

std::string Rendered(const report::Report& r) {
  return report::TableText(r) + report::CsvText(r) + report::HtmlText(r) + report::FlagText(r.rows[0].flags[0]);
}

TEST(ReportInALocale, WithADecimalCommaIsTheSameAsInTheCLocale) {
  const report::Report r = OneRow();
  const std::string plain = Rendered(r);
  ASSERT_NE(plain.find("quiet (-4.2 LU)"), std::string::npos) << plain;

  const testing::TempDir locales;
  const std::string compile = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' 2>'" +
                              (locales / "errors").string() + "'";
  if (std::system(compile.c_str()) != 0 && !std::filesystem::exists(locales / "de_DE.UTF-8"))
    GTEST_SKIP() << "no German locale to compile (Debian's locales): " << testing::ReadText(locales / "errors");
  ::setenv("LOCPATH", locales.path().c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "the German locale does not load";
  char comma[16];
  std::snprintf(comma, sizeof comma, "%.1f", 1.5);
  const std::string german = Rendered(r);
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  ASSERT_STREQ(comma, "1,5") << "the locale has no decimal comma";
  EXPECT_EQ(german, plain);
}

}  // namespace
}  // namespace tamberlo
