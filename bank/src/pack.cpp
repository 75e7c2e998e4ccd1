/*
 * Starts a bank from a folder of recordings. BeginFolderPack resets the bank and scans the folder;
 * PackFolder then packs the names that scan was given to fill.
 */
#include "tamberlo/pack.h"

namespace tamberlo {

ScanResult BeginFolderPack(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& options,
                           bool prepared, RecordingNames& names, const std::filesystem::path& listingFile) {
  // A gain in the options wins; otherwise the default depends on whether the recordings are
  // prepared.
  bank.StartNewBank(LanguageOf(options.language).code, options.gain.value_or(DefaultGain(prepared)));
  ScanResult scan = ScanRecordingFolder(folder, names, listingFile);
  bank.RecordingCount = scan.count;
  return scan;
}

ScanResult PackFolder(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& options,
                      const PackObserver& observer, const std::filesystem::path& listingFile) {
  RecordingNames names;
  ScanResult scan = BeginFolderPack(bank, folder, options, false, names, listingFile);
  bank.PackRecordings(folder, names, bank.RecordingCount, observer);
  return scan;
}

}  // namespace tamberlo
