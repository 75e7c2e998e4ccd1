/*
 * Names the application and wraps event delivery, so that an exception leaving a handler is shown
 * through errors_ and its event reported as not handled.
 */
#include "application.h"

#include "tamberlo/version.h"

TamberloApplication::TamberloApplication(int& argc, char** argv, tamberlo::window::ErrorDisplay& errors)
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
