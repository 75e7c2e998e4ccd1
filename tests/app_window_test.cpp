#include <QAudioDevice>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <functional>
#include <optional>

#include "TForm2.h"
#include "application.h"
#include "cli_runner.h"
#include "dialogs.h"
#include "fixtures.h"
#include "form_layout.h"
#include "player.h"
#include "tamberlo/version.h"

using tamberlo::testing::Bytes;
using tamberlo::testing::ReadFile;
using tamberlo::testing::TempDir;
using tamberlo::testing::Wav;
using tamberlo::testing::WriteFile;

namespace {

// An answer left unset stands for a cancelled dialog. A set answer stays until it is changed or
// reset, so it serves later clicks too.
class FakeDialogs : public tamberlo::window::Dialogs {
 public:
  bool BrowseForFolder(const std::string& title, std::filesystem::path& path) override {
    folderTitle = QString::fromStdString(title);
    // Cleared for a cancel as well, so the window has to go by the returned false and not by the
    // path.
    path.clear();
    if (!nextFolder) return false;
    // Going through UTF-16 keeps names outside ASCII independent of the narrow character set.
    path = std::filesystem::path(nextFolder->toStdU16String());
    return true;
  }
  bool ExecuteSaveDialog(tamberlo::window::SaveDialogSettings& settings) override {
    // Counted before the answer is looked at, so a cancelled dialog counts as shown.
    ++saveDialogsShown;
    shownFilter = QString::fromStdString(settings.filterName);
    shownDefaultExt = QString::fromStdString(settings.defaultExt);
    if (!nextSave) return false;
    settings.fileName = std::filesystem::path(nextSave->toStdU16String());
    return true;
  }

