/*
 * Implements the window's dialogs with Qt's own folder picker, file dialog and message box. Each
 * call blocks until the user answers; false means cancelled.
 */
#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

bool DesktopDialogs::BrowseForFolder(QWidget* owner, const QString& title, QString& path) {
  // Cleared first, so a cancelled call leaves an empty path and not the caller's old one.
  path.clear();
  const QString chosen = QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return false;
  path = QDir::toNativeSeparators(chosen);
  return true;
}

bool DesktopDialogs::ExecuteSaveDialog(QWidget* owner, SaveDialogSettings& settings) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(settings.filter);
  dialog.setDefaultSuffix(settings.defaultExt);
  // An existing archive is replaced without asking.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Written only after confirmation; a cancelled dialog keeps the earlier file name in settings.
  settings.fileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
  return true;
}

void MessageBoxErrorDisplay::ShowError(const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}
