// The Qt studio driven through its keys on a virtual screen, with a real
// sound server whose microphone the test speaks into: three prompts
// recorded, one retaken, back to its first take, one discarded, the bank
// built; then the takes, the list's bytes, tamberlo-cli status and
// tamberlo-cli build say the same.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <numbers>

#include "StudioWindow.h"
#include "application.h"
#include "cli_runner.h"
#include "fixtures.h"
#include "sound_server.h"
#include "studio_fakes.h"
#include "studio_parts.h"
#include "studio_voices.h"
#include "tamberlo/archive.h"
#include "tamberlo/takes.h"

using tamberlo::testing::Joined;
using tamberlo::testing::Microphone;
using tamberlo::testing::ReadFile;
using tamberlo::testing::ReadText;
using tamberlo::testing::Silence;
using tamberlo::testing::SoundServer;
using tamberlo::testing::TempDir;
using tamberlo::testing::Voice;

namespace {

constexpr int kPatience = 20000;  // ms: generous, for a loaded machine
constexpr std::size_t kPreRoll = 48000 * tamberlo::sound::kPreRollMilliseconds / 1000;

// A step of the test that failed ends the test.
#define STEP(call)                          \
  do {                                      \
    call;                                   \
    if (QTest::currentTestFailed()) return; \
  } while (false)

class StudioTest : public QObject {
  Q_OBJECT

 public:
  StudioTest(const TempDir& work, SoundServer& server, tamberlo::testing::FakeMessages& messages)
      : work_(work), server_(server), messages_(messages) {}

 private slots:
  void recordsRetakesChoosesDiscardsAndBuildsWithTheKeys();

 private:
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }
  // Says samples and waits until the studio's capture has them all.
  void Say(const std::vector<std::int16_t>& samples) {
    const std::uint64_t before = recorder_.Capture().SamplesArrived();
    microphone_->Say(samples);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_.Capture().SamplesArrived(), before + samples.size(), kPatience);
  }
  // A take of voice: the room first, Space, the voice, Space.
  void Take(const std::vector<std::int16_t>& voice) {
    Say(Silence(kPreRoll + 4800));
    Press(Qt::Key_Space);
    QVERIFY(window_->Steps().Recording());
    Say(voice);
    // The meter shows the voice: a sine of -6 dBFS, its RMS 3 dB below.
    QTRY_VERIFY_WITH_TIMEOUT(window_->Meter()->Reading().recording && window_->Meter()->Reading().peakDbfs > -6.1 &&
                                 window_->Meter()->Reading().rmsDbfs < -8.9,
                             kPatience);
    Press(Qt::Key_Space);
    QVERIFY(!window_->Steps().Recording());
  }
  void Settle() { QTRY_VERIFY_WITH_TIMEOUT(window_->Steps().Settled(), kPatience); }
  QString Cell(int row, int column) const { return window_->Table()->item(row, column)->text(); }

  const TempDir& work_;
  SoundServer& server_;
  tamberlo::testing::FakeMessages& messages_;
  tamberlo::testing::FakeStudioDialogs dialogs_;
  tamberlo::testing::FakeRemembered remembered_;
  StudioPlayer player_;
  tamberlo::studio::CaptureRecorder recorder_;
  std::unique_ptr<StudioWindow> window_;
  std::unique_ptr<Microphone> microphone_;
};

