#pragma once

// Files the tests make for themselves: a temporary folder, WAV recordings
// with hand-written headers, and whole-file reads and writes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tamberlo/errors.h"

namespace tamberlo::testing {

// The message of the Exception that call throws, or "(no exception)".
template <typename Call>
std::string MessageOf(Call&& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// Names each case of a parameter table after its label field.
struct CaseLabel {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.label);
  }
};

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A canonical 44-byte header for 8-bit mono PCM at 8000 Hz, then samples.
// dataSizeField overrides the data size written at bytes 40-43.
Bytes Wav(const Bytes& samples, std::optional<std::uint32_t> dataSizeField = std::nullopt);

// A 16-bit PCM WAV with a hand-written 44-byte header: each level (-1 to
// 1, full scale 32767) is one frame, the same on every channel.
Bytes Wav16(const std::vector<double>& levels, std::uint32_t rate, std::uint16_t channels = 1);

// Every entry's samples of an archive, by number, read by hand: index
// entry n at byte 16 + 8 n gives offset and length, each 3 bytes
// little-endian and a byte after; 0xFF fills an unused one.
std::map<int, Bytes> ArchiveEntries(const Bytes& archive);

// The bytes of base64 text (RFC 4648), padding and all.
Bytes FromBase64(const std::string& text);

// n samples of a pattern that covers many byte values.
Bytes Samples(std::size_t n, std::uint8_t seed = 0);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
Bytes ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

// The system's own text for the errors the tests provoke.
std::string NoSuchFileText();    // a file that does not exist
std::string NoSuchFolderText();  // a file in a folder that does not exist
std::string IsAFolderText();     // a folder opened as a file
std::string NotAFolderText();    // a file searched as a folder
#ifdef _WIN32
std::string SystemText(unsigned long windowsErrorCode);
#endif

// A name given in UTF-8, whatever the system's own encoding of names.
std::filesystem::path Utf8Name(const std::string& utf8);

// The names in a folder, sorted, for checking what a failed save left.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Copies the voice data of Debian's eSpeak NG package into
// folder/espeak-ng-data, for a test that points the engine at it
// (ESPEAK_DATA_PATH=folder) or changes it; false where the system has none
// where Debian puts it.
bool CopySystemVoiceData(const std::filesystem::path& folder);

// Changes the working folder for the lifetime of the object.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& path);
  ~WorkingDirectory();

 private:
  std::filesystem::path previous_;
};

}  // namespace tamberlo::testing
