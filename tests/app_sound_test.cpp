// The Qt window's real player on a real sound server: a private PulseAudio
// server, started before the application so that Qt's sound backend finds
// it, whose null sink is recorded. A double-click on a row must be heard
// as the device would play it.

#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <optional>
#include <thread>

#include "TForm2.h"
#include "application.h"
#include "fixtures.h"
#include "player.h"
#include "sound_server.h"

using tamberlo::testing::Bytes;
using tamberlo::testing::SoundServer;
using tamberlo::testing::TempDir;
using tamberlo::testing::Wav;
using tamberlo::testing::WriteFile;

namespace {

class ChosenFolder : public tamberlo::window::Dialogs {
 public:
  explicit ChosenFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  bool BrowseForFolder(const std::string&, std::filesystem::path& path) override {
    path = folder_;
    return true;
  }
  bool ExecuteSaveDialog(tamberlo::window::SaveDialogSettings&) override { return false; }

 private:
  std::filesystem::path folder_;
};

class Shown : public tamberlo::window::ErrorDisplay {
 public:
  void ShowError(const std::string&, const std::string& message) override { all << QString::fromStdString(message); }
  void ShowWarning(const std::string&, const std::string& message) override { all << QString::fromStdString(message); }
  bool AskWarning(const std::string&, const std::string& message) override {
    all << QString::fromStdString(message);
    return false;
  }
  QStringList all;
};

// Samples over the whole byte range, in an order silence never has.
Bytes Recorded() {
  Bytes samples;
  for (int i = 0; i < 4000; ++i) samples.push_back(static_cast<std::uint8_t>((i * 37 + i / 256) % 256));
  return samples;
}

// The window's default gain, 2.0, by the device's rule: the distance from
// 128 doubled (a whole number, so nothing to round), clamped to 0-255.
Bytes Doubled(const Bytes& samples) {
  Bytes doubled;
  for (std::uint8_t sample : samples)
    doubled.push_back(static_cast<std::uint8_t>(std::clamp(128 + 2 * (sample - 128), 0, 255)));
  return doubled;
}

class SoundTest : public QObject {
  Q_OBJECT

 public:
  SoundTest(const TempDir& work, const SoundServer& server, Shown& shown)
      : work_(work), server_(server), shown_(shown) {}

 private:
  const TempDir& work_;
  const SoundServer& server_;
  Shown& shown_;

 private slots:
  void doubleClickIsHeardAsTheDeviceWillPlayIt() { DoubleClickAndHear(Recorded(), std::chrono::milliseconds(0)); }

  // A window too busy to run its event loop for a fifth of a second, as on
  // a loaded machine: the sound server has enough in hand to play on.
  // (Played backwards, so as not to be found in what the test before played.)
  void aBusyWindowLeavesNoGap() {
    Bytes backwards = Recorded();
    std::reverse(backwards.begin(), backwards.end());
    DoubleClickAndHear(backwards, std::chrono::milliseconds(200));
  }

 private:
  // Double-clicks the second of two recordings, the one of recorded, keeps
  // the window's thread busy for busyFor once the sound is under way, and
  // hears it whole.
  void DoubleClickAndHear(const Bytes& recorded, std::chrono::milliseconds busyFor) {
    QVERIFY(server_.Running());
    const std::filesystem::path folder = work_ / "recordings";
    std::filesystem::create_directories(folder);
    WriteFile(folder / "1.wav", Wav({10, 20, 30}));
    WriteFile(folder / "2.wav", Wav(recorded));
    tamberlo::testing::WorkingDirectory cwd(work_.path());
    ChosenFolder dialogs(folder);
    SoundOutputPlayer player;
    TForm2 form(dialogs, shown_, player);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const QRect row = form.ListBox1->visualItemRect(form.ListBox1->item(1));
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(form.ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(player.Playing());
    const Bytes expected = Doubled(recorded);
    if (busyFor.count() > 0) {
      const Bytes beginning(expected.begin(), expected.begin() + 400);
      QTRY_VERIFY_WITH_TIMEOUT(server_.Heard(beginning, std::chrono::milliseconds(0)), 10000);
      std::this_thread::sleep_for(busyFor);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(server_.Heard(expected, std::chrono::milliseconds(0)),
                              qPrintable(QString::number(server_.SoundSamplesHeard()) +
                                         " samples of sound heard; shown: " + shown_.all.join("; ")),
                              10000);
    QCOMPARE(shown_.all, QStringList());
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir work;
  const SoundServer server(work / "sound");
  Shown shown;
  TamberloApplication application(argc, argv, shown);
  SoundTest test(work, server, shown);
  return QTest::qExec(&test, argc, argv);
}

#include "app_sound_test.moc"
