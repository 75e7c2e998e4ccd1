/*
 * Names, numbers, saves, discards and reads back takes, kept as PROMPT-N.wav in a folder for each
 * language under the list's own. The files are the only record of the numbers in use: the folders
 * are read anew when they are needed, and NumberIn decides which names count. SaveTake goes above
 * the numbers both kept and discarded, DiscardTake moves a file aside under its old number, and
 * TakeFromWav accepts only the header that TakeWav would write.
 */
#include "tamberlo/takes.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "tamberlo/ascii_case.h"
#include "tamberlo/capture.h"
#include "tamberlo/files.h"
#include "tamberlo/little_endian.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prompt_list.h"
#include "tamberlo/wav_format.h"

namespace tamberlo::takes {
namespace {

constexpr const char* kTakeExtension = ".wav";
// A take the studio wrote is at most the capture's longest, at up to four
// times its rate (an input that offers only another).
constexpr std::size_t kMostTakeBytes =
    kWavHeaderSize + std::size_t{sound::kLongestTakeSeconds} * sound::kCaptureRate * 4 * sizeof(std::int16_t);

// Numbers tried when each is taken the moment it is chosen: far more than
// studios recording one prompt at once.
constexpr int kNumbersTried = 100;

std::string FileName(const std::string& prompt, int number) {
  return prompt + "-" + std::to_string(number) + kTakeExtension;
}

bool SameInAnyCapitals(std::string_view a, std::string_view b) { return SameInAnyCase(a, b); }

// The N of "PROMPT-N.wav" (prompt's capitals exactly, or any when
// anyCapitals); 0 for any other name.
int NumberIn(std::string_view name, const std::string& prompt, bool anyCapitals) {
  const std::string_view extension = kTakeExtension;
  // At least one digit must fit: for "intro" the shortest name is "intro-1.wav", 11 characters,
  // and 10 are refused. This also keeps the index of the '-' below within the name.
  if (name.size() <= prompt.size() + 1 + extension.size() || !name.ends_with(extension)) return 0;
  const std::string_view own = name.substr(0, prompt.size());
  if (anyCapitals ? !SameInAnyCapitals(own, prompt) : own != prompt) return 0;
  if (name[prompt.size()] != '-') return 0;
  const std::string_view digits = name.substr(prompt.size() + 1, name.size() - prompt.size() - 1 - extension.size());
  // A leading zero is refused, so that "intro-07.wav" does not pass for take 7, whose file is
  // "intro-7.wav". Nine digits reach 999999999 at most, which fits a 32-bit int.
  if (digits.empty() || digits.front() == '0' || digits.size() > 9) return 0;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The parse must end at the last character: "12a" yields 12 but stops early, and gives 0.
  return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

std::vector<int> NumbersIn(const std::filesystem::path& folder, const std::string& prompt, bool anyCapitals) {
  std::vector<int> numbers;
  std::error_code ec;
  // Errors end the loop instead of throwing, so a folder not yet made gives no numbers, and one
  // that fails midway gives those read until then.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string name = it->path().filename().u8string();
    const int number =
        NumberIn(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), prompt, anyCapitals);
    if (number > 0) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

std::filesystem::path LanguageFolder(std::uint8_t language) {
  return std::filesystem::path(kTakesFolderName) / prompts::RecordingColumn(language);
}

// The cell is joined with '/' on every platform, as TakeNumberOf expects it. It must name the same
// folder as LanguageFolder, or a saved take is not found from its cell.
std::string RecordingCell(std::uint8_t language, const std::string& prompt, int number) {
  return std::string(kTakesFolderName) + "/" + prompts::RecordingColumn(language) + "/" + FileName(prompt, number);
}

// Undoes RecordingCell. A recording kept elsewhere, one of another prompt, or one in a folder
// further down gives 0.
int TakeNumberOf(const std::string& cell, std::uint8_t language, const std::string& prompt) {
  const std::string folder = std::string(kTakesFolderName) + "/" + prompts::RecordingColumn(language) + "/";
  if (!cell.starts_with(folder)) return 0;
  return NumberIn(std::string_view(cell).substr(folder.size()), prompt, false);
}

std::vector<int> KeptTakes(const std::filesystem::path& listFolder, std::uint8_t language, const std::string& prompt) {
  return NumbersIn(listFolder / LanguageFolder(language), prompt, false);
}

// Reads the folder once for all prompts, where KeptTakes would read it for each. A prompt without
// takes has no entry, so look it up with find rather than at.
std::map<std::string, std::vector<int>> EveryKeptTake(const std::filesystem::path& listFolder, std::uint8_t language) {
  std::map<std::string, std::vector<int>> kept;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(listFolder / LanguageFolder(language), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::u8string file = it->path().filename().u8string();
    const std::string_view name(reinterpret_cast<const char*>(file.data()), file.size());
    // A prompt's name has no '-': the last one comes before the number.
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) continue;
    const std::string prompt(name.substr(0, dash));
    if (const int number = NumberIn(name, prompt, false); number > 0) kept[prompt].push_back(number);
  }
  for (auto& [prompt, numbers] : kept) std::sort(numbers.begin(), numbers.end());
  return kept;
}

int SaveTake(const std::filesystem::path& listFolder, std::uint8_t language, const std::string& prompt,
             std::span<const std::int16_t> samples, std::uint32_t rate) {
  const std::filesystem::path folder = listFolder / LanguageFolder(language);
  MakeFolder(folder);
  const std::vector<std::uint8_t> wav = TakeWav(samples, rate);
  // Any capitals count here, since on a file system that ignores case "Intro-3.wav" and
  // "intro-3.wav" are one file.
  std::vector<int> used = NumbersIn(folder, prompt, true);
  const std::vector<int> discarded = NumbersIn(folder / kDiscardedFolderName, prompt, true);
  used.insert(used.end(), discarded.begin(), discarded.end());
  // Gaps are not filled: with 1, 2 and 4 kept and 5 discarded, the next is 6. A number used again
  // after a discard would collide in the discarded folder when that take is discarded too.
  int number = used.empty() ? 1 : *std::max_element(used.begin(), used.end()) + 1;
  // Another studio on the same list may take the number first: the next.
  for (int attempt = 1;; ++attempt, ++number) {
    try {
      SaveNewFile(folder / FileName(prompt, number), wav);
      return number;
    } catch (const EWouldReplaceError&) {
      // Only a name already taken leads to another try. From 7 on, the numbers 7 to 106 are tried
      // before the error goes to the caller; other failures go there at once.
      if (attempt == kNumbersTried) throw;
    }
  }
}

void DiscardTake(const std::filesystem::path& listFolder, std::uint8_t language, const std::string& prompt,
                 int number) {
  const std::filesystem::path folder = listFolder / LanguageFolder(language);
  const std::filesystem::path from = folder / FileName(prompt, number);
  const std::filesystem::path to = folder / kDiscardedFolderName / FileName(prompt, number);
  // Made before the move, because rename does not create the folder it moves into.
  MakeFolder(to.parent_path());
  std::error_code ec;
  // Asked first because std::filesystem::rename replaces an existing file without a word, and the
  // take discarded earlier would be lost.
  if (std::filesystem::exists(to, ec)) {
    throw EWouldReplaceError("Cannot discard " + Quoted(EscapedAbsolutePath(from)) + ": " +
                             Quoted(EscapedAbsolutePath(to)) + " already exists");
  }
  std::filesystem::rename(from, to, ec);
  if (ec) throw EStreamError("Cannot discard " + Quoted(EscapedAbsolutePath(from)) + ": " + ec.message());
}

std::vector<std::uint8_t> TakeWav(std::span<const std::int16_t> samples, std::uint32_t rate) {
  const auto dataSize = static_cast<std::uint32_t>(samples.size_bytes());
  const auto header = MonoPcmWavHeader(dataSize, rate, 16);
  std::vector<std::uint8_t> wav(header.begin(), header.end());
  wav.resize(kWavHeaderSize + dataSize);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The cast keeps the bits of a negative sample: -2 becomes 0xFFFE, written as FE FF.
    // TakeFromWav casts back the same way.
    le::Write(&wav[kWavHeaderSize + 2 * i], static_cast<std::uint16_t>(samples[i]), 2);
  }
  return wav;
}

TakeSamples TakeFromWav(std::span<const std::uint8_t> wav, const std::string& label) {
  constexpr std::size_t kRateOffset = 24;
  if (wav.size() >= kWavHeaderSize) {
    const std::uint32_t rate = le::Read(&wav[kRateOffset], 4);
    const auto dataSize = static_cast<std::uint32_t>(wav.size() - kWavHeaderSize);
    // No chunks are parsed: the header a take of this size and rate would have is built and
    // compared byte for byte. Stereo, another sample width or a further chunk after the samples
    // thus fails, the last because the size in the file's header no longer agrees.
    const auto header = MonoPcmWavHeader(dataSize, rate, 16);
    // An odd size would leave half a sample at the end. A size of 0 passes and gives a take
    // without samples.
    if (rate > 0 && dataSize % 2 == 0 && std::equal(header.begin(), header.end(), wav.begin())) {
      TakeSamples take{std::vector<std::int16_t>(dataSize / 2), rate};
      for (std::size_t i = 0; i < take.samples.size(); ++i) {
        take.samples[i] = static_cast<std::int16_t>(le::Read(&wav[kWavHeaderSize + 2 * i], 2));
      }
      return take;
    }
  }
  throw ETakeError(Quoted(label) + " is not a take as the studio writes them (16-bit mono PCM WAV, " +
                   std::to_string(kWavHeaderSize) + "-byte header)");
}

TakeSamples ReadTake(const std::filesystem::path& file) {
  // The path goes along as the label, so that a refusal names the file.
  return TakeFromWav(ReadWholeFile(file, kMostTakeBytes), EscapedAbsolutePath(file));
}

}  // namespace tamberlo::takes