  std::optional<QString> nextFolder;
  std::optional<QString> nextSave;
  QString folderTitle;
  QString shownFilter;
  QString shownDefaultExt;
  int saveDialogsShown = 0;
};

// Keeps errors, warnings and questions in separate lists so that a test can tell which way a text
// was shown. warningTitles takes the titles of both warnings and questions.
class RecordedErrors : public tamberlo::window::ErrorDisplay {
 public:
  void ShowError(const std::string& title, const std::string& message) override {
    titles << QString::fromStdString(title);
    messages << QString::fromStdString(message);
  }
  void ShowWarning(const std::string& title, const std::string& message) override {
    warningTitles << QString::fromStdString(title);
    warnings << QString::fromStdString(message);
  }
  // Answers with answer, after onQuestion has looked at the window behind.
  bool AskWarning(const std::string& title, const std::string& message) override {
    warningTitles << QString::fromStdString(title);
    questions << QString::fromStdString(message);
    if (onQuestion) onQuestion();
    return answer;
  }
  QStringList titles;
  QStringList messages;
  QStringList warningTitles;
  QStringList warnings;
  QStringList questions;
  bool answer = false;
  std::function<void()> onQuestion;
};

// A sound here has no end of its own: Playing stays true from the first Play of non-empty or empty
// samples until Stop. Stop clears played but not rates, so rates keeps the whole history of a
// test.
class FakePlayer : public tamberlo::window::Player {
 public:
  std::string Play(std::span<const std::uint8_t> samples, std::uint32_t rate) override {
    // Copied, because a span does not own the samples it points to.
    played.emplace_back(samples.begin(), samples.end());
    rates.push_back(rate);
    return {};
  }
  void Stop() override { played.clear(); }
  bool Playing() const override { return !played.empty(); }
  std::vector<Bytes> played;
  std::vector<std::uint32_t> rates;
};

QString Native(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

QStringList ListedNames(const TForm2& form) {
  QStringList names;
  for (int i = 0; i < form.ListBox1->count(); ++i) names << form.ListBox1->item(i)->text();
  return names;
}

// An object whose events fail with a value that is not a standard exception.
class ThrowsInt : public QObject {
 public:
  bool event(QEvent*) override { throw 42; }
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 public:
  explicit WindowTest(RecordedErrors& errors) : errors_(errors) {}

 private:
  // Owned by main and shared with the application, so errors caught there end up in the same lists
  // as the form's own.
  RecordedErrors& errors_;
  std::unique_ptr<TempDir> recordings_;
  std::unique_ptr<TempDir> work_;
  std::unique_ptr<tamberlo::testing::WorkingDirectory> cwd_;
  std::unique_ptr<FakeDialogs> dialogs_;
  FakePlayer player_;
  // Declared last and therefore destroyed first: the form is built on the dialogs, errors and
  // player above.
  std::unique_ptr<TForm2> form_;

  // The answer must be in place before the click, which runs the whole folder scan before it
  // returns.
  void ChooseFolder(const std::filesystem::path& folder) {
    dialogs_->nextFolder = Native(folder);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
  }
  // Works like ChooseFolder: the click takes language and gain from the window, asks the dialog
  // and packs, all before it returns.
  void Save(const std::filesystem::path& file) {
    dialogs_->nextSave = Native(file);
    QTest::mouseClick(form_->Translate, Qt::LeftButton);
  }
  std::filesystem::path Archive() const { return *work_ / "bank.tb"; }

 private slots:
  // Qt Test calls this before each test function and each data row.
  void init() {
    errors_.messages.clear();
    errors_.titles.clear();
    // Undoes the German locale that gainUsesTheLocaleSeparator leaves behind; with it the default
    // gain text "2.0" would be refused.
    QLocale::setDefault(QLocale::c());
    recordings_ = std::make_unique<TempDir>();
    work_ = std::make_unique<TempDir>();
    // The window writes Record-wav.txt to the working directory, so each test works in a folder of
    // its own.
    cwd_ = std::make_unique<tamberlo::testing::WorkingDirectory>(work_->path());
    dialogs_ = std::make_unique<FakeDialogs>();
    player_ = FakePlayer();
    errors_.warnings.clear();
    errors_.warningTitles.clear();
    errors_.questions.clear();
    errors_.answer = false;
    // A test may leave a lambda here that captures its local variables; called in a later test it
    // would reach variables that are gone.
    errors_.onQuestion = nullptr;
    form_ = std::make_unique<TForm2>(*dialogs_, errors_, player_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    // The form goes before init replaces the dialogs it was built on, and cwd_ before init
    // replaces the folder it was built on.
    form_.reset();
    cwd_.reset();
  }

  void showSetsCaptionAndVersion() {
    QCOMPARE(form_->windowTitle(), QString::fromLatin1(tamberlo::kProductName) + " " + tamberlo::kVersionText);
    QCOMPARE(form_->Label2->text(), QString::fromLatin1(tamberlo::kVersionText));
    QCOMPARE(form_->ComboBox1->count(), 2);
    QCOMPARE(form_->ComboBox1->itemText(1), QStringLiteral("Englisg"));
    QCOMPARE(form_->ComboBox1->currentText(), QStringLiteral("Chinese"));
    // Other tests rely on this default: the samples they expect are doubled in their distance from
    // 128.
    QCOMPARE(form_->Edit2->text(), QStringLiteral("2.0"));
    QVERIFY(form_->Edit1->isReadOnly());
  }

  // The form description and the layout table that the Win32 view lays
  // itself out from say the same.
  void layoutFollowsTheDesignedTable() {
    namespace layout = tamberlo::window;
    const auto rect = [](const layout::DesignedRect& place) {
      return QRect(place.left, place.top, place.width, place.height);
    };
    QCOMPARE(form_->size(), rect(layout::kDesignedClientArea).size());
    // A second form that is not shown, since showing form_ has already replaced its title with the
    // product name and version.
    QCOMPARE(TForm2(*dialogs_, errors_, player_).windowTitle(), QString(layout::kFormName));  // until shown
    for (const layout::DesignedControl* control : layout::kDesignedControls) {
      auto* widget = form_->findChild<QWidget*>(control->name);
      QVERIFY2(widget != nullptr, control->name);
      // Labels grow to fit their text; every other control keeps its place.
      if (qobject_cast<QLabel*>(widget) != nullptr) {
        QCOMPARE(widget->pos(), rect(control->place).topLeft());
      } else {
        QCOMPARE(widget->geometry(), rect(control->place));
      }
      // An empty caption in the table means there is no text to compare, only the place checked
      // above.
      if (*control->caption == 0) continue;
      if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), QString(control->caption));
      // Label2 is left out because it shows the version text, not the table's caption.
      if (auto* label = qobject_cast<QLabel*>(widget); label && label != form_->Label2) {
        QCOMPARE(label->text(), QString(control->caption));
      }
    }
    QCOMPARE(form_->font().family(), QString(layout::kFontFamily));
    QCOMPARE(form_->font().pixelSize(), layout::kFontPixels);
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Resizing moves no control.
    form_->resize(600, 700);
    // The same place as before the resize, written out in numbers.
    QCOMPARE(form_->Edit2->geometry(), QRect(192, 449, 82, 21));
  }

  // Follows one folder through the scan, the listing and the packed archive. The files are written
  // out of order, and 10 must come after 2, which sorting by text would not give.
  void folderToArchive() {
    WriteFile(*recordings_ / "2.wav", Wav({200, 100}));
    WriteFile(*recordings_ / "10.wav", Wav({130}));
    WriteFile(*recordings_ / "1.wav", Wav({0}));
    ChooseFolder(recordings_->path());
    QCOMPARE(dialogs_->folderTitle, QStringLiteral("请选择一个文件夹"));
    QCOMPARE(form_->Edit1->text(), Native(recordings_->path()));
    QCOMPARE(ListedNames(*form_), (QStringList{"1.wav", "2.wav", "10.wav"}));
    // The listing counts rows from 0, so recording 10 is Record 2 here, while the archive below
    // places it by its own number.
    QCOMPARE(tamberlo::testing::ReadText(*work_ / "Record-wav.txt"),
             std::string("Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n"));

    form_->ComboBox1->setCurrentIndex(1);
    Save(Archive());
    QCOMPARE(errors_.messages, QStringList());
    QCOMPARE(dialogs_->shownFilter, QStringLiteral("Archive File(*.tb)"));
    QCOMPARE(dialogs_->shownDefaultExt, QStringLiteral("tb"));

    // The samples start at 2064 = 16 + 8 * 256: 16 bytes of header and room for 256 entries of 8
    // bytes. What is not set below stays 0xFF.
    Bytes expected(2064, 0xFF);
    // The language, taken from the index chosen in ComboBox1.
    expected[0] = 1;
    // Entries 1, 2 and 10: offsets 2064, 2065, 2067 (0x810, 0x811, 0x813).
    const Bytes entry1 = {0x10, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF};
    // The offset comes first, low byte first: 0x11, 0x08 is 0x811 = 2065, one past entry 1's
    // single sample. The length of 2 follows, which puts entry 10 at 2067.
    const Bytes entry2 = {0x11, 0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF};
    const Bytes entry10 = {0x13, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF};
    std::copy(entry1.begin(), entry1.end(), expected.begin() + 16 + 8 * 1);
    std::copy(entry2.begin(), entry2.end(), expected.begin() + 16 + 8 * 2);
    std::copy(entry10.begin(), entry10.end(), expected.begin() + 16 + 8 * 10);
    // Gain 2: 0 -> 0; 200 -> 255, 100 -> 72; 130 -> 132.
    for (std::uint8_t sample : {0, 255, 72, 132}) expected.push_back(sample);
    QVERIFY(ReadFile(Archive()) == expected);
  }

  // Before a scan the image is all zeros, unused entries included; the 0xFF filling seen in
  // folderToArchive comes with the scan.
  void packBeforeAnyFolderWritesTheZeroImage() {
    Save(Archive());
    QCOMPARE(errors_.messages, QStringList());
    QVERIFY(ReadFile(Archive()) == Bytes(2064, 0x00));
  }

  void cancelledFolderPickerChangesNothing() {
    WriteFile(*recordings_ / "1.wav", Wav({1}));
    ChooseFolder(recordings_->path());
    // An unset answer makes the next folder dialog a cancelled one.
    dialogs_->nextFolder.reset();
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Edit1->text(), Native(recordings_->path()));
    QCOMPARE(ListedNames(*form_), QStringList{"1.wav"});
    QCOMPARE(form_->Bank().RecordingCount, 1);
    // Still the filling from the first scan; a bank put back to its starting state would hold 0
    // here.
    QCOMPARE(form_->Bank().BankImage[5], std::uint8_t{0xFF});
    QCOMPARE(errors_.messages, QStringList());
  }