void StudioTest::recordsRetakesChoosesDiscardsAndBuildsWithTheKeys() {
  QVERIFY(server_.Running());
  const std::filesystem::path list = work_ / "prompts.csv";
  tamberlo::testing::WriteText(
      list, "number,name,english_text\r\n1,HELLO,Hello\r\n2,GOODBYE,Goodbye\r\n3,THANKS,Thank you\r\n");
  window_ = std::make_unique<StudioWindow>(dialogs_, messages_, player_, recorder_, remembered_);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  // A virtual screen has no window manager to make it active.
  QApplication::setActiveWindow(window_.get());
  window_->Steps().Start(list, std::string("english"));
  QTRY_VERIFY_WITH_TIMEOUT(recorder_.Listening(), kPatience);
  microphone_ = std::make_unique<Microphone>(server_);
  STEP(Settle());
  QCOMPARE(window_->Table()->currentRow(), 0);
  QCOMPARE(window_->PromptText()->text(), QStringLiteral("Hello"));
  QCOMPARE(Cell(0, 3), QStringLiteral("placeholder"));
  // What the device plays of it: its speech's waveform, flagged a placeholder.
  const std::vector<tamberlo::studio::WavePoint> spoken = window_->Waveform()->Points();
  QVERIFY(spoken.size() > 100);
  QVERIFY2(window_->Flags()->text().split(QLatin1Char('\n')).contains(QStringLiteral("placeholder")),
           qPrintable(window_->Flags()->text()));
  // The Help menu lists the keys.
  const auto* help = window_->findChild<QMenu*>(QStringLiteral("help"));
  QVERIFY(help != nullptr && help->actions().size() == 9);

  // Keys work wherever the focus is: here in the table, then the language list.
  window_->Table()->setFocus();
  STEP(Take(Voice(440)));  // HELLO-1
  STEP(Settle());
  QCOMPARE(Cell(0, 3), QStringLiteral("recorded"));
  QCOMPARE(window_->Table()->currentRow(), 0);
  // Now the take's: no longer a placeholder.
  QVERIFY(window_->Waveform()->Points().size() > 100 && window_->Waveform()->Points() != spoken);
  QVERIFY2(!window_->Flags()->text().contains(QStringLiteral("placeholder")), qPrintable(window_->Flags()->text()));
  Press(Qt::Key_N);
  QCOMPARE(window_->Table()->currentRow(), 1);
  window_->Languages()->setFocus();
  STEP(Take(Voice(550)));  // GOODBYE-1
  Press(Qt::Key_N);
  STEP(Take(Voice(660)));  // THANKS-1
  Press(Qt::Key_Up);
  Press(Qt::Key_Up);
  QCOMPARE(window_->Table()->currentRow(), 0);
  STEP(Take(Voice(880)));  // HELLO-2, a retake, its recording now
  STEP(Settle());
  QCOMPARE(Cell(0, 6), QStringLiteral("take 2 of 2"));
  Press(Qt::Key_Left);  // back to the first take
  QCOMPARE(Cell(0, 6), QStringLiteral("take 1 of 2"));
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  STEP(Take(Voice(990)));  // THANKS-2, discarded at once: THANKS-1 is its recording again
  Press(Qt::Key_Delete);
  // A key typed into a text field is the field's.
  auto* gain = qobject_cast<QLineEdit*>(window_->Option("gain"));
  gain->setFocus();
  QTest::keyClicks(gain, "1.5 ");
  Press(Qt::Key_Return);
  QCOMPARE(gain->text(), QStringLiteral("1.5 "));
  QVERIFY(!window_->Steps().Recording());
  window_->Table()->setFocus();
  STEP(Settle());
  Press(Qt::Key_B, Qt::ControlModifier);
  // Built off the window's thread: the window says so meanwhile, and when done.
  QVERIFY2(window_->Status().startsWith(QStringLiteral("Building prompts.english.tb")), qPrintable(window_->Status()));
  STEP(Settle());
  QVERIFY2(window_->Status().startsWith(QStringLiteral("Built prompts.english.tb")), qPrintable(window_->Status()));
  QVERIFY2(messages_.errors.empty(), messages_.errors.empty() ? "" : messages_.errors.front().c_str());

  // The takes hold what was said, the pre-roll before it.
  const auto take = [&](const char* name) { return tamberlo::takes::ReadTake(work_ / "takes/english" / name).samples; };
  QVERIFY(take("HELLO-1.wav") == Joined(Silence(kPreRoll), Voice(440)));
  QVERIFY(take("HELLO-2.wav") == Joined(Silence(kPreRoll), Voice(880)));
  QVERIFY(take("GOODBYE-1.wav") == Joined(Silence(kPreRoll), Voice(550)));
  QVERIFY(take("THANKS-1.wav") == Joined(Silence(kPreRoll), Voice(660)));
  QVERIFY(tamberlo::takes::ReadTake(work_ / "takes/english/discarded/THANKS-2.wav").samples ==
          Joined(Silence(kPreRoll), Voice(990)));
  // Only the cells changed: the column added, the line ends as they were.
  QCOMPARE(ReadText(list), std::string("number,name,english_text,english\r\n"
                                       "1,HELLO,Hello,takes/english/HELLO-1.wav\r\n"
                                       "2,GOODBYE,Goodbye,takes/english/GOODBYE-1.wav\r\n"
                                       "3,THANKS,Thank you,takes/english/THANKS-1.wav\r\n"));

  const tamberlo::Outcome status = tamberlo::RunCli({"status", list.string(), "--language", "english"}, work_.path());
  QCOMPARE(status.exitCode, 0);
  for (const char* name : {"HELLO", "GOODBYE", "THANKS"}) {
    QVERIFY2(QString::fromStdString(status.out).contains(QRegularExpression(QString(name) + " +recorded")),
             status.out.c_str());
  }
  std::filesystem::create_directory(work_ / "cli");
  const tamberlo::Outcome built =
      tamberlo::RunCli({"build", list.string(), "-o", (work_ / "cli/bank.tb").string(), "--header",
                        (work_ / "cli/prompts.h").string(), "--language", "english", "--gain", "1.5", "-q"},
                       work_.path());
  QCOMPARE(built.exitCode, 0);
  QVERIFY(ReadFile(work_ / "prompts.english.tb") == ReadFile(work_ / "cli/bank.tb"));
  QVERIFY(ReadFile(work_ / "prompts.h") == ReadFile(work_ / "cli/prompts.h"));

  // Enter plays GOODBYE as the device will: the bank's own samples heard.
  Press(Qt::Key_Up);
  Press(Qt::Key_Return);
  const auto bank = ReadFile(work_ / "cli/bank.tb");
  const tamberlo::ArchiveEntry goodbye = tamberlo::InspectArchive(bank, "bank.tb").entries.at(1);
  tamberlo::testing::Bytes expected(bank.begin() + goodbye.offset, bank.begin() + goodbye.offset + goodbye.length);
  // Its sound, without the silence around it that any silence would match.
  expected.erase(expected.begin(), std::find_if(expected.begin(), expected.end(), [](auto s) { return s != 128; }));
  while (!expected.empty() && expected.back() == 128) expected.pop_back();
  QVERIFY(expected.size() > 2000);
  QTRY_VERIFY2_WITH_TIMEOUT(server_.Heard(expected, std::chrono::milliseconds(0)),
                            qPrintable(QString::number(server_.SoundSamplesHeard()) + " samples of sound heard"),
                            kPatience);
  QVERIFY(messages_.errors.empty() && messages_.warnings.empty());

  // Closed with the focus in a field, which then says it was edited.
  gain->setFocus();
  window_.reset();
}

}  // namespace

int main(int argc, char** argv) {
  TempDir work;
  // What Qt keeps for itself goes into the test's own folder too.
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    const std::filesystem::path folder = work / name;
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    tamberlo::testing::SetEnvironment(name, folder.string());
  }
  SoundServer server(work / "sound");
  tamberlo::testing::FakeMessages messages;
  class Boxes : public tamberlo::window::ErrorDisplay {
   public:
    explicit Boxes(tamberlo::testing::FakeMessages& messages) : messages_(messages) {}
    void ShowError(const std::string& title, const std::string& message) override {
      messages_.ShowError(title, message);
    }
    void ShowWarning(const std::string& title, const std::string& message) override {
      messages_.ShowWarning(title, message);
    }
    bool AskWarning(const std::string&, const std::string&) override { return false; }

   private:
    tamberlo::testing::FakeMessages& messages_;
  } boxes(messages);
  TamberloApplication application(argc, argv, boxes);
  StudioTest test(work, server, messages);
  return QTest::qExec(&test, argc, argv);
}

#include "studio_window_test.moc"
