#pragma once

#include <QApplication>

#include "form_steps.h"

// The application object. The window's handlers show their own failures;
// notify catches whatever else leaves an event handler, so nothing goes
// further into the event loop and the window stays usable.
class TamberloApplication : public QApplication {
 public:
  TamberloApplication(int& argc, char** argv, tamberlo::window::ErrorDisplay& errors);

  bool notify(QObject* receiver, QEvent* event) override;
  void ShowCurrentException() { tamberlo::window::ShowCurrentException(errors_); }

 private:
  tamberlo::window::ErrorDisplay& errors_;
};
