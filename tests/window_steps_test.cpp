// The window's handler steps with fake fields, dialogs and error display:
// the same tests run in the Linux build and in the Windows build.

#include <gtest/gtest.h>

#include <optional>

#include "fixtures.h"
#include "form_steps.h"
#include "tamberlo/version.h"

namespace tamberlo::window {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::Wav;
using testing::WriteFile;

class FakeFields : public WindowFields {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  void SetVersionLabel(const std::string& text) override { versionLabel = text; }
  void SetFolderText(const std::filesystem::path& folder) override { folderText = folder; }
  std::filesystem::path FolderText() const override { return folderText; }
  void ClearList() override { items.clear(); }
  void AddListItem(const std::filesystem::path& name) override { items.push_back(name); }
  RecordingNames ListItems() const override { return items; }
  void SetLanguageItems(const std::vector<std::string>& items, int selected) override {
    languageItems = items;
    language = selected;
  }
  int LanguageIndex() const override { return language; }
  void SetGainText(const std::string& text) override { gain = text; }
  std::string GainText() const override { return gain; }
  std::string DecimalSeparator() const override { return separator; }

  std::string caption;
  std::string versionLabel;
  std::filesystem::path folderText;
  RecordingNames items;
  std::vector<std::string> languageItems;
  int language = -1;
  std::string gain;
  std::string separator = ".";
};

class FakeDialogs : public Dialogs {
 public:
  bool BrowseForFolder(const std::string& title, std::filesystem::path& folder) override {
    browseTitle = title;
    if (!nextFolder) return false;
    folder = *nextFolder;
    return true;
  }
  bool ExecuteSaveDialog(SaveDialogSettings& settings) override {
    ++saveDialogs;
    shown = settings;
    if (!nextSave) return false;
    settings.fileName = *nextSave;
    return true;
  }
  std::optional<std::filesystem::path> nextFolder;
  std::optional<std::filesystem::path> nextSave;
  std::string browseTitle;
  SaveDialogSettings shown;
  int saveDialogs = 0;
};

class RecordedErrors : public ErrorDisplay {
 public:
  void ShowError(const std::string& title, const std::string& message) override {
    titles.push_back(title);
    messages.push_back(message);
  }
  std::vector<std::string> titles;
  std::vector<std::string> messages;
};

class FormStepsTest : public ::testing::Test {
 protected:
  FormStepsTest() : cwd_(work_.path()) {}
  void ChooseFolder(const std::filesystem::path& folder) {
    dialogs_.nextFolder = folder;
    steps_.Button1Click();
  }
  void SetUp() override { steps_.FormCreate(); }
  void Save() {
    dialogs_.nextSave = work_ / "bank.tb";
    steps_.TranslateClick();
  }

  TempDir recordings_;
  TempDir work_;
  testing::WorkingDirectory cwd_;
  FakeFields fields_;
  FakeDialogs dialogs_;
  RecordedErrors errors_;
  FormSteps steps_{fields_, dialogs_, errors_};
};

TEST_F(FormStepsTest, CreateFillsTheLanguagesAndTheGainAsTheFormDescribesThem) {
  steps_.FormCreate();
  EXPECT_EQ(fields_.languageItems, (std::vector<std::string>{"Chinese", "Englisg"}));
  EXPECT_EQ(fields_.language, 0);
  EXPECT_EQ(fields_.gain, "2.0");
}

TEST_F(FormStepsTest, ShowSetsCaptionAndVersion) {
  steps_.FormShow();
  EXPECT_EQ(fields_.caption, std::string(kProductName) + " " + kVersionText);
  EXPECT_EQ(fields_.versionLabel, kVersionText);
}

TEST_F(FormStepsTest, FolderToArchive) {
  WriteFile(recordings_ / "2.wav", Wav({200, 100}));
  WriteFile(recordings_ / "10.wav", Wav({130}));
  WriteFile(recordings_ / "1.wav", Wav({0}));
  ChooseFolder(recordings_.path());
  EXPECT_EQ(dialogs_.browseTitle,
            "\xe8\xaf\xb7\xe9\x80\x89\xe6\x8b\xa9\xe4\xb8\x80\xe4\xb8\xaa\xe6\x96\x87\xe4\xbb\xb6\xe5\xa4\xb9");
  EXPECT_EQ(fields_.folderText, recordings_.path());
  EXPECT_EQ(fields_.items, (RecordingNames{"1.wav", "2.wav", "10.wav"}));
  EXPECT_EQ(testing::ReadText(work_ / "Record-wav.txt"), "Record 0,1.wav\r\nRecord 1,2.wav\r\nRecord 2,10.wav\r\n");

  fields_.language = 1;
  Save();
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_EQ(dialogs_.shown.filterName, "Archive File(*.tb)");
  EXPECT_EQ(dialogs_.shown.filterPattern, "*.tb");
  EXPECT_EQ(dialogs_.shown.defaultExt, "tb");
  const Bytes archive = ReadFile(work_ / "bank.tb");
  ASSERT_EQ(archive.size(), 2068u);
  EXPECT_EQ(archive[0], 1);
  // Gain 2: 0 -> 0; 200 -> 255, 100 -> 72; 130 -> 132.
  EXPECT_EQ(Bytes(archive.begin() + 2064, archive.end()), Bytes({0, 255, 72, 132}));
}

TEST_F(FormStepsTest, PackBeforeAnyFolderWritesTheZeroImage) {
  Save();
  EXPECT_EQ(ReadFile(work_ / "bank.tb"), Bytes(2064, 0));
}

TEST_F(FormStepsTest, CancelledDialogsChangeNothingAndAreNoError) {
  steps_.Button1Click();
  EXPECT_TRUE(fields_.folderText.empty());
  fields_.language = 1;
  fields_.gain = "0.75";
  steps_.TranslateClick();
  EXPECT_EQ(dialogs_.saveDialogs, 1);
  EXPECT_EQ(steps_.Bank().BankImage[0], 1);
  EXPECT_EQ(steps_.Bank().Gain, 0.75f);
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
}

TEST_F(FormStepsTest, FailuresAreShownAndTheNextStepWorks) {
  fields_.gain = "abc";
  Save();
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"'abc' is not a valid floating point value."});
  EXPECT_EQ(errors_.titles, std::vector<std::string>{kProductName});
  EXPECT_EQ(dialogs_.saveDialogs, 0);

  WriteFile(recordings_ / "1.wav", Wav({1}));
  WriteFile(recordings_ / "2.wav", Wav({2}));
  ChooseFolder(recordings_.path());
  TempDir broken;
  WriteFile(broken / "desktop.ini", {});
  ChooseFolder(broken.path());
  EXPECT_EQ(errors_.messages.back(), "'' is not a valid integer value.");
  EXPECT_TRUE(fields_.items.empty());
  EXPECT_EQ(steps_.Bank().RecordingCount, 2);
  fields_.gain = "2.0";
  Save();
  EXPECT_EQ(errors_.messages.back(), "List index out of bounds (0)");
  EXPECT_FALSE(std::filesystem::exists(work_ / "bank.tb"));
}

TEST_F(FormStepsTest, GainUsesTheLocaleSeparator) {
  fields_.separator = ",";
  fields_.gain = "1,5";
  steps_.TranslateClick();
  EXPECT_EQ(steps_.Bank().Gain, 1.5f);
  fields_.gain = "2.0";
  steps_.TranslateClick();
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"'2.0' is not a valid floating point value."});
}

}  // namespace
}  // namespace tamberlo::window