  // Language and gain reach the bank before the save dialog opens, so a cancel does not undo them.
  // Only the archive is not written.
  void cancelledSaveDialogKeepsLanguageAndGain() {
    form_->ComboBox1->setCurrentIndex(1);
    form_->Edit2->setText("0.75");
    dialogs_->nextSave.reset();
    QTest::mouseClick(form_->Translate, Qt::LeftButton);
    QCOMPARE(dialogs_->saveDialogsShown, 1);
    QCOMPARE(form_->Bank().BankImage[0], std::uint8_t{1});
    QCOMPARE(form_->Bank().Gain, 0.75f);
    QVERIFY(!std::filesystem::exists(Archive()));
    QCOMPARE(errors_.messages, QStringList());
  }

  void badGainIsShownBeforeTheSaveDialog() {
    form_->Edit2->setText("");
    Save(Archive());
    QCOMPARE(errors_.messages, QStringList{"'' is not a valid floating point value."});
    QCOMPARE(errors_.titles, QStringList{tamberlo::kProductName});
    // Zero shows that the gain is read before the dialog opens: the user is not asked for a file
    // name that could not be used.
    QCOMPARE(dialogs_->saveDialogsShown, 0);
    // The window keeps working.
    form_->Edit2->setText("2.0");
    Save(Archive());
    // Still the one message from the first attempt, as the list is not cleared within a test.
    QCOMPARE(errors_.messages.size(), 1);
    QVERIFY(std::filesystem::exists(Archive()));
  }

