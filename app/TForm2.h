#pragma once

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "dialogs.h"
#include "tamberlo/voice_bank.h"

namespace Ui {
class TForm2;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Tamberlo's one window: choose a folder, see its recordings in order,
// choose language and gain, and save the voice bank archive.
class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm2() override;

  QLineEdit* Edit1;
  QPushButton* Button1;
  QListWidget* ListBox1;
  QComboBox* ComboBox1;
  QLabel* Label1;
  QLineEdit* Edit2;
  QPushButton* Translate;
  QLabel* Label2;
  SaveDialogSettings SaveDialog1;

  const tamberlo::VoiceBank& Bank() const { return *bank_; }

 signals:
  void Shown();

 public slots:
  void FormShow();
  void Button1Click();
  void TranslateClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void PackRecordings(const std::filesystem::path& folder, std::int32_t count);
  // Connects a signal to a handler whose failures go to the application's
  // display right where the handler returns.
  template <typename Sender, typename Signal>
  void ConnectHandler(Sender* sender, Signal signal, void (TForm2::*handler)());

  std::unique_ptr<Ui::TForm2> ui_;
  Dialogs& dialogs_;
  // The working storage of the whole run.
  std::unique_ptr<tamberlo::VoiceBank> bank_;
};
