#pragma once

#include <QApplication>

class ErrorDisplay;

// The application object and the one place that shows failures. The
// window's handlers hand theirs over as they return; notify catches
// whatever else leaves an event handler, so nothing goes further into the
// event loop and the window stays usable.
class TamberloApplication : public QApplication {
 public:
  TamberloApplication(int& argc, char** argv, ErrorDisplay& errors);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the exception in flight; any thrown value that is not a standard
  // exception shows an empty message.
  void ShowCurrentException();

 private:
  ErrorDisplay& errors_;
};