  // A failed scan leaves the window in two minds: the list is empty, but the bank keeps the count
  // of the last good scan. The pack goes by that count and fails at row 0, and a later good scan
  // puts both right.
  void failedScanEmptiesTheListThenPackFailsOnTheIndex() {
    WriteFile(*recordings_ / "1.wav", Wav({1}));
    WriteFile(*recordings_ / "2.wav", Wav({2}));
    ChooseFolder(recordings_->path());
    TempDir broken;
    WriteFile(broken / "1.wav", Wav({1}));
    // This name has no number in front, and the message quotes the empty text found in its place.
    WriteFile(broken / "desktop.ini", {});
    ChooseFolder(broken.path());
    QCOMPARE(errors_.messages, QStringList{"'' is not a valid integer value."});
    QCOMPARE(form_->ListBox1->count(), 0);
    QCOMPARE(form_->Bank().RecordingCount, 2);

    Save(Archive());
    QCOMPARE(errors_.messages.last(), QStringLiteral("List index out of bounds (0)"));
    QVERIFY(!std::filesystem::exists(Archive()));

    ChooseFolder(recordings_->path());
    Save(Archive());
    QCOMPARE(errors_.messages.size(), 2);
    // 2064 bytes before the samples and one sample from each of the two recordings.
    QCOMPARE(ReadFile(Archive()).size(), std::size_t{2066});
  }

  void recordingThatCannotBeOpenedIsNamed() {
    WriteFile(*recordings_ / "1.wav", Wav({1}));
    ChooseFolder(recordings_->path());
    // Removed after the scan, so the failure comes from the pack, which opens the recordings only
    // when saving.
    std::filesystem::remove(*recordings_ / "1.wav");
    Save(Archive());
    QCOMPARE(errors_.messages, QStringList{"Cannot open file \"" + Native(*recordings_ / "1.wav") + "\". " +
                                           QString::fromStdString(tamberlo::testing::NoSuchFileText()) + "."});
    QVERIFY(!std::filesystem::exists(Archive()));
  }

  // No folder is chosen first, so there are no recordings to read and creating the file is the
  // step that fails. The message names the file and then the folder that is missing.
  void archiveThatCannotBeCreatedIsNamed() {
    const auto unreachable = *work_ / "missing" / "bank.tb";
    Save(unreachable);
    QCOMPARE(errors_.messages,
             QStringList{"Cannot create file \"" + Native(unreachable) + "\". Folder \"" + Native(*work_ / "missing") +
                         "\": " + QString::fromStdString(tamberlo::testing::NoSuchFolderText()) + "."});
  }

