#include "tamberlo/pack.h"

namespace tamberlo {

ScanResult PackFolder(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& options,
                      const PackObserver& observer, const std::filesystem::path& listingFile) {
  bank.FillImage();
  RecordingNames names;
  ScanResult scan = ScanRecordingFolder(folder, names, listingFile);
  bank.RecordingCount = scan.count;
  bank.SetLanguage(LanguageOf(options.language).code);
  bank.Gain = options.gain.value_or(DefaultGain(false));
  bank.PackRecordings(folder, names, bank.RecordingCount, observer);
  return scan;
}

}  // namespace tamberlo
