/*
 * Plays a bank's entry, a recording or a list's prompt, and ends the program as interrupted when
 * Ctrl-C stops it. AddPlayCommand binds the options straight into a PlayRequest; Run refuses the
 * options that do not fit the kind of file, completes the request and hands it to PlayRequested
 * with the stop flag. The flag is shared with the interrupt handling, so Run reads it again after
 * playback.
 */
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>

#include "commands.h"
#include "interrupt.h"
#include "options.h"
#include "output.h"
#include "preparation_options.h"
#include "tamberlo/playback.h"
#include "voice_options.h"

namespace tamberlo::cli {
namespace {

struct PlayCommand {
  sound::PlayRequest request;
  std::string choice;
  // The app owns the options; these pointers are kept to ask count(), which tells an option that
  // was given from one left at its default. They are set while the command is added and must be
  // set before Run.
  CLI::Option* choiceOption = nullptr;
  CLI::Option* gainOption = nullptr;
  PreparationFlags preparation;
};

// "0.25 s", "." its separator whatever the locale.
std::string SecondsText(double seconds) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(2) << seconds << " s";
  return text.str();
}

// Options that mean nothing for what the file is are wrong usage, not
// silently ignored.
void RefuseOptionsThatDoNotApply(const PlayCommand& flags) {
  if (sound::SourceKindOf(flags.request.file) != sound::SourceKind::kBank) return;
  if (flags.gainOption->count() > 0) {
    throw CLI::ValidationError("--gain", "a bank's entries are already gained; --gain applies to recordings and lists");
  }
  // preparation.rate is left out on purpose: a bank's entries play at --rate, so it does apply to
  // them.
  for (const CLI::Option* option : flags.preparation.others) {
    if (option->count() > 0) {
      throw CLI::ValidationError(option->get_name(), "a bank's entries are already prepared; " + option->get_name() +
                                                         " applies to recordings and lists");
    }
  }
}

void Run(PlayCommand& flags) {
  RefuseOptionsThatDoNotApply(flags);
  // Copied only when ENTRY was given, so that leaving it out still means every sound in turn and
  // not a sound with an empty name.
  if (flags.choiceOption->count() > 0) flags.request.choice = flags.choice;
  // As pack --rate: a preparation option prepares even a plain recording.
  const auto given = [](const CLI::Option* option) { return option->count() > 0; };
  flags.request.prepareAlways = given(flags.preparation.rate) ||
                                std::any_of(flags.preparation.others.begin(), flags.preparation.others.end(), given);
  // Taken before playback starts, so a Ctrl-C during the first sound already sets the flag that
  // PlayRequested watches.
  const auto& stop = StopFlagOnInterrupt();
  sound::Played played = sound::Played::kWhole;
  try {
    played = sound::PlayRequested(flags.request, stop, [](const sound::Sound& sound) {
      PrintWarnings(sound.warnings);
      // std::endl flushes, so the line can be read while the sound plays instead of waiting in the
      // buffer.
      std::cout << "Playing " << sound.label << ": " << sound.samples.size() << " samples, "
                << SecondsText(sound.Seconds()) << " at " << sound.rate << " Hz" << std::endl;
    });
  } catch (const sound::ENoSuchSoundError& e) {
    // A wrong ENTRY can be noticed only once the file is read, after parsing, but it is still
    // reported as wrong usage.
    throw CLI::ValidationError(e.Message());
  }
  // Ctrl-C during a sound's last moments, when all of it was already
  // handed over, ends the program as interrupted all the same.
  if (played == sound::Played::kStopped || stop) {
    // Flushed here because a process killed by a signal does not write out what its streams still
    // hold.
    std::cout << "Stopped" << std::endl;
    EndAsInterrupted();
  }
}

}  // namespace

void AddPlayCommand(CLI::App& app) {
  auto flags = std::make_shared<PlayCommand>();
  auto* command = app.add_subcommand(
      "play", "Play as the device will: a bank's entry (or every one in turn), a recording, or a prompt of a list");
  AddPath(*command, "FILE", flags->request.file,
          "A bank (.tb), a prompt list (.csv) or a recording (any other name; prepared first unless plain)",
          ArchiveName() + "|" + ListName() + "|RECORDING")
      ->required()
      ->check(ExistingFileOrItsReason());
  flags->choiceOption =
      command
          ->add_option("ENTRY", flags->choice, "A bank's entry number or a list's prompt name; none: every one in turn")
          ->type_name("ENTRY");
  flags->gainOption = AddGain(*command, flags->request.gain,
                              std::string("Gain of a recording or a list's prompts (default ") + kDefaultGainText +
                                  " for a plain recording, " + kPreparedGainText + " for a prepared one)");
  AddLanguage(*command, flags->request.language, "Which of a list's columns give the recordings and texts", false);
  flags->preparation = AddPreparationOptions(
      *command, flags->request.preparation,
      "Samples per second: a bank's entries play at it, recordings and prompts are prepared at it",
      std::to_string(kDefaultPreparedRate));
  AddVoiceOptions(*command, flags->request.voices);
  command->footer(
      "Ctrl-C stops the sound and ends the program as interrupted: killed by SIGINT on Linux (status 130 in a "
      "shell), exit code 0xC000013A on Windows. No sound output exits 1.");
  command->callback([flags] { Run(*flags); });
}

}  // namespace tamberlo::cli
