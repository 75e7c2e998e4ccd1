// The real Win32 window, its controls and messages, over fake dialogs, error
// display and player: what a click, a double-click or Enter hands to the
// handler steps, where the labels end and where a change of scale puts the
// window; and the real player where there is no sound output. Runs under
// Wine on a virtual screen.

#include <gtest/gtest.h>

#include <algorithm>

#include "TForm2.h"
// After windows.h, which it needs.
#include <mmsystem.h>

#include <cmath>
#include <thread>

#include "cli_runner.h"
#include "dialogs.h"
#include "fixtures.h"
#include "player.h"
#include "sound_server.h"
#include "window_fakes.h"

namespace tamberlo::window {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

class Win32WindowTest : public ::testing::Test {
 protected:
  Win32WindowTest() : cwd_(work_.path()) {}

  HWND Control(int id) const { return ::GetDlgItem(form_.Handle(), id); }
  void Command(int id, int code) {
    ::SendMessageW(form_.Handle(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Control(id)));
  }
  void ChooseFolder() {
    dialogs_.nextFolder = recordings_.path();
    Command(kButton1, BN_CLICKED);
  }
  RECT PlaceOf(int id) const {
    RECT at{};
    ::GetWindowRect(Control(id), &at);
    ::MapWindowPoints(nullptr, form_.Handle(), reinterpret_cast<POINT*>(&at), 2);
    return at;
  }

