// tamberlo-studio [LIST.csv] [--language LANGUAGE]: records every prompt
// of a list, keeping every take.

#include <QCommandLineParser>

#include "StudioWindow.h"
#include "application.h"
#include "path_text.h"
#include "studio_parts.h"
#include "tamberlo/version.h"

int main(int argc, char* argv[]) {
  // Declared outside the try block, as is the application, so both are still alive when the
  // handler shows an exception.
  MessageBoxErrorDisplay errors;
  TamberloApplication application(argc, argv, errors);
  QApplication::setApplicationName(QStringLiteral("Tamberlo Studio"));
  QApplication::setDesktopFileName(QStringLiteral("io.github.tamberlo.TamberloStudio"));
  QCommandLineParser arguments;
  arguments.setApplicationDescription(QStringLiteral("Record every prompt of a prompt list, keeping every take."));
  arguments.addHelpOption();
  arguments.addVersionOption();
  arguments.addPositionalArgument(QStringLiteral("LIST"), QStringLiteral("The prompt list (CSV) to record"));
  const QCommandLineOption language(QStringLiteral("language"),
                                    QStringLiteral("The language to record (default: the list's first)"),
                                    QStringLiteral("LANGUAGE"));
  arguments.addOption(language);
  // Ends the program itself for --help, --version or an unknown option, before any window is made.
  arguments.process(application);
  try {
    // The window is handed these five objects by reference, so they are declared before it and
    // destroyed after it.
    StudioOpenDialog dialogs;
    StudioMessageBoxes messages;
    StudioPlayer player;
    tamberlo::studio::CaptureRecorder recorder;
    StudioSettings settings;
    StudioWindow window(dialogs, messages, player, recorder, settings);
    // The dialogs are needed to construct the window, so they can learn their owner only
    // afterwards.
    dialogs.SetOwner(&window);
    window.show();
    const QStringList lists = arguments.positionalArguments();
    std::optional<std::filesystem::path> list;
    // Only the first positional argument is used. Without one, list stays empty, which Start can
    // tell from a path that was given.
    if (!lists.isEmpty()) list = PathFromText(lists.constFirst());
    std::optional<std::string> chosen;
    if (arguments.isSet(language)) chosen = arguments.value(language).toStdString();
    window.Steps().Start(list, chosen);
    application.exec();
  } catch (...) {
    // By now the window and its parts have been destroyed by the unwinding.
    application.ShowCurrentException();
  }
  return 0;
}
