// The real tamberlo-studio.exe driven from outside with the keyboard alone,
// under Wine on a virtual screen and the test sound server, whose
// microphone the test speaks into: three prompts recorded, one retaken,
// back to its first take, one discarded, the bank built, a prompt played
// as the device will and a take as recorded; then the takes, the list's
// bytes, tamberlo-cli status and tamberlo-cli build say the same. The list
// lies in a folder whose name has spaces and Chinese characters.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>

#include "cli_runner.h"
#include "fixtures.h"
#include "sound_server.h"
#include "studio_controls.h"
#include "studio_voices.h"
#include "tamberlo/archive.h"
#include "tamberlo/capture.h"
#include "tamberlo/message_text.h"
#include "tamberlo/takes.h"
#include "win32_driving.h"

namespace tamberlo::testing {
namespace {

using namespace std::chrono_literals;
using namespace studio_controls;

constexpr std::size_t kPreRoll = sound::kCaptureRate * sound::kPreRollMilliseconds / 1000;
constexpr std::size_t kBlock = kMicrophoneBlock;
constexpr const wchar_t* kSettingsKey = L"Software\\Tamberlo\\Studio";

std::filesystem::path StudioProgram() {
  wchar_t self[4096];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, 4096);
  return std::filesystem::path(std::wstring(self, length)).parent_path().parent_path() / "studio" / "win32" /
         "tamberlo-studio.exe";
}

// The studio's microphone in a room: when the test says nothing, the room
// gives silence a block at a time, at a microphone's pace, as a real one
// never stops handing on blocks (the studio takes an input that gives
// nothing for seconds as stopped). Everything said, by the room or the
// test, is counted, and never more than kMostAheadOfCapture of it is ahead of what
// the studio's input has taken, so that nothing is lost on the way.
class Room {
 public:
  Room(const SoundServer& server, std::function<std::uint64_t()> arrived)
      : microphone_(server), arrived_(std::move(arrived)), thread_([this] { Fill(); }) {}
  ~Room() {
    stop_ = true;
    thread_.join();
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // The test alone speaks while it holds the room.
  std::unique_lock<std::mutex> Hold() { return std::unique_lock(mutex_); }
  // Says samples (whole blocks) while held, and waits until the studio's
  // input has everything said so far.
  void Say(const std::vector<std::int16_t>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
      ASSERT_TRUE(WaitFor([&] { return said_ <= arrived_() + kMostAheadOfCapture; }))
          << arrived_() << " of " << said_ << " samples arrived";
      Speak(std::span(samples).subspan(at, std::min(kBlock, samples.size() - at)));
    }
    ASSERT_TRUE(WaitFor([&] { return arrived_() >= said_; })) << arrived_() << " of " << said_ << " samples arrived";
    ASSERT_EQ(arrived_(), said_);
  }

 private:
  void Speak(std::span<const std::int16_t> samples) {
    microphone_.Say(samples);
    said_ += samples.size();
  }
  void Fill() {
    const std::vector<std::int16_t> block = Silence(kBlock);
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      {
        const std::lock_guard lock(mutex_);
        if (said_ <= arrived_() + kMostAheadOfCapture) Speak(block);
      }
      // Behind after the test held the room: on from now, not in a burst.
      next = std::max(next + std::chrono::milliseconds(sound::kCaptureBlockMilliseconds),
                      std::chrono::steady_clock::now() - 20ms);
      std::this_thread::sleep_until(next);
    }
  }

