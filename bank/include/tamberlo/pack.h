#pragma once

#include <filesystem>

#include "tamberlo/scan.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo {

// The window's whole road from a folder to an archive image, for scripts:
// fill the image, scan the folder (writing the listing file), set the
// language and the bank's Gain as given, and pack every listed recording.
// The archive is then bank.ArchiveBytes(). Returns the scan's result
// (warnings, and a listing file that could not be written, which does not
// stop the pack).
ScanResult PackFolder(VoiceBank& bank, const std::filesystem::path& folder, std::uint8_t language,
                      const PackObserver& observer = {}, const RecordingReader& reader = {},
                      const std::filesystem::path& listingFile = kListingFileName);

}  // namespace tamberlo
