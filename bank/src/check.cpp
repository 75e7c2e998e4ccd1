/*
 * Finds out which recordings of a folder are not plain WAV files or would be refused, without
 * writing an archive. One function reads just the start of each named file; the other loads every
 * listed recording in full through a scratch VoiceBank. The full check turns the exceptions it
 * catches per recording into refusal texts, so one bad file does not hide the problems of the
 * next.
 */
#include "tamberlo/check.h"

#include <algorithm>

#include "tamberlo/errors.h"
#include "tamberlo/files.h"
#include "tamberlo/message_text.h"
#include "tamberlo/recording_number.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo {

// Warnings do not count here, and a folder without recordings passes.
bool FolderCheck::Clean() const {
  return std::all_of(recordings.begin(), recordings.end(),
                     [](const RecordingCheck& r) { return r.notPlain.empty() && r.refusals.empty(); });
}

namespace {

// Enough of a recording's start for the chunks editors write before the
// samples (LIST, fact, bext) to be named.
constexpr std::size_t kChunksLookahead = 4096;

}  // namespace

std::vector<NotPlainRecording> NotPlainRecordings(const std::filesystem::path& folder,
                                                  std::span<const std::filesystem::path> names) {
  std::vector<NotPlainRecording> found;
  for (const auto& name : names) {
    std::uint64_t size = 0;
    std::vector<std::uint8_t> start;
    try {
      start = ReadFileStart(folder / name, kChunksLookahead, size);
    } catch (const Exception&) {
      // A file that cannot be read is left out of the result, not reported.
      continue;
    }
    // size is the whole file's, start at most its first kChunksLookahead bytes. A file of 100,000
    // bytes gives a start of 4,096 and a header of 44; one of 20 bytes gives 20 for both.
    const auto header = std::span<const std::uint8_t>(start).first(std::min(start.size(), kWavHeaderSize));
    if (PlainWavProblems(header, size).empty()) continue;
    found.push_back({name, WavFormatText(header, size), NotPlainReasons(start, size),
                     PackRefusal(header, size, EscapedAbsolutePath(folder / name))});
  }
  return found;
}

FolderCheck CheckRecordingFolder(const std::filesystem::path& folder, const std::filesystem::path& listingFile) {
  RecordingList list = ListRecordings(folder, listingFile, Unnumbered::kCollect);
  FolderCheck result;
  result.warnings = std::move(list.warnings);

  VoiceBank scratch;
  scratch.Gain = 1.0f;
  std::vector<std::uint8_t> file(kRecordingFileBufferSize);
  std::size_t packed = 0;
  for (const auto& name : list.names) {
    const std::filesystem::path path = folder / name;
    RecordingCheck check{name, {}, {}};
    // The number has its own try block, so that a recording with a bad number still has its
    // contents checked and can show both refusals.
    try {
      CheckIndexNumber(RecordingNumber(name), EscapedAbsolutePath(path));
    } catch (const Exception& e) {
      check.refusals.push_back(e.Message());
    }
    try {
      const auto size = static_cast<std::size_t>(LoadWholeFile(path, file));
      const auto bytes = std::span<const std::uint8_t>(file).first(size);
      check.notPlain = PlainWavProblems(bytes.first(std::min(size, kWavHeaderSize)), size);
      const auto samples = static_cast<std::size_t>(
          scratch.LoadRecordingSamplesFromBytes(bytes, EscapedAbsolutePath(path), scratch.SampleStaging));
      CheckDataAreaRoom(EscapedAbsolutePath(path), packed, samples);
      // Reached only when nothing above threw, so a refused recording takes no room. With 60, 50
      // and 30 bytes of samples and the second refused, the third is measured against 60, not 110.
      packed += samples;
    } catch (const Exception& e) {
      check.refusals.push_back(e.MessageWithDetail());
    }
    result.recordings.push_back(std::move(check));
  }
  for (const auto& name : list.unnumbered) {
    std::string reason;
    // Called only for the message it throws, which says why the name has no number.
    try {
      RecordingNumber(name);
    } catch (const EConvertError& e) {
      reason = e.Message();
    }
    result.recordings.push_back({name, {}, {"it has no recording number, so the scan stops at it: " + reason}});
  }
  return result;
}

}  // namespace tamberlo
