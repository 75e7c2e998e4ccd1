/*
 * Builds the display, application and window in dependency order, runs the event loop and shows
 * any failure that escapes.
 */
#include "TForm2.h"
#include "application.h"
#include "dialogs.h"
#include "player.h"

int main(int argc, char* argv[]) {
  MessageBoxErrorDisplay errors;
  TamberloApplication application(argc, argv, errors);
  try {
    DesktopDialogs dialogs;
    SoundOutputPlayer player;
    TForm2 Form2(dialogs, errors, player);
    // Set late because the window's constructor already needs dialogs.
    dialogs.SetOwner(&Form2);
    Form2.show();
    application.exec();
  } catch (...) {
    application.ShowCurrentException();
  }
  return 0;
}
