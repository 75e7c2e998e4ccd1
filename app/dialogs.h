#pragma once

#include <QString>

class QWidget;

// The save dialog as the window sets it up before each pack.
struct SaveDialogSettings {
  QString filter;      // "Description(patterns)"
  QString defaultExt;  // appended when the user types a name without one
  QString fileName;    // the chosen file, after a confirmed dialog
};

// The dialogs the window opens. The program uses the real ones; tests use
// fakes, so that no modal dialog can hold up a run.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // True when a folder was chosen; path then holds it.
  virtual bool BrowseForFolder(QWidget* owner, const QString& title, QString& path) = 0;
  // True when the user confirmed a file name; settings.fileName then holds it.
  virtual bool ExecuteSaveDialog(QWidget* owner, SaveDialogSettings& settings) = 0;
};

// Where failures are shown to the user.
class ErrorDisplay {
 public:
  virtual ~ErrorDisplay() = default;
  virtual void ShowError(const QString& title, const QString& message) = 0;
};

class DesktopDialogs : public Dialogs {
 public:
  bool BrowseForFolder(QWidget* owner, const QString& title, QString& path) override;
  bool ExecuteSaveDialog(QWidget* owner, SaveDialogSettings& settings) override;
};

class MessageBoxErrorDisplay : public ErrorDisplay {
 public:
  void ShowError(const QString& title, const QString& message) override;
};
