/*
 * Reads archives whole into memory, checks their index, and unpacks or compares the recordings in
 * them. One damaged or out-of-range index entry refuses the whole archive with EArchiveError.
 * Unpacking and comparing both begin with that inspection and cut their sample ranges from the
 * entries it returns without checking them again, so its bounds check is what keeps those ranges
 * inside the buffer. Unpacking then puts a WAV header before each range and saves the files as one
 * batch.
 */
#include "tamberlo/archive.h"

#include <algorithm>
#include <map>

#include "file_access.h"
#include "tamberlo/files.h"
#include "tamberlo/little_endian.h"
#include "tamberlo/message_text.h"
#include "tamberlo/scan.h"
#include "tamberlo/wav_format.h"

namespace tamberlo {
namespace {

// Two digits a byte with a space between, high half first: the bytes 0x05 0x2F give "05 2F".
std::string Hex(ConstIndexEntryBytes entry) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : entry) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace

// Byte 7 is left as it stands. DecodeIndexEntry takes an entry as in use only with FF there, so
// the caller's buffer must already hold it. Offset and length get three bytes each, so neither may
// exceed 16,777,215.
void EncodeIndexEntry(IndexEntryBytes entry, IndexEntry value) {
  le::Write(entry.data(), value.offset, 3);
  entry[3] = 0;
  le::Write(entry.data() + 4, value.length, 3);
}

IndexEntryState DecodeIndexEntry(ConstIndexEntryBytes entry, IndexEntry& value) {
  // The unused patterns have to be tested before the fixed bytes: all FF would fail the test of
  // byte 3 and all zeros that of byte 7, and both would count as damaged. value is set only for an
  // entry in use.
  if (std::all_of(entry.begin(), entry.end(), [](std::uint8_t b) { return b == 0xFF; }) ||
      std::all_of(entry.begin(), entry.end(), [](std::uint8_t b) { return b == 0; })) {
    return IndexEntryState::kUnused;
  }
  if (entry[3] != 0 || entry[7] != 0xFF) return IndexEntryState::kDamaged;
  value = {le::Read(entry.data(), 3), le::Read(entry.data() + 4, 3)};
  return IndexEntryState::kInUse;
}

ArchiveSummary InspectArchive(std::span<const std::uint8_t> archive, const std::string& label) {
  const std::string name = "Archive " + Quoted(label);
  if (archive.size() < kDataStart) {
    throw EArchiveError(name + " is " + GroupedNumber(archive.size()) + " bytes long, shorter than the " +
                        GroupedNumber(kDataStart) + " bytes of its header and index");
  }
  ArchiveSummary summary;
  summary.language = archive[0];
  summary.dataSize = archive.size() - kDataStart;
  for (std::size_t k = 0; k < kIndexEntries; ++k) {
    const ConstIndexEntryBytes bytes = archive.subspan(IndexEntryOffset(k)).first<kIndexEntrySize>();
    IndexEntry entry;
    switch (DecodeIndexEntry(bytes, entry)) {
      case IndexEntryState::kUnused:
        continue;
      case IndexEntryState::kDamaged:
        throw EArchiveError(name + ": index entry " + std::to_string(k) + " is damaged (" + Hex(bytes) +
                            "): its byte 3 must be 00 and its byte 7 FF, or all its bytes FF when unused");
      case IndexEntryState::kInUse:
        break;
    }
    // end is one past the entry's last byte, so it may equal the archive's size. In an archive 100
    // bytes longer than kDataStart, an entry at kDataStart + 60 passes with length 40 and is
    // refused with 41. Entries that share bytes with each other pass.
    const std::uint64_t end = std::uint64_t{entry.offset} + entry.length;
    if (entry.offset < kDataStart || end > archive.size()) {
      throw EArchiveError(name + ": index entry " + std::to_string(k) + " points at bytes " +
                          GroupedNumber(entry.offset) + " to " + GroupedNumber(end) +
                          ", outside the sample data from byte " + GroupedNumber(kDataStart) + " to " +
                          GroupedNumber(archive.size()));
    }
    // The number is the position in the index, not a running count: with only positions 0 and 2 in
    // use, the entries are numbered 0 and 2.
    summary.entries.push_back({static_cast<std::int32_t>(k), entry.offset, entry.length});
  }
  return summary;
}

std::vector<std::uint8_t> ReadArchiveFile(const std::filesystem::path& path) {
  // The callback has to throw: if it returned, ReadWholeFileWithin would go on to allocate and
  // read the file.
  return ReadWholeFileWithin(path, kMaxArchiveSize, [&](std::uint64_t size) {
    throw EArchiveError("Archive " + Quoted(EscapedAbsolutePath(path)) + " is " + GroupedNumber(size) +
                        " bytes long; an archive is at most " + GroupedNumber(kMaxArchiveSize) + " bytes");
  });
}

ArchiveSummary InspectArchiveFile(const std::filesystem::path& path) {
  return InspectArchive(ReadArchiveFile(path), EscapedAbsolutePath(path));
}

UnpackResult UnpackArchive(const std::filesystem::path& archiveFile, const std::filesystem::path& folder,
                           const UnpackOptions& options) {
  kUnpackRateRange.Check(options.rate);
  const std::vector<std::uint8_t> bytes = ReadArchiveFile(archiveFile);
  const ArchiveSummary summary = InspectArchive(bytes, EscapedAbsolutePath(archiveFile));

  // files only views these bytes, so wavs has to live until SaveFiles returns.
  std::vector<std::vector<std::uint8_t>> wavs;
  std::vector<FileToSave> files;
  wavs.reserve(summary.entries.size());
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : summary.entries) {
    paths.push_back(folder / (std::to_string(entry.number) + ".wav"));
    wavs.push_back(PlainWavFile(std::span(bytes).subspan(entry.offset, entry.length), options.rate));
    files.push_back({paths.back(), wavs.back()});
  }
  // Asked before the folder is made, so that a refusal leaves nothing new on the disk.
  if (!options.replaceExisting) RefuseReplacing(folder, paths, "the unpack");

