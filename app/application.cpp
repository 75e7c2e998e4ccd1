/*
 * Sets the application's name and version and turns exceptions into messages on the ErrorDisplay.
 * Whatever leaves Qt's event delivery is caught in notify, which shows it and reports the event as
 * not handled.
 */
#include "application.h"

#include <exception>

#include "dialogs.h"
#include "tamberlo/errors.h"
#include "tamberlo/version.h"

TamberloApplication::TamberloApplication(int& argc, char** argv, ErrorDisplay& errors)
    : QApplication(argc, argv), errors_(errors) {
  setApplicationName(QLatin1String(tamberlo::kProductName));
  setApplicationVersion(QLatin1String(tamberlo::kVersionText));
}

bool TamberloApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
    return false;
  }
}

void TamberloApplication::ShowCurrentException() {
  QString message;
  try {
    // Rethrowing sorts the current exception by type. It works only inside a catch block: with no
    // exception being handled, throw ends the program.
    throw;
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
  }
  try {
    errors_.ShowError(applicationName(), QString::fromStdString(tamberlo::WithFullStop(message.toStdString())));
  } catch (...) {
    // Showing the failure must not become a failure of its own.
  }
}
