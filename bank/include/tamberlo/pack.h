#pragma once

#include <filesystem>
#include <optional>

#include "tamberlo/scan.h"
#include "tamberlo/settings.h"
#include "tamberlo/voice_bank.h"

namespace tamberlo {

struct PackOptions {
  std::uint8_t language = kDefaultLanguage;  // byte 0 of the archive
  std::optional<float> gain;                 // DefaultGain unless given
};

// The first steps of every folder pack: fill the image, scan the folder
// (writing the listing file) into names, set the language and the gain
// (DefaultGain(prepared) unless given). Returns the scan's result.
ScanResult BeginFolderPack(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& options,
                           bool prepared, RecordingNames& names,
                           const std::filesystem::path& listingFile = kListingFileName);

// The window's whole road from a folder to an archive image, for scripts:
// fill the image, scan the folder (writing the listing file), set the
// language and the gain, and pack every listed recording. The archive is
// then bank.ArchiveBytes(). Returns the scan's result (warnings, and a
// listing file that could not be written, which does not stop the pack).
ScanResult PackFolder(VoiceBank& bank, const std::filesystem::path& folder, const PackOptions& options,
                      const PackObserver& observer = {}, const std::filesystem::path& listingFile = kListingFileName);

}  // namespace tamberlo