  TempDir recordings_;
  TempDir work_;
  testing::WorkingDirectory cwd_;
  FakeDialogs dialogs_;
  RecordedErrors errors_;
  FakePlayer player_;
  TForm2 form_{::GetModuleHandleW(nullptr), dialogs_, errors_, player_};
};

TEST_F(Win32WindowTest, ListFilledBeforeAQuestionForRecordingsThatAreNotPlain) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  Bytes stereo = Wav({1, 2, 3, 4});
  stereo[22] = 2;
  stereo[34] = 16;
  WriteFile(recordings_ / "2.wav", stereo);
  LRESULT listedAtQuestion = 0;
  errors_.onQuestion = [&] { listedAtQuestion = ::SendMessageW(Control(kListBox1), LB_GETCOUNT, 0, 0); };
  ChooseFolder();
  EXPECT_EQ(::SendMessageW(Control(kListBox1), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(listedAtQuestion, 2);
  ASSERT_EQ(errors_.questions.size(), 1u);
  EXPECT_NE(errors_.questions[0].find("\n2.wav: 16-bit, 2 channels, 8000 Hz\n"), std::string::npos)
      << errors_.questions[0];
  EXPECT_TRUE(errors_.warnings.empty());
  EXPECT_TRUE(errors_.messages.empty());
}

// Answered Yes, the window packs as "tamberlo-cli.exe pack --rate 8000"
// packs the same folder at the same gain and language, and plays what it
// packs.
TEST_F(Win32WindowTest, ConvertedFolderIsPackedAsTheCommandLinePacksIt) {
  WriteFile(recordings_ / "1.wav", Wav({1, 2, 3}));
  std::vector<double> tone(4410);
  for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = 0.3 * std::sin(0.0627 * static_cast<double>(n));
  WriteFile(recordings_ / "2.wav", testing::Wav16(tone, 44100, 2));
  errors_.answer = true;
  ChooseFolder();
  ASSERT_EQ(errors_.questions.size(), 1u);
  ::SendMessageW(Control(kComboBox1), CB_SETCURSEL, 1, 0);
  ::SetWindowTextW(Control(kEdit2), L"1.5");
  dialogs_.nextSave = work_ / "bank.tb";
  Command(kTranslate, BN_CLICKED);
  EXPECT_TRUE(errors_.messages.empty()) << errors_.messages.front();
  const Outcome cli = RunCli({"pack", recordings_.path().string(), "-o", (work_ / "cli.tb").string(), "--rate", "8000",
                              "--gain", "1.5", "--language", "english"},
                             work_.path());
  ASSERT_EQ(cli.exitCode, 0) << cli.err;
  const Bytes expected = testing::ReadFile(work_ / "cli.tb");
  EXPECT_EQ(testing::ReadFile(work_ / "bank.tb"), expected);
  // Entry 2 follows entry 1's 3 samples: 4410 frames at 44100 Hz are 800 at 8000 Hz.
  ::SendMessageW(Control(kListBox1), LB_SETCURSEL, 1, 0);
  Command(kListBox1, LBN_DBLCLK);
  ASSERT_EQ(player_.played.size(), 1u);
  EXPECT_EQ(player_.rates[0], 8000u);
  EXPECT_EQ(player_.played[0], Bytes(expected.begin() + 2064 + 3, expected.begin() + 2064 + 3 + 800));
}

// The real box, answered from another thread as a user would: Yes and No
// are its buttons, and each answer comes back.
TEST(Win32QuestionTest, RealBoxHasYesAndNo) {
  MessageBoxErrorDisplay display;
  for (const int button : {IDYES, IDNO}) {
    const DWORD asking = ::GetCurrentThreadId();
    bool hadBoth = false;
    std::thread user([&] {
      for (int tries = 0; tries < 1000; ++tries) {
        HWND box = nullptr;
        ::EnumThreadWindows(
            asking,
            [](HWND window, LPARAM found) {
              wchar_t name[16] = {};
              ::GetClassNameW(window, name, 16);
              // Shown once its buttons are made: found earlier, on a busy
              // machine, it has none yet.
              if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
              *reinterpret_cast<HWND*>(found) = window;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (box != nullptr) {
          hadBoth = ::GetDlgItem(box, IDYES) != nullptr && ::GetDlgItem(box, IDNO) != nullptr;
          ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
          return;
        }
        ::Sleep(10);
      }
    });
    const bool yes = display.AskWarning("TamberloTool", "Convert?");
    user.join();
    EXPECT_EQ(yes, button == IDYES);
    EXPECT_TRUE(hadBoth);
  }
}

TEST_F(Win32WindowTest, DoubleClickAndEnterPlayTheRowAndStopIt) {
  WriteFile(recordings_ / "1.wav", Wav({1}));
  WriteFile(recordings_ / "2.wav", Wav({200, 100}));
  ChooseFolder();
  ::SendMessageW(Control(kListBox1), LB_SETCURSEL, 1, 0);
  Command(kListBox1, LBN_DBLCLK);
  ASSERT_EQ(player_.played.size(), 1u);
  EXPECT_EQ(player_.played[0], (Bytes{255, 72}));  // gain 2.0
  EXPECT_EQ(player_.rates[0], 8000u);
  // Enter in the list, on the row that plays: it stops.
  ::SetFocus(Control(kListBox1));
  ::SendMessageW(form_.Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(player_.stops, 1);
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(Win32WindowTest, LabelEndsBeforeTheGainField) {
  const RECT label = PlaceOf(kLabel1);
  const RECT gain = PlaceOf(kEdit2);
  EXPECT_LE(label.right, gain.left);
  EXPECT_EQ(label.left, 163);
}

// The real player on this machine's sound devices: with none, it plays
// nothing and says so, and a double-click shows that once.
TEST(Win32PlayerTest, DoubleClickWithoutASoundOutputWarnsOnce) {
  if (::waveOutGetNumDevs() != 0) GTEST_SKIP() << "this machine has a sound output";
  TempDir recordings;
  TempDir work;
  testing::WorkingDirectory cwd(work.path());
  FakeDialogs dialogs;
  RecordedErrors errors;
  SystemSoundPlayer player;
  TForm2 form(::GetModuleHandleW(nullptr), dialogs, errors, player);
  WriteFile(recordings / "1.wav", Wav({1, 2, 3}));
  dialogs.nextFolder = recordings.path();
  ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(kButton1, BN_CLICKED), 0);
  ::SendMessageW(::GetDlgItem(form.Handle(), kListBox1), LB_SETCURSEL, 0, 0);
  for (int i = 0; i < 2; ++i) ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(kListBox1, LBN_DBLCLK), 0);
  EXPECT_EQ(errors.warnings, std::vector<std::string>{"Nothing plays: there is no sound output."});
  EXPECT_TRUE(errors.messages.empty());
  EXPECT_FALSE(player.Playing());
}

// The real player on a real sound server (run inside sound_server.sh
// around, see tests/CMakeLists.txt): a double-click of the mouse on a row
// is heard as the device will play it, at the window's default gain 2.0.
TEST(Win32PlayerOnASoundServer, DoubleClickIsHeardAsTheDeviceWillPlayIt) {
  TempDir work;
  testing::SoundServer server(work / "sound");
  ASSERT_TRUE(server.Running());
  TempDir recordings;
  testing::WorkingDirectory cwd(work.path());
  FakeDialogs dialogs;
  RecordedErrors errors;
  SystemSoundPlayer player;
  TForm2 form(::GetModuleHandleW(nullptr), dialogs, errors, player);
  Bytes samples;
  for (int i = 0; i < 4000; ++i) samples.push_back(static_cast<std::uint8_t>((i * 37 + i / 256) % 256));
  // The distance from 128 doubled (a whole number: nothing to round),
  // clamped to 0-255.
  Bytes doubled;
  for (std::uint8_t sample : samples)
    doubled.push_back(static_cast<std::uint8_t>(std::clamp(128 + 2 * (sample - 128), 0, 255)));
  WriteFile(recordings / "1.wav", Wav({10, 20, 30}));
  WriteFile(recordings / "2.wav", Wav(samples));
  dialogs.nextFolder = recordings.path();
  ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(kButton1, BN_CLICKED), 0);
  const HWND list = ::GetDlgItem(form.Handle(), kListBox1);
  RECT row{};
  ::SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(list, WM_LBUTTONUP, 0, at);
  ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  ::SendMessageW(list, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(errors.warnings.empty()) << errors.warnings.front();
  EXPECT_TRUE(errors.messages.empty());
  EXPECT_TRUE(server.Heard(doubled)) << server.SoundSamplesHeard() << " samples of sound heard";
}

// Dragged onto a monitor at 120 DPI (125 %): the window takes the rectangle
// Windows suggests, away from its designed place, and its controls grow by
// 120/96.
TEST_F(Win32WindowTest, DpiChangeTakesTheSuggestedRectangleAndScalesTheControls) {
  RECT suggested{40, 30, 40 + 520, 30 + 700};
  ::SendMessageW(form_.Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  ::GetWindowRect(form_.Handle(), &now);
  EXPECT_EQ(now.left, 40);
  EXPECT_EQ(now.top, 30);
  EXPECT_EQ(now.right, 560);
  EXPECT_EQ(now.bottom, 730);
  const RECT edit = PlaceOf(kEdit1);  // 24, 24, 304 wide at 96 DPI
  EXPECT_EQ(edit.left, 30);
  EXPECT_EQ(edit.top, 30);
  EXPECT_EQ(edit.right - edit.left, 380);
}

}  // namespace
}  // namespace tamberlo::window
