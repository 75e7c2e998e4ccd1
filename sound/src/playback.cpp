/*
 * Turns a bank, a prompt list or a single recording into sounds in memory and plays them one after
 * another. The file's extension decides which of three readers makes the sounds, and each gives
 * samples, a rate, a label and warnings in the same form. All sounds are made before the first is
 * played, so a wrong choice or an unreadable file throws before anything is heard.
 */
#include "tamberlo/playback.h"

#include <algorithm>

#include "tamberlo/archive.h"
#include "tamberlo/archive_format.h"
#include "tamberlo/ascii_case.h"
#include "tamberlo/check.h"
#include "tamberlo/gain.h"
#include "tamberlo/list_build.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo::sound {

namespace {

// What a message lists of what a file holds: at most kMostNamedInAMessage,
// then a count of the rest.
std::string ChoiceList(const std::vector<std::string>& choices) { return choices.empty() ? "none" : NameList(choices); }

// A bank's entries: the archive's own bytes, at the rate the device plays.
std::vector<Sound> BankSounds(const PlayRequest& request) {
  const std::vector<std::uint8_t> archive = ReadArchiveFile(request.file);
  const ArchiveSummary summary = InspectArchive(archive, EscapedAbsolutePath(request.file));
  // A copy, so that the message below can still list every entry after the others are erased.
  std::vector<ArchiveEntry> chosen = summary.entries;
  if (request.choice) {
    // The text is checked before FromText turns it into a number, so a choice that is no valid
    // number is told apart from a number the bank lacks.
    if (const std::string problem = kRecordingNumberRange.TextProblem(*request.choice); !problem.empty())
      throw ENoSuchSoundError(problem);
    const auto number = static_cast<std::int32_t>(kRecordingNumberRange.FromText(*request.choice));
    std::erase_if(chosen, [&](const ArchiveEntry& entry) { return entry.number != number; });
    if (chosen.empty()) {
      std::vector<std::string> numbers;
      for (const ArchiveEntry& entry : summary.entries) numbers.push_back(std::to_string(entry.number));
      throw ENoSuchSoundError("The bank " + Quoted(EscapedName(request.file)) + " has no entry " +
                              std::to_string(number) + "; its entries are " + ChoiceList(numbers));
    }
  }
  std::vector<Sound> sounds;
  for (const ArchiveEntry& entry : chosen) {
    // Offsets count from the archive's first byte. The bytes are copied, since the archive goes
    // when this returns.
    const auto first = archive.begin() + entry.offset;
    sounds.push_back({"entry " + std::to_string(entry.number) + " of " + EscapedName(request.file),
                      std::vector<std::uint8_t>(first, first + entry.length),
                      request.preparation.rate,
                      {}});
  }
  return sounds;
}

// The check wants a folder and the names in it. The path is made absolute first because a bare
// "a.wav" has an empty parent; from /work it becomes the folder /work and the name a.wav.
bool IsPlain(const std::filesystem::path& file) {
  const std::filesystem::path full = std::filesystem::absolute(file);
  const std::filesystem::path names[] = {full.filename()};
  return NotPlainRecordings(full.parent_path(), names).empty();
}

// A recording as the pack takes it: a plain one byte for byte, any other
// (or every one, as pack --rate does) prepared first.
std::vector<Sound> RecordingSounds(const PlayRequest& request) {
  if (request.choice) {
    throw ENoSuchSoundError(Quoted(EscapedName(request.file)) + " is a recording, which has no entries to choose from");
  }
  const std::string label = EscapedName(request.file);
  // The two ways differ in rate and gain: a plain recording plays at the rate it came with, a
  // prepared one at the rate asked for, and each has its own default gain. A gain in the request
  // replaces either default.
  if (!request.prepareAlways && IsPlain(request.file)) {
    PlayedRecording played = RecordingAsPacked(request.file, request.gain.value_or(DefaultGain(false)));
    return {{label, std::move(played.samples), played.rate, {}}};
  }
  prepare::Prepared prepared = prepare::PrepareFile(request.file, request.preparation);
  ApplyGain(prepared.samples.data(), static_cast<std::uint32_t>(prepared.samples.size()),
            request.gain.value_or(DefaultGain(true)));
  return {{label + " (prepared)", std::move(prepared.samples), request.preparation.rate, std::move(prepared.warnings)}};
}

// A list's prompts as the build makes them: a bank built of the chosen
// ones, whose entries are then played.
std::vector<Sound> PromptSounds(const PlayRequest& request) {
  prompts::PromptList list = prompts::ReadPromptList(request.file, request.language);
  if (request.choice) {
    // A choice may be a name or a number, and the number is read only from text that passes the
    // range's check. The first match in list order wins: for "12", a prompt named 12 or one
    // numbered 12, whichever stands earlier.
    const auto chosen = std::find_if(list.prompts.begin(), list.prompts.end(), [&](const prompts::Prompt& prompt) {
      return prompt.name == *request.choice || (kRecordingNumberRange.TextProblem(*request.choice).empty() &&
                                                kRecordingNumberRange.FromText(*request.choice) == prompt.number);
    });
    if (chosen == list.prompts.end()) {
      std::vector<std::string> names;
      for (const prompts::Prompt& prompt : list.prompts) names.push_back(prompt.name);
      throw ENoSuchSoundError("The prompt list " + Quoted(EscapedName(request.file)) + " has no prompt " +
                              Quoted(EscapedEcho(*request.choice)) + "; its prompts are " + ChoiceList(names));
    }
    // The chosen prompt is copied before the old list is replaced, so chosen may point into it.
    // BuildBank then has only this prompt to make.
    list.prompts = {*chosen};
  }
  prompts::BuildOptions options;
  options.language = request.language;
  options.preparation = request.preparation;
  options.gain = request.gain;
  options.voices = request.voices;
  const prompts::BuildResult built = prompts::BuildBank(list, options);
  const ArchiveSummary summary = InspectArchive(built.archive, EscapedAbsolutePath(request.file));
  std::vector<Sound> sounds;
  for (const prompts::BuiltPrompt& prompt : built.prompts) {
    // Paired by number, so the sounds follow the order of built.prompts whatever order the archive
    // keeps.
    const auto entry = std::find_if(summary.entries.begin(), summary.entries.end(),
                                    [&](const ArchiveEntry& e) { return e.number == prompt.prompt.number; });
    const auto first = built.archive.begin() + entry->offset;
    sounds.push_back({prompt.prompt.name + " (" + std::to_string(prompt.prompt.number) + ") of " +
                          EscapedName(request.file) + (prompt.placeholder ? ", a spoken placeholder" : ""),
                      std::vector<std::uint8_t>(first, first + entry->length), request.preparation.rate,
                      prompt.warnings});
  }
  return sounds;
}

}  // namespace