  void folderThatCannotBeSearchedIsShownAndLeavesTheListEmpty() {
    WriteFile(*recordings_ / "1.wav", Wav({1}));
    ChooseFolder(recordings_->path());
    ChooseFolder(*recordings_ / "gone");
    QCOMPARE(errors_.messages, QStringList{"Cannot open folder \"" + Native(*recordings_ / "gone") + "\". " +
                                           QString::fromStdString(tamberlo::testing::NoSuchFolderText()) + "."});
    QCOMPARE(form_->ListBox1->count(), 0);
    // The count from the first folder stays, as after any failed scan, although the list is empty.
    QCOMPARE(form_->Bank().RecordingCount, 1);
  }

  // Unescaped, the line break would make one file name look like a second record in the listing.
  void controlCharactersInNamesAreShownEscaped() {
    WriteFile(*recordings_ / "1\nRecord 99,evil.wav", Wav({1}));
    ChooseFolder(recordings_->path());
    QCOMPARE(ListedNames(*form_), QStringList{QStringLiteral("1\\x0ARecord 99,evil.wav")});
    Save(Archive());
    // The pack succeeds, so it opens the file by its real name and not by the escaped text in the
    // list.
    QCOMPARE(errors_.messages, QStringList());
  }

  void listingThatCannotBeCreatedIsReportedAfterTheList() {
    // A folder of the listing's name makes creating the file fail, whatever rights the test runs
    // with.
    std::filesystem::create_directory(*work_ / "Record-wav.txt");
    WriteFile(*recordings_ / "1.wav", Wav({1}));
    ChooseFolder(recordings_->path());
    QCOMPARE(ListedNames(*form_), QStringList{"1.wav"});
    // List and count are complete although the listing failed, because it is written after them.
    QCOMPARE(form_->Bank().RecordingCount, 1);
    QCOMPARE(errors_.messages, QStringList{"Cannot create file \"" + Native(*work_ / "Record-wav.txt") + "\". " +
                                           QString::fromStdString(tamberlo::testing::IsAFolderText()) + "."});
  }

  // An empty error column means that the text is accepted. A refused text leaves the gain of the
  // new form's bank at 0.
  void gainUsesTheLocaleSeparator_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<float>("gain");
    QTest::newRow("comma_accepted") << "1,5"
                                    << "" << 1.5f;
    QTest::newRow("point_refused") << "2.0"
                                   << "'2.0' is not a valid floating point value." << 0.0f;
  }

  void gainUsesTheLocaleSeparator() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(float, gain);
    // Set after init has built the form, so the form must look up the locale when the button is
    // clicked.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    form_->Edit2->setText(text);
    // The save dialog is cancelled, as the gain is stored before it opens.
    dialogs_->nextSave.reset();
    QTest::mouseClick(form_->Translate, Qt::LeftButton);
    QCOMPARE(errors_.messages, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(form_->Bank().Gain, gain);
  }

#ifndef _WIN32
  void nameThatIsNotUtf8IsShownReplacedAndPackedAsItIs() {
    // The byte 0xFF does not occur in UTF-8, so the list shows the replacement character U+FFFD in
    // its place.
    WriteFile(*recordings_ / "3-\xff.wav", Wav({9, 8}));
    ChooseFolder(recordings_->path());
    QCOMPARE(ListedNames(*form_), QStringList{QStringLiteral("3-\uFFFD.wav")});
    // A gain of 1 leaves the samples as recorded, so they can be compared directly.
    form_->Edit2->setText("1.0");
    Save(Archive());
    QCOMPARE(errors_.messages, QStringList());
    const Bytes archive = ReadFile(Archive());
    QVERIFY(Bytes(archive.begin() + 2064, archive.end()) == Bytes({9, 8}));
  }
