/*
 * Implements the steps' dialog and error interfaces with Qt's dialogs, converting between
 * std::string or filesystem paths and QString at this border. The calls are modal and return once
 * the user has answered. File dialogs belong to owner_, while message boxes attach to whichever
 * window is active.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "path_text.h"

bool DesktopDialogs::BrowseForFolder(const std::string& title, std::filesystem::path& folder) {
  // A cancelled call therefore returns false with an empty folder, never the caller's old value.
  folder.clear();
  const QString chosen =
      QFileDialog::getExistingDirectory(owner_, QString::fromStdString(title), QString(), QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return false;
  folder = PathFromText(QDir::toNativeSeparators(chosen));
  return true;
}

bool DesktopDialogs::ExecuteSaveDialog(tamberlo::window::SaveDialogSettings& settings) {
  QFileDialog dialog(owner_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromStdString(settings.filterName));
  dialog.setDefaultSuffix(QString::fromStdString(settings.defaultExt));
  // An existing archive is replaced without asking.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Reached only after confirmation, so cancelling keeps the previous file name in settings.
  settings.fileName = PathFromText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
  return true;
}

namespace {
void ShowBox(QMessageBox::Icon icon, const std::string& title, const std::string& message) {
  // When no window is active the parent is null and the box stands on its own, so failures can be
  // shown before the window exists.
  QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}
}  // namespace

void MessageBoxErrorDisplay::ShowError(const std::string& title, const std::string& message) {
  ShowBox(QMessageBox::Critical, title, message);
}

void MessageBoxErrorDisplay::ShowWarning(const std::string& title, const std::string& message) {
  ShowBox(QMessageBox::Warning, title, message);
}

bool MessageBoxErrorDisplay::AskWarning(const std::string& title, const std::string& message) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(message),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  // Closing the box counts as the escape button, so only a deliberate Yes returns true.
  return box.exec() == QMessageBox::Yes;
}