// Anything with neither extension counts as a recording; the file itself is not opened to decide.
SourceKind SourceKindOf(const std::filesystem::path& file) {
  if (HasExtension(file, std::string(".") + kArchiveExtension)) return SourceKind::kBank;
  if (HasExtension(file, prompts::kPromptListExtension)) return SourceKind::kPromptList;
  return SourceKind::kRecording;
}

std::vector<Sound> SoundsToPlay(const PlayRequest& request) {
  // Checked for every kind of file, before any of it is read.
  prepare::CheckOptions(request.preparation);
  switch (SourceKindOf(request.file)) {
    case SourceKind::kBank:
      return BankSounds(request);
    case SourceKind::kPromptList:
      return PromptSounds(request);
    case SourceKind::kRecording:
      break;
  }
  return RecordingSounds(request);
}

Played PlayRequested(const PlayRequest& request, const std::atomic<bool>& stop,
                     const std::function<void(const Sound&)>& onStart) {
  // The loop keeps the returned sounds alive until it ends, so started may hold a reference to the
  // current one.
  for (const Sound& sound : SoundsToPlay(request)) {
    const auto started = [&] {
      if (onStart) onStart(sound);
    };
    // onStart is called once the output has taken the sound, so a refused one is never announced.
    // A stop ends the whole request, not just this sound.
    if (PlayAndWait(sound.samples, sound.rate, stop, started) == Played::kStopped) return Played::kStopped;
  }
  return Played::kWhole;
}

}  // namespace tamberlo::sound
