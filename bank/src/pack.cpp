#include "tamberlo/pack.h"

namespace tamberlo {

ScanResult PackFolder(VoiceBank& bank, const std::filesystem::path& folder, std::uint8_t language,
                      const PackObserver& observer, const RecordingReader& reader,
                      const std::filesystem::path& listingFile) {
  bank.FillImage();
  RecordingNames names;
  ScanResult scan = ScanRecordingFolder(folder, names, listingFile);
  bank.RecordingCount = scan.count;
  bank.SetLanguage(language);
  bank.PackRecordings(folder, names, bank.RecordingCount, observer, reader);
  return scan;
}

}  // namespace tamberlo
