#pragma once

#include <QApplication>

class ErrorDisplay;

// The application object. Every exception that leaves an event handler
// ends here and is shown to the user; none goes further into the event
// loop, and the window stays usable.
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