  Microphone microphone_;
  std::function<std::uint64_t()> arrived_;
  std::mutex mutex_;
  std::uint64_t said_ = 0;  // guarded by mutex_
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

class StudioOnASoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    std::filesystem::create_directories(work_);
  }
  void TearDown() override {
    room_.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  }

  HWND Control(int id) const { return ::GetDlgItem(window_, id); }
  HWND Focus() const {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window_, nullptr), &thread);
    return thread.hwndFocus;
  }
  std::wstring Status() const { return TextOf(Control(kStatusId)); }
  std::uint64_t Arrived() const {
    return static_cast<std::uint64_t>(::SendMessageW(window_, kInputSamplesMessage, 0, 0));
  }
  LRESULT MeterPaints() const { return ::SendMessageW(Control(kMeterId), kMeterPaintsMessage, 0, 0); }
  void Press(WORD key, bool shift = false, bool control = false) { PressKey(window_, key, shift, control); }
  bool Settled() const {
    const ForeignListView prompts(Control(kPromptsId), studio_->Id());
    for (int row = 0; row < prompts.Rows(); ++row) {
      if (prompts.Cell(row, 3).empty()) return false;
    }
    return prompts.Rows() > 0;
  }
  std::wstring Cell(int row, int column) const {
    return ForeignListView(Control(kPromptsId), studio_->Id()).Cell(row, column);
  }
  int SelectedRow() const { return ForeignListView(Control(kPromptsId), studio_->Id()).Selected(); }

  // A take of voice for the selected prompt: the room first, Space, the
  // voice, Space; the meter shows the voice while it is said.
  void Take(const std::vector<std::int16_t>& voice, const std::wstring& kept) {
    const auto held = room_->Hold();
    ASSERT_NO_FATAL_FAILURE(room_->Say(Silence(kPreRoll + 4800)));
    Press(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Status().rfind(L"Recording ", 0) == 0; })) << Status();
    const LRESULT paintsBefore = MeterPaints();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(room_->Say(voice));
    // A sine of -6 dBFS, its RMS 3 dB below.
    ASSERT_TRUE(WaitFor([&] { return TextOf(Control(kMeterId)) == L"peak -6.0 dBFS, RMS -9.0 dBFS, clip off"; }))
        << TextOf(Control(kMeterId));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const LRESULT paints = MeterPaints() - paintsBefore;
    std::printf("the meter painted itself %ld times in %.2f s of the take\n", static_cast<long>(paints), seconds);
    EXPECT_GT(paints, 0);
    Press(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Status() == L"Kept " + kept; })) << Status();
  }

  TempDir temp_;
  const std::filesystem::path work_ = temp_ / L"studio 录音 lists";
  SoundServer server_{temp_ / "sound"};
  std::unique_ptr<StartedProgram> studio_;
  HWND window_ = nullptr;
  std::unique_ptr<Room> room_;
};