  const MadeFolders made = MakeFolder(folder);
  try {
    SaveFiles(files);
  } catch (...) {
    // Removes only the folders this call made, and those only while empty; a folder that was there
    // before stays.
    made.RemoveIfEmpty();
    throw;
  }
  return {summary.entries};
}

ArchiveDiff DiffArchives(std::span<const std::uint8_t> before, const std::string& beforeLabel,
                         std::span<const std::uint8_t> after, const std::string& afterLabel) {
  const ArchiveSummary a = InspectArchive(before, beforeLabel);
  const ArchiveSummary b = InspectArchive(after, afterLabel);
  ArchiveDiff diff;
  diff.languageBefore = a.language;
  diff.languageAfter = b.language;
  // This compares the whole archives, the loop below only the samples. Recordings that merely
  // moved to other offsets therefore set bytesDiffer without being listed as changes.
  diff.bytesDiffer = !std::equal(before.begin(), before.end(), after.begin(), after.end());
  std::map<std::int32_t, ArchiveEntry> old;
  for (const auto& entry : a.entries) old[entry.number] = entry;
  for (const auto& entry : b.entries) {
    const auto found = old.find(entry.number);
    if (found == old.end()) {
      diff.changes.push_back({EntryChange::Kind::kAdded, entry.number, 0, entry.length});
      continue;
    }
    const auto samplesBefore = before.subspan(found->second.offset, found->second.length);
    const auto samplesAfter = after.subspan(entry.offset, entry.length);
    if (!std::equal(samplesBefore.begin(), samplesBefore.end(), samplesAfter.begin(), samplesAfter.end())) {
      diff.changes.push_back({EntryChange::Kind::kChanged, entry.number, found->second.length, entry.length});
    }
    // A matched entry leaves the map, so what remains after the loop is in the first archive only.
    old.erase(found);
  }
  for (const auto& [number, entry] : old) {
    diff.changes.push_back({EntryChange::Kind::kRemoved, number, entry.length, 0});
  }
  // Removed entries were appended last. Entries 1, 2, 5 before and 1, 3, 5 after, with 5 altered,
  // stand here as 3, 5, 2 and are sorted to 2, 3, 5. Each number occurs at most once, so there are
  // no ties to keep in order.
  std::sort(diff.changes.begin(), diff.changes.end(),
            [](const EntryChange& x, const EntryChange& y) { return x.number < y.number; });
  return diff;
}

ArchiveDiff DiffArchiveFiles(const std::filesystem::path& before, const std::filesystem::path& after) {
  return DiffArchives(ReadArchiveFile(before), EscapedAbsolutePath(before), ReadArchiveFile(after),
                      EscapedAbsolutePath(after));
}

}  // namespace tamberlo
