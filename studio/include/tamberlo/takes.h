#pragma once

// The takes of a prompt list's prompts, every one kept: beside the list,
// takes/LANGUAGE/NAME-N.wav, 16-bit mono PCM at the rate it was recorded,
// unprocessed, N counting up and never used twice for a prompt; a take
// discarded moves to takes/LANGUAGE/discarded/.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tamberlo/errors.h"

namespace tamberlo::takes {

inline constexpr const char* kTakesFolderName = "takes";
inline constexpr const char* kDiscardedFolderName = "discarded";

// A file that is not a take as the studio writes them.
class ETakeError : public Exception {
 public:
  using Exception::Exception;
};

// A language's takes, relative to the list's folder: takes/english.
std::filesystem::path LanguageFolder(std::uint8_t language);

// A take as the list's recording cell names it, relative to the list's
// folder with "/" between folders: takes/english/HELLO-3.wav.
std::string RecordingCell(std::uint8_t language, const std::string& prompt, int number);

// The number of the take a recording cell names, when it names one of
// prompt's takes in language; 0 when it names anything else.
int TakeNumberOf(const std::string& cell, std::uint8_t language, const std::string& prompt);

// The numbers of prompt's takes kept in language, the oldest first.
std::vector<int> KeptTakes(const std::filesystem::path& listFolder, std::uint8_t language, const std::string& prompt);
// The same for every prompt at once, by name: the folder read once.
std::map<std::string, std::vector<int>> EveryKeptTake(const std::filesystem::path& listFolder, std::uint8_t language);

// Writes a new take and returns its number, one above that of every take
// of the prompt there is, kept or discarded (names that differ only in
// capitals count, for the file systems that do not tell them apart). The
// file appears whole or not at all and never replaces another.
int SaveTake(const std::filesystem::path& listFolder, std::uint8_t language, const std::string& prompt,
             std::span<const std::int16_t> samples, std::uint32_t rate);

// Moves a take into the discarded folder, under the same name.
void DiscardTake(const std::filesystem::path& listFolder, std::uint8_t language, const std::string& prompt, int number);

// A take's file: the canonical 44-byte header of 16-bit mono PCM, then
// the samples, little-endian.
std::vector<std::uint8_t> TakeWav(std::span<const std::int16_t> samples, std::uint32_t rate);

struct TakeSamples {
  std::vector<std::int16_t> samples;
  std::uint32_t rate = 0;
};
// The samples of a 16-bit mono PCM WAV with the canonical header, as
// takes and spoken placeholders are written; throws ETakeError naming
// label for any other bytes.
TakeSamples TakeFromWav(std::span<const std::uint8_t> wav, const std::string& label);
TakeSamples ReadTake(const std::filesystem::path& file);

}  // namespace tamberlo::takes
