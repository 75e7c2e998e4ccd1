// The studio's Win32 window over fakes, in the window tests' program:
// the level meter repainted at every tick of the steps' timer while a
// take runs, a take kept when the session ends, and the window following
// a monitor's scale and the system's font. Runs under Wine on a virtual screen.

#include <gtest/gtest.h>

#include "StudioWindow.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include <cmath>
#include <numbers>

#include "fixtures.h"
#include "studio_fakes.h"
#include "tamberlo/takes.h"
#include "win32_driving.h"

namespace tamberlo::studio {
namespace {

using namespace studio_controls;

class Win32StudioWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteText(list_, "number,name,english_text\n1,HELLO,Hello\n2,BYE,Bye\n"); }
  HWND Control(int id) const { return ::GetDlgItem(studio_.Handle(), id); }
  LONG FontHeight(int id) const {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(Control(id), WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight;
  }
  LRESULT Paints() const { return ::SendMessageW(Control(kMeterId), kMeterPaintsMessage, 0, 0); }

  testing::TempDir folder_;
  std::filesystem::path list_ = folder_ / "prompts.csv";
  testing::FakeStudioDialogs dialogs_;
  testing::FakeMessages messages_;
  testing::FakePlayer player_;
  testing::FakeRecorder recorder_;
  testing::FakeRemembered remembered_;
  StudioWindow studio_{::GetModuleHandleW(nullptr), dialogs_, messages_, player_, recorder_, remembered_};
};

// Each tick while recording shows the reading and paints the meter: 25
// ticks a second, so 25 paints.
TEST_F(Win32StudioWindowTest, MeterIsRepaintedAtEveryTickWhileRecording) {
  static_assert(1000 / StudioWindow::kTickMilliseconds >= 20, "the meter moves at least 20 times a second");
  studio_.Show(SW_SHOWNOACTIVATE);
  studio_.Steps().Start(list_, std::nullopt);
  studio_.Steps().SpaceKey();
  ASSERT_TRUE(studio_.Steps().Recording());
  ::UpdateWindow(Control(kMeterId));
  const LRESULT before = Paints();
  for (int tick = 0; tick < 10; ++tick) {
    ::SendMessageW(studio_.Handle(), WM_TIMER, 1, 0);
    ::UpdateWindow(Control(kMeterId));
  }
  EXPECT_EQ(Paints() - before, 10);
  EXPECT_EQ(testing::TextOf(Control(kMeterId)), L"peak silent, RMS silent, clip off");
  // A sine at -6 dBFS, its RMS 3 dB below; then the clip light.
  recorder_.recent.resize(2400);
  for (std::size_t i = 0; i < recorder_.recent.size(); ++i) {
    recorder_.recent[i] = static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * i / 48.0)));
  }
  ::SendMessageW(studio_.Handle(), WM_TIMER, 1, 0);
  EXPECT_EQ(testing::TextOf(Control(kMeterId)), L"peak -6.0 dBFS, RMS -9.0 dBFS, clip off");
  recorder_.clipped = true;
  ::SendMessageW(studio_.Handle(), WM_TIMER, 1, 0);
  EXPECT_EQ(testing::TextOf(Control(kMeterId)), L"peak -6.0 dBFS, RMS -9.0 dBFS, clip lit");
  studio_.Steps().EscapeKey();
  EXPECT_EQ(testing::TextOf(Control(kMeterId)), L"not recording");
}

// Logging off closes no window: the take in progress is kept all the same.
TEST_F(Win32StudioWindowTest, TakeInProgressIsKeptWhenTheSessionEnds) {
  studio_.Steps().Start(list_, std::nullopt);
  recorder_.next = std::vector<std::int16_t>(4800, 1000);
  studio_.Steps().SpaceKey();
  ASSERT_TRUE(studio_.Steps().Recording());
  ::SendMessageW(studio_.Handle(), WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(studio_.Steps().Recording());
  EXPECT_EQ(takes::ReadTake(folder_ / "takes/english/HELLO-1.wav").samples, recorder_.next);
}

// Dragged onto a monitor at 120 DPI (125 %): the window takes the
// rectangle Windows suggests, and the system's font, the text to read and
// the table's columns all grow by 120/96.
TEST_F(Win32StudioWindowTest, DpiChangeScalesTheFontsAndTheTable) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 96));
  EXPECT_EQ(FontHeight(kPromptsId), metrics.lfMessageFont.lfHeight);
  EXPECT_EQ(FontHeight(kPromptTextId), -36);
  const int number = ListView_GetColumnWidth(Control(kPromptsId), 0);
  RECT suggested{40, 30, 40 + 1100, 30 + 720};
  ::SendMessageW(studio_.Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  ::GetWindowRect(studio_.Handle(), &now);
  EXPECT_EQ(now.left, 40);
  EXPECT_EQ(now.top, 30);
  EXPECT_EQ(now.right - now.left, 1100);
  EXPECT_EQ(now.bottom - now.top, 720);
  ASSERT_TRUE(::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 120));
  EXPECT_EQ(FontHeight(kPromptsId), metrics.lfMessageFont.lfHeight);
  EXPECT_EQ(FontHeight(kPromptTextId), -45);
  EXPECT_EQ(ListView_GetColumnWidth(Control(kPromptsId), 0), number * 120 / 96);
}

}  // namespace
}  // namespace tamberlo::studio
