#pragma once

#include <QWidget>
#include <memory>

#include "form_steps.h"

namespace Ui {
class TForm2;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Tamberlo's one window: choose a folder, see its recordings in order,
// choose language and gain, and save the voice bank archive. A view over
// the shared handler steps.
class TForm2 : public QWidget, public tamberlo::window::WindowFields {
  Q_OBJECT

 public:
  TForm2(tamberlo::window::Dialogs& dialogs, tamberlo::window::ErrorDisplay& errors, tamberlo::window::Player& player,
         QWidget* parent = nullptr);
  ~TForm2() override;

  QLineEdit* Edit1;
  QPushButton* Button1;
  QListWidget* ListBox1;
  QComboBox* ComboBox1;
  QLabel* Label1;
  QLineEdit* Edit2;
  QPushButton* Translate;
  QLabel* Label2;

  const tamberlo::VoiceBank& Bank() const { return steps_.Bank(); }

  // Keeps the designed place when the whole window fits workArea, else
  // moves it just enough to fit. Done when the window is first shown.
  void PlaceOnScreen(const QRect& workArea);

  // The fields as the steps see them.
  void SetCaption(const std::string& text) override;
  void SetVersionLabel(const std::string& text) override;
  void SetFolderText(const std::filesystem::path& folder) override;
  std::filesystem::path FolderText() const override;
  void ClearList() override;
  void AddListItem(const std::filesystem::path& name) override;
  tamberlo::RecordingNames ListItems() const override;
  void SetLanguageItems(const std::vector<std::string>& items, int selected) override;
  int LanguageIndex() const override;
  void SetGainText(const std::string& text) override;
  std::string GainText() const override;
  std::string DecimalSeparator() const override;

 signals:
  void Shown();

 public slots:
  void FormShow() { steps_.FormShow(); }
  void Button1Click() { steps_.Button1Click(); }
  void TranslateClick() { steps_.TranslateClick(); }
  void ListBox1DblClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TForm2> ui_;
  tamberlo::window::FormSteps steps_;
  bool placed_ = false;
};