#endif

  void recordingThatIsNotPlainIsNamedInAQuestion() {
    WriteFile(*recordings_ / "1.wav", Wav({1}));
    Bytes stereo = Wav({1, 2, 3, 4});
    // In a WAV header byte 22 is the low byte of the channel count and byte 34 that of the bits
    // per sample.
    stereo[22] = 2;
    stereo[34] = 16;
    WriteFile(*recordings_ / "2.wav", stereo);
    int listedAtQuestion = 0;
    // Runs while the question is open: the two rows it counts show that the list is filled before
    // the user is asked.
    errors_.onQuestion = [&] { listedAtQuestion = form_->ListBox1->count(); };
    ChooseFolder(recordings_->path());
    QCOMPARE(ListedNames(*form_), (QStringList{"1.wav", "2.wav"}));
    QCOMPARE(listedAtQuestion, 2);
    QCOMPARE(errors_.warningTitles, QStringList{tamberlo::kProductName});
    QCOMPARE(errors_.questions.size(), 1);
    QVERIFY2(errors_.questions[0].contains("\n2.wav: 16-bit, 2 channels, 8000 Hz\n"), qPrintable(errors_.questions[0]));
    QCOMPARE(errors_.warnings, QStringList());
    QCOMPARE(errors_.messages, QStringList());
  }

  // Answered Yes, the window packs as "tamberlo-cli pack --rate 8000" packs
  // the same folder at the same gain and language, and plays what it packs.
  void convertedFolderIsPackedAsTheCommandLinePacksIt() {
    WriteFile(*recordings_ / "1.wav", Wav({1, 2, 3}));
    std::vector<double> tone(4410);
    // About 440 Hz: 0.0627 radians a frame times 44100 frames a second, divided by two pi.
    for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = 0.3 * std::sin(0.0627 * static_cast<double>(n));
    WriteFile(*recordings_ / "2.wav", tamberlo::testing::Wav16(tone, 44100, 2));
    Bytes muLaw = Wav(tamberlo::testing::Samples(300, 4));
    muLaw[20] = 7;  // mu-law: the pack as it is would take its bytes as samples
    WriteFile(*recordings_ / "3.wav", muLaw);
    // Must be set before the folder is chosen, because the question comes during the scan and not
    // when saving.
    errors_.answer = true;
    ChooseFolder(recordings_->path());
    QCOMPARE(errors_.questions.size(), 1);
    // Row 1 is the language that the command line below calls english; gain and rate have to agree
    // as well, as the files are compared byte for byte.
    form_->ComboBox1->setCurrentIndex(1);
    form_->Edit2->setText("1.5");
    Save(Archive());
    QCOMPARE(errors_.messages, QStringList());
    const tamberlo::Outcome cli =
        tamberlo::RunCli({"pack", recordings_->path().string(), "-o", (*work_ / "cli.tb").string(), "--rate", "8000",
                          "--gain", "1.5", "--language", "english"},
                         work_->path());
    QCOMPARE(cli.exitCode, 0);
    const Bytes expected = ReadFile(*work_ / "cli.tb");
    QVERIFY(ReadFile(Archive()) == expected);
    // Entry 2 follows entry 1's 3 samples: 4410 frames at 44100 Hz are 800 at 8000 Hz.
    const QRect row = form_->ListBox1->visualItemRect(form_->ListBox1->item(1));
    QTest::mouseClick(form_->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(form_->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(player_.played.size(), std::size_t{1});
    QCOMPARE(player_.rates[0], 8000u);
    // Cut from the command line's archive, so the player is checked against the packed bytes and
    // not against a second conversion.
    QVERIFY(player_.played[0] == Bytes(expected.begin() + 2064 + 3, expected.begin() + 2064 + 3 + 800));
  }

  // The real box: the warning icon, Yes (the default) and No; Escape is No.
  void realQuestionBoxHasTheWarningIconAndYesAndNo() {
    MessageBoxErrorDisplay display;
    for (const bool yes : {true, false}) {
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      QMessageBox::StandardButtons buttons;
      QPushButton* defaultButton = nullptr;
      QTimer answer;
      // AskWarning does not return until the box is closed, so the answer has to come from a timer
      // that runs in the box's own event loop.
      connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up at the first tick; the timer then tries again 10 ms later.
        if (box == nullptr) return;
        // Stopped before the answer is given, so that no further tick works on a closing box.
        answer.stop();
        icon = box->icon();
        buttons = box->standardButtons();
        defaultButton = box->defaultButton();
        if (yes) {
          box->button(QMessageBox::Yes)->click();
        } else {
          QTest::keyClick(box, Qt::Key_Escape);
        }
      });
      answer.start(10);
      QCOMPARE(display.AskWarning("TamberloTool", "Convert?"), yes);
      QCOMPARE(icon, QMessageBox::Warning);
      QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
      // Looks for a part of the text, since a button's text may carry an ampersand for its
      // shortcut key.
      QVERIFY(defaultButton != nullptr && defaultButton->text().contains("Yes"));
    }
  }

  void doubleClickPlaysTheRowAsTheDeviceWill() {
    WriteFile(*recordings_ / "1.wav", Wav({1}));
    WriteFile(*recordings_ / "2.wav", Wav({200, 100}));
    ChooseFolder(recordings_->path());
    const QRect row = form_->ListBox1->visualItemRect(form_->ListBox1->item(1));
    QTest::mouseClick(form_->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(form_->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(player_.played.size(), std::size_t{1});
    // 128 + 2 * (200 - 128) = 272 is clamped to 255, and 128 + 2 * (100 - 128) = 72.
    QVERIFY(player_.played[0] == (Bytes{255, 72}));  // gain 2.0
    QCOMPARE(player_.rates[0], 8000u);
    // Again on the row that plays: it stops.
    QTest::mouseDClick(form_->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(player_.played.empty());
  }

  // The real player on this machine's sound outputs: with none, it plays
  // nothing and says so, and a double-click shows that once.
  void doubleClickWithoutASoundOutputWarnsOnce() {
    if (!QMediaDevices::audioOutputs().isEmpty()) QSKIP("this machine has a sound output");
    SoundOutputPlayer player;
    // A form of its own, because form_ is tied to the player that only records.
    TForm2 form(*dialogs_, errors_, player);
    WriteFile(*recordings_ / "1.wav", Wav({1, 2, 3}));
    dialogs_->nextFolder = Native(recordings_->path());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const QRect row = form.ListBox1->visualItemRect(form.ListBox1->item(0));
    QTest::mouseDClick(form.ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(form.ListBox1->viewport(), Qt::LeftButton, {}, row.center());
    // One entry for two double-clicks: the second finds no output either but adds no warning.
    QCOMPARE(errors_.warnings, QStringList{"Nothing plays: there is no sound output."});
    QCOMPARE(errors_.messages, QStringList());
    QVERIFY(!player.Playing());
  }

  void windowKeepsItsPlaceWhenItFitsTheScreenAndMovesWhenNot() {
    form_->move(787, 214);
    form_->PlaceOnScreen(QRect(0, 0, 1920, 1080));
    // The frame fits this screen, so the place is kept to the pixel.
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(787, 214));
    form_->PlaceOnScreen(QRect(0, 0, 1024, 600));
    const QRect frame = form_->frameGeometry();
    QVERIFY(QRect(0, 0, 1024, 600).contains(frame));
    // Moved just far enough to touch the edges. QRect::right is left + width - 1, so the last
    // column of a 1024 wide screen is 1023; the bottom follows the same rule.
    QCOMPARE(frame.right(), 1023);
    QCOMPARE(frame.bottom(), 599);
  }

  // sendEvent passes through the application object, which main gave the same errors, so what the
  // target throws is recorded there. An int carries no text, hence the empty message.
  void nonStandardExceptionShowsAnEmptyMessage() {
    ThrowsInt target;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    // One empty entry, which differs from an empty list: the error was shown, only without words.
    QCOMPARE(errors_.messages, QStringList{""});
  }
};

int main(int argc, char** argv) {
  // Qt reads this while the application is constructed, so it has to be set before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Declared first, so that it outlives the application and the test, which both refer to it.
  RecordedErrors errors;
  TamberloApplication application(argc, argv, errors);
  WindowTest test(errors);
  return QTest::qExec(&test, argc, argv);
}

#include "app_window_test.moc"
