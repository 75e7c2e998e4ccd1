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

#include <chrono>
#include <cmath>
#include <memory>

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

// Answers the next dialog box this thread shows with a button, once the box
// is about to become active (its buttons are made by then), and notes
// whether it had both Yes and No.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(int button) {
    button_ = button;
    hadBoth_ = false;
    answered_ = false;
    hook_ = ::SetWindowsHookExW(WH_CBT, &BoxAnswerer::OnWindowEvent, nullptr, ::GetCurrentThreadId());
  }
  ~BoxAnswerer() { ::UnhookWindowsHookEx(hook_); }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;
  bool Hooked() const { return hook_ != nullptr; }
  bool Answered() const { return answered_; }
  bool HadBoth() const { return hadBoth_; }

 private:
  static LRESULT CALLBACK OnWindowEvent(int code, WPARAM wParam, LPARAM lParam) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    if (code == HCBT_ACTIVATE && !answered_ && ::GetClassNameW(window, name, 16) > 0 &&
        std::wstring(name) == L"#32770") {
      hadBoth_ = ::GetDlgItem(window, IDYES) != nullptr && ::GetDlgItem(window, IDNO) != nullptr;
      answered_ = true;
      ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
    }
    return ::CallNextHookEx(hook_, code, wParam, lParam);
  }
  static inline HHOOK hook_ = nullptr;
  static inline int button_ = 0;
  static inline bool hadBoth_ = false;
  static inline bool answered_ = false;
};

// The real box, answered as a user would: Yes and No are its buttons, and
// each answer comes back.
TEST(Win32QuestionTest, RealBoxHasYesAndNo) {
  MessageBoxErrorDisplay display;
  for (const int button : {IDYES, IDNO}) {
    const BoxAnswerer user(button);
    ASSERT_TRUE(user.Hooked());
    const bool yes = display.AskWarning("TamberloTool", "Convert?");
    EXPECT_TRUE(user.Answered());
    EXPECT_EQ(yes, button == IDYES);
    EXPECT_TRUE(user.HadBoth());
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
// around, see tests/CMakeLists.txt), as a user plays it: a double-click of
// the mouse on a row, heard as the device will play it at the window's
// default gain 2.0.
class Win32PlayerOnASoundServer : public ::testing::Test {
 protected:
  Win32PlayerOnASoundServer() : cwd_(work_.path()) {}

  // Samples unlike silence and unlike any shift of themselves, at 8000 Hz.
  static Bytes Tone(int count, int step) {
    Bytes samples;
    for (int i = 0; i < count; ++i) samples.push_back(static_cast<std::uint8_t>((i * step + i / 256) % 256));
    return samples;
  }
  // The distance from 128 doubled (a whole number: nothing to round),
  // clamped to 0-255.
  static Bytes Doubled(const Bytes& samples) {
    Bytes doubled;
    for (std::uint8_t sample : samples)
      doubled.push_back(static_cast<std::uint8_t>(std::clamp(128 + 2 * (sample - 128), 0, 255)));
    return doubled;
  }
  void ListRecordings(const std::vector<Bytes>& recordings) {
    for (std::size_t i = 0; i < recordings.size(); ++i)
      WriteFile(recordings_ / (std::to_string(i + 1) + ".wav"), Wav(recordings[i]));
    dialogs_.nextFolder = recordings_.path();
    ::SendMessageW(form_->Handle(), WM_COMMAND, MAKEWPARAM(kButton1, BN_CLICKED), 0);
  }
  void DoubleClickRow(int row) {
    const HWND list = ::GetDlgItem(form_->Handle(), kListBox1);
    RECT place{};
    ::SendMessageW(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&place));
    const LPARAM at = MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(list, WM_LBUTTONUP, 0, at);
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageW(list, WM_LBUTTONUP, 0, at);
  }
  // Whether the last count samples of sound were heard.
  bool EndHeard(const Bytes& sound, std::size_t count) const {
    const Bytes recording = server_.Recording();
    return std::search(recording.begin(), recording.end(), sound.end() - static_cast<std::ptrdiff_t>(count),
                       sound.end()) != recording.end();
  }
  // The window closed and its player gone, as when the program ends.
  std::chrono::milliseconds CloseWindow() {
    const auto began = std::chrono::steady_clock::now();
    form_.reset();
    player_.reset();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  }

  TempDir work_;
  testing::SoundServer server_{work_ / "sound"};
  TempDir recordings_;
  testing::WorkingDirectory cwd_;
  FakeDialogs dialogs_;
  RecordedErrors errors_;
  std::unique_ptr<SystemSoundPlayer> player_ = std::make_unique<SystemSoundPlayer>();
  std::unique_ptr<TForm2> form_ = std::make_unique<TForm2>(::GetModuleHandleW(nullptr), dialogs_, errors_, *player_);
};

// Whole, to its last sample, by the time the player says it is over.
TEST_F(Win32PlayerOnASoundServer, DoubleClickIsHeardAsTheDeviceWillPlayIt) {
  ASSERT_TRUE(server_.Running());
  const Bytes samples = Tone(4000, 37);
  ListRecordings({Bytes{10, 20, 30}, samples});
  DoubleClickRow(1);
  EXPECT_TRUE(player_->Playing());
  EXPECT_TRUE(errors_.warnings.empty()) << errors_.warnings.front();
  EXPECT_TRUE(errors_.messages.empty());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (player_->Playing() && std::chrono::steady_clock::now() < until) ::Sleep(10);
  EXPECT_FALSE(player_->Playing()) << "0.5 s of sound still playing after 5 s";
  const Bytes doubled = Doubled(samples);
  EXPECT_TRUE(server_.Heard(doubled)) << server_.SoundSamplesHeard() << " samples of sound heard; "
                                      << (EndHeard(doubled, 100) ? "its end too (a gap?)" : "its end missing");
}

// A double-click on another row while one plays: the first stops where it
// was, the second is heard whole.
TEST_F(Win32PlayerOnASoundServer, AnotherRowWhilePlayingStopsTheFirstAndPlaysTheSecond) {
  ASSERT_TRUE(server_.Running());
  const Bytes first = Tone(16000, 37);  // 2 s
  const Bytes second = Tone(2400, 53);
  ListRecordings({first, second});
  DoubleClickRow(0);
  const Bytes firstDoubled = Doubled(first);
  ASSERT_TRUE(server_.Heard(Bytes(firstDoubled.begin(), firstDoubled.begin() + 800)));
  DoubleClickRow(1);
  EXPECT_TRUE(server_.Heard(Doubled(second))) << server_.SoundSamplesHeard() << " samples of sound heard";
  EXPECT_FALSE(EndHeard(firstDoubled, 800)) << "the first row's end is heard";
  EXPECT_TRUE(errors_.warnings.empty()) << errors_.warnings.front();
}

// Closing the window while a long sound plays silences it at once, and
// never hangs.
TEST_F(Win32PlayerOnASoundServer, ClosingTheWindowStopsTheSound) {
  ASSERT_TRUE(server_.Running());
  const Bytes samples = Tone(16000, 37);  // 2 s
  ListRecordings({samples});
  DoubleClickRow(0);
  const Bytes doubled = Doubled(samples);
  ASSERT_TRUE(server_.Heard(Bytes(doubled.begin(), doubled.begin() + 800)));
  EXPECT_LT(CloseWindow().count(), 1000);
  ::Sleep(2500);  // past where the sound would have ended
  EXPECT_FALSE(EndHeard(doubled, 800)) << "the sound's end is heard";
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
