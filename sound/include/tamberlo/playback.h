#pragma once

// What the device would play, heard before it is flashed: a bank's
// entries, a recording as the pack takes it, or a prompt list's prompts as
// the build makes them. The samples come from the same functions that
// write the bank, so what is heard is what the bank holds.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tamberlo/errors.h"
#include "tamberlo/prepare.h"
#include "tamberlo/settings.h"
#include "tamberlo/sound_output.h"
#include "tamberlo/speech.h"

namespace tamberlo::sound {

// An entry or a prompt that the file does not hold, or a choice of one
// where the file has none (a recording).
class ENoSuchSoundError : public Exception {
 public:
  using Exception::Exception;
};

// What a file is taken for, by its name's extension (in any capitals).
enum class SourceKind { kBank, kPromptList, kRecording };
SourceKind SourceKindOf(const std::filesystem::path& file);

struct PlayRequest {
  std::filesystem::path file;
  // A bank's entry number or a list's prompt name (or number); none: every
  // one in turn. A recording has none.
  std::optional<std::string> choice;
  // A recording's or a prompt's gain; DefaultGain(prepared) unless given.
  // A bank's samples are already gained.
  std::optional<float> gain;
  std::uint8_t language = kDefaultLanguage;  // which of a list's columns
  // A bank's entries play at preparation.rate; a recording that is not
  // plain, or with prepareAlways, and a list's prompts are prepared with it.
  prepare::Options preparation;
  bool prepareAlways = false;                     // as pack --rate prepares even a plain recording
  std::map<std::uint8_t, prompts::Voice> voices;  // what speaks a list's placeholders, by language
};

struct Sound {
  std::string label;  // "entry 7 of bank.tb"
  std::vector<std::uint8_t> samples;
  std::uint32_t rate = 0;
  std::vector<std::string> warnings;  // a spoken placeholder, a recording that is not plain
  double Seconds() const { return static_cast<double>(samples.size()) / rate; }
};

// The sounds a request names, in the order they play: read, prepared and
// gained before any plays, so that a mistake stops it before a sound.
// Throws ENoSuchSoundError for a choice the file does not hold.
std::vector<Sound> SoundsToPlay(const PlayRequest& request);

// Plays the sounds a request names in turn, each to its end (see
// PlayAndWait); onStart hears each once the output took it, just before it
// plays. Returns kStopped as soon as stop is set.
Played PlayRequested(const PlayRequest& request, const std::atomic<bool>& stop,
                     const std::function<void(const Sound&)>& onStart = {});

}  // namespace tamberlo::sound
