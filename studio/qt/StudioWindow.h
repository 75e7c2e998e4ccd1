#pragma once

#include <QMainWindow>
#include <map>

#include "studio_steps.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

// The level meter: peak and RMS as bars from -60 to 0 dBFS, and a clip
// light that stays lit for the take.
class LevelMeter : public QWidget {
  Q_OBJECT

 public:
  explicit LevelMeter(QWidget* parent = nullptr);
  void SetReading(const tamberlo::studio::MeterReading& reading);
  const tamberlo::studio::MeterReading& Reading() const { return reading_; }
  int Repaints() const { return repaints_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  tamberlo::studio::MeterReading reading_;
  int repaints_ = 0;
};

// The waveform of what the device plays of the selected prompt, as the
// report draws it.
class WaveformView : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformView(QWidget* parent = nullptr);
  void SetPoints(const std::vector<tamberlo::studio::WavePoint>& points);
  const std::vector<tamberlo::studio::WavePoint>& Points() const { return points_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<tamberlo::studio::WavePoint> points_;
};

// Tamberlo Studio's main window: the prompt table, the text to read, the
// meter, the language and the build's options. A view over the studio's
// steps; its keys work wherever the focus is in the window, but in a text
// field being edited.
class StudioWindow : public QMainWindow, public tamberlo::studio::StudioFields {
  Q_OBJECT

 public:
  StudioWindow(tamberlo::studio::StudioDialogs& dialogs, tamberlo::studio::Messages& messages,
               tamberlo::studio::Player& player, tamberlo::studio::Recorder& recorder,
               tamberlo::studio::Remembered& remembered, QWidget* parent = nullptr);
  ~StudioWindow() override;

  tamberlo::studio::StudioSteps& Steps() { return steps_; }
  QTableWidget* Table() const { return table_; }
  QLabel* PromptText() const { return promptText_; }
  LevelMeter* Meter() const { return meter_; }
  WaveformView* Waveform() const { return waveform_; }
  QLabel* Flags() const { return flags_; }
  QComboBox* Languages() const { return languages_; }
  QWidget* Option(const std::string& key) const;
  QString Status() const;

  void SetCaption(const std::string& text) override;
  void SetLanguages(const std::vector<std::string>& items, int selected) override;
  void SetRows(const std::vector<tamberlo::studio::PromptRow>& rows) override;
  void SetRow(int index, const tamberlo::studio::PromptRow& row) override;
  void SelectRow(int index) override;
  void SetPromptText(const std::string& text) override;
  void SetPromptSound(const tamberlo::studio::PromptSound& sound) override;
  void SetMeter(const tamberlo::studio::MeterReading& meter) override;
  void SetOptions(const std::vector<tamberlo::studio::OptionField>& options) override;
  void SetStatus(const std::string& text) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Key(int key, Qt::KeyboardModifiers modifiers, bool repeated);
  void MakeMenus();
  QWidget* MakeOptions();

  tamberlo::studio::StudioSteps steps_;
  QTableWidget* table_ = nullptr;
  QLabel* promptText_ = nullptr;
  LevelMeter* meter_ = nullptr;
  WaveformView* waveform_ = nullptr;
  QLabel* flags_ = nullptr;
  QComboBox* languages_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* optionsPanel_ = nullptr;
  std::map<std::string, QWidget*> options_;
  QTimer* timer_ = nullptr;
  bool selecting_ = false;  // the steps choose the row: not a choice of the user's
};