TEST_F(StudioOnASoundServer, RecordsRetakesPlaysAndBuildsWithTheKeyboardAlone) {
  ASSERT_TRUE(server_.Running());
  const std::filesystem::path list = work_ / "prompts.csv";
  WriteText(list, "number,name,english_text\r\n1,HELLO,Hello\r\n2,GOODBYE,Goodbye\r\n3,THANKS,Thank you\r\n");
  studio_ = std::make_unique<StartedProgram>(
      StudioProgram(), std::vector<std::wstring>{list.wstring(), L"--language", L"english"}, temp_.path());
  ASSERT_TRUE(studio_->Started()) << "cannot start " << StudioProgram().string();
  ASSERT_TRUE(WaitFor([&] { return (window_ = studio_->FindWindowOfClass(kWindowClass)) != nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(window_, kInputListeningMessage, 0, 0) == 1; }))
      << "the studio's input does not record: " << EscapedName(Status());
  room_ = std::make_unique<Room>(server_, [this] { return Arrived(); });
  ASSERT_TRUE(WaitFor([&] { return Settled(); }));
  EXPECT_EQ(TextOf(window_), L"Tamberlo Studio - prompts.csv");
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(TextOf(Control(kPromptTextId)), L"Hello");
  EXPECT_EQ(Cell(0, 3), L"placeholder");
  EXPECT_EQ(Status(), L"");
  // What the device plays of it: its spoken placeholder, measured.
  EXPECT_TRUE(WaitFor([&] {
    const std::wstring flags = TextOf(Control(kFlagsId));
    return !flags.empty() && flags.find(L"Measuring") == std::wstring::npos;
  })) << EscapedName(TextOf(Control(kFlagsId)));

  ASSERT_NO_FATAL_FAILURE(Take(Voice(440), L"takes/english/HELLO-1.wav"));
  ASSERT_TRUE(WaitFor([&] { return Settled() && Cell(0, 3) == L"recorded"; })) << EscapedName(Cell(0, 3));
  EXPECT_EQ(SelectedRow(), 0);
  Press('N');
  ASSERT_TRUE(WaitFor([&] { return SelectedRow() == 1; }));
  EXPECT_EQ(TextOf(Control(kPromptTextId)), L"Goodbye");
  // The keys work wherever the focus is: here in the language list,
  // before the table in the tab order.
  Press(VK_TAB, true);
  ASSERT_TRUE(WaitFor([&] { return Focus() == Control(kLanguageId); }));
  ASSERT_NO_FATAL_FAILURE(Take(Voice(550), L"takes/english/GOODBYE-1.wav"));
  Press('N');
  ASSERT_TRUE(WaitFor([&] { return SelectedRow() == 2; }));
  ASSERT_NO_FATAL_FAILURE(Take(Voice(660), L"takes/english/THANKS-1.wav"));
  Press(VK_UP);
  Press(VK_UP);
  ASSERT_TRUE(WaitFor([&] { return SelectedRow() == 0; }));
  ASSERT_NO_FATAL_FAILURE(Take(Voice(880), L"takes/english/HELLO-2.wav"));  // a retake, its recording now
  ASSERT_TRUE(WaitFor([&] { return Cell(0, 6) == L"take 2 of 2"; }));
  Press(VK_LEFT);  // back to the first take
  ASSERT_TRUE(WaitFor([&] { return Cell(0, 6) == L"take 1 of 2"; }));
  Press(VK_DOWN);
  Press(VK_DOWN);
  ASSERT_TRUE(WaitFor([&] { return SelectedRow() == 2; }));
  ASSERT_NO_FATAL_FAILURE(Take(Voice(990), L"takes/english/THANKS-2.wav"));  // discarded at once
  Press(VK_DELETE);
  ASSERT_TRUE(WaitFor([&] {
    return Status() == L"Discarded takes/english/THANKS-2.wav into takes/english/discarded/";
  })) << EscapedName(Status());
  // A key typed into a text field is the field's: the gain, after the
  // table in the tab order.
  const HWND gain = Control(kFirstOptionFieldId);
  Press(VK_TAB);
  Press(VK_TAB);
  ASSERT_TRUE(WaitFor([&] { return Focus() == gain; }));
  for (const WORD key : {WORD{'1'}, WORD{VK_OEM_PERIOD}, WORD{'5'}, WORD{VK_SPACE}}) Press(key);
  Press(VK_RETURN);
  ASSERT_TRUE(WaitFor([&] { return TextOf(gain) == L"1.5 "; })) << EscapedName(TextOf(gain));
  EXPECT_EQ(Status().rfind(L"Recording", 0), std::wstring::npos);
  Press(VK_TAB, true);
  ASSERT_TRUE(WaitFor([&] { return Focus() == Control(kPromptsId); }));
  ASSERT_TRUE(WaitFor([&] { return Settled(); }));
  Press('B', false, true);
  ASSERT_TRUE(WaitFor([&] { return Status().rfind(L"Built prompts.english.tb: 3 prompts", 0) == 0; }))
      << EscapedName(Status());

  // The takes hold what was said, the pre-roll before it.
  const auto take = [&](const char* name) { return takes::ReadTake(work_ / "takes/english" / name).samples; };
  EXPECT_EQ(take("HELLO-1.wav"), Joined(Silence(kPreRoll), Voice(440)));
  EXPECT_EQ(take("HELLO-2.wav"), Joined(Silence(kPreRoll), Voice(880)));
  EXPECT_EQ(take("GOODBYE-1.wav"), Joined(Silence(kPreRoll), Voice(550)));
  EXPECT_EQ(take("THANKS-1.wav"), Joined(Silence(kPreRoll), Voice(660)));
  EXPECT_EQ(takes::ReadTake(work_ / "takes/english/discarded/THANKS-2.wav").samples,
            Joined(Silence(kPreRoll), Voice(990)));
  // Only the cells changed: the column added, the line ends as they were.
  EXPECT_EQ(ReadText(list),
            "number,name,english_text,english\r\n"
            "1,HELLO,Hello,takes/english/HELLO-1.wav\r\n"
            "2,GOODBYE,Goodbye,takes/english/GOODBYE-1.wav\r\n"
            "3,THANKS,Thank you,takes/english/THANKS-1.wav\r\n");
  const std::string listName = EscapedName(list);
  const Outcome status = RunCli({"status", listName, "--language", "english"}, temp_.path());
  EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
  for (const char* name : {"HELLO", "GOODBYE", "THANKS"}) {
    const std::size_t row = status.out.find(std::string(name) + " ");
    ASSERT_NE(row, std::string::npos) << status.out;
    const std::string line = status.out.substr(row, status.out.find('\n', row) - row);
    EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), "recorded") << line;
  }
  std::filesystem::create_directory(temp_ / "cli");
  const Outcome built = RunCli({"build", listName, "-o", EscapedName(temp_ / "cli/bank.tb"), "--header",
                                EscapedName(temp_ / "cli/prompts.h"), "--language", "english", "--gain", "1.5", "-q"},
                               temp_.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(ReadFile(work_ / "prompts.english.tb"), ReadFile(temp_ / "cli/bank.tb"));
  EXPECT_EQ(ReadFile(work_ / "prompts.h"), ReadFile(temp_ / "cli/prompts.h"));

  // Enter plays GOODBYE as the device will: the bank's own samples heard.
  Press(VK_UP);
  ASSERT_TRUE(WaitFor([&] { return SelectedRow() == 1; }));
  Press(VK_RETURN);
  const Bytes bank = ReadFile(temp_ / "cli/bank.tb");
  const ArchiveEntry goodbye = InspectArchive(bank, "bank.tb").entries.at(1);
  Bytes expected(bank.begin() + goodbye.offset, bank.begin() + goodbye.offset + goodbye.length);
  // Its sound, without the silence around it that any silence would match.
  expected.erase(expected.begin(), std::find_if(expected.begin(), expected.end(), [](auto s) { return s != 128; }));
  while (!expected.empty() && expected.back() == 128) expected.pop_back();
  ASSERT_GT(expected.size(), 2000u);
  EXPECT_TRUE(server_.Heard(expected, kDrivingPatience)) << server_.SoundSamplesHeard() << " samples of sound heard";
  // Shift+Enter plays its take as recorded: 400 ms of sound at -6 dBFS (at
  // the server's 8-bit 8000 Hz, 64 steps from the zero level), where the
  // bank holds it 1.5 times as loud.
  const std::size_t heard = server_.SoundSamplesHeard();
  const std::size_t before = server_.Recording().size();
  Press(VK_RETURN, true);
  EXPECT_TRUE(WaitFor([&] { return server_.SoundSamplesHeard() >= heard + 3000; }))
      << server_.SoundSamplesHeard() - heard << " samples of sound heard";
  const Bytes played = server_.Recording();
  int peak = 0;
  for (std::size_t i = before; i < played.size(); ++i) peak = std::max(peak, std::abs(played[i] - 128));
  EXPECT_NEAR(peak, 64, 4);

  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(studio_->Ended());
}

}  // namespace
}  // namespace tamberlo::testing
