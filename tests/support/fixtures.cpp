/*
 * Gives tests files and folders to work on and ways to check them afterwards. Two scope-bound
 * objects change outside state and put it back: one makes and removes a folder, the other switches
 * the working folder. WAV bytes are built in memory on one shared header writer and reach the disk
 * through WriteFile, which, like ReadFile, handles whole files and throws runtime_error when one
 * cannot be opened. Expected error texts come from the system on Windows and are fixed strings
 * elsewhere.
 */
#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tamberlo::testing {

// create_directory returns false for a name already taken, so path_ is a folder this very call
// made, and the destructor removes nothing that was there before. A taken name costs one of the
// 100 attempts; other errors throw filesystem_error at once.
TempDir::TempDir() {
  std::random_device entropy;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("tamberlo-test-" + std::to_string(entropy()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write access that a test may have taken away before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A folder gets its rights here before increment steps into it; in the other order a closed
    // folder could not be read.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  // The walk yields only what lies below path_, so the top folder needs its own turn: without
  // write access its entries cannot be deleted.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

namespace {
// Lowest byte first: 8000 (0x1F40) in 4 bytes gives 40 1F 00 00. bytes must not exceed 4, since
// shifting this type by 32 is undefined.
void PutLittleEndian(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutTag(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}
}  // namespace

namespace {
// The canonical 44-byte header of PCM, field by field.
Bytes PcmHeader(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t dataSize,
                std::uint32_t dataSizeField) {
  const std::uint32_t frameBytes = channels * bits / 8u;
  Bytes out;
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data.
  // It takes the true size even when dataSizeField claims another.
  PutLittleEndian(out, 36 + dataSize, 4);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutLittleEndian(out, 16, 4);                 // fmt chunk size
  PutLittleEndian(out, 1, 2);                  // PCM
  PutLittleEndian(out, channels, 2);           // channels
  PutLittleEndian(out, rate, 4);               // frames per second
  PutLittleEndian(out, rate * frameBytes, 4);  // bytes per second
  PutLittleEndian(out, frameBytes, 2);         // block align
  PutLittleEndian(out, bits, 2);               // bits per sample
  PutTag(out, "data");
  PutLittleEndian(out, dataSizeField, 4);
  return out;
}
}  // namespace

Bytes Wav16(const std::vector<double>& levels, std::uint32_t rate, std::uint16_t channels) {
  const auto dataSize = static_cast<std::uint32_t>(levels.size() * 2 * channels);
  Bytes out = PcmHeader(channels, rate, 16, dataSize, dataSize);
  for (double level : levels) {
    // Clamping first keeps the result within 16 bits. A level of 0.5 gives 16383.5, rounded away
    // from zero to 16384; -1 gives -32767, so -32768 never occurs.
    const auto value = static_cast<std::int16_t>(std::lround(std::clamp(level, -1.0, 1.0) * 32767));
    for (std::uint16_t c = 0; c < channels; ++c) PutLittleEndian(out, static_cast<std::uint16_t>(value), 2);
  }
  return out;
}

Bytes Wav(const Bytes& samples, std::optional<std::uint32_t> dataSizeField) {
  const auto n = static_cast<std::uint32_t>(samples.size());
  Bytes out = PcmHeader(1, 8000, 8, n, dataSizeField.value_or(n));
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

Bytes Samples(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  // As 7 is odd, its steps run through all 256 values before repeating; i / 256 then shifts each
  // further block by one. With seed 0, sample 256 is 1, not 0, so neighbouring blocks differ.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 256);
  return out;
}

namespace {
// Opened by the name's own form: file streams narrow a wide name through
// the ANSI code page on Windows, which loses what it cannot hold.
std::FILE* OpenFile(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

std::string Printable(const std::filesystem::path& path) {
  const auto utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}
}  // namespace

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::FILE* file = OpenFile(path, true);
  const bool written =
      file != nullptr && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  // fclose runs even after a short write, so the handle is released, and its result counts too:
  // buffered bytes may fail to reach the disk only at this point.
  if (file == nullptr || std::fclose(file) != 0 || !written)
    throw std::runtime_error("cannot write " + Printable(path));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::FILE* file = OpenFile(path, false);
  if (file == nullptr) throw std::runtime_error("cannot read " + Printable(path));
  Bytes bytes;
  std::uint8_t chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

std::string ReadText(const std::filesystem::path& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

#ifdef _WIN32
namespace {
// FormatMessageW's text, less its line end and final full stop.
std::string WindowsText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call wants the address of the pointer, hence the cast,
  // and the text it allocates goes back through LocalFree once copied.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  const auto utf8 = std::filesystem::path(text).u8string();
  return std::string(utf8.begin(), utf8.end());
}
}  // namespace
std::string SystemText(unsigned long windowsErrorCode) { return WindowsText(windowsErrorCode); }
std::string NoSuchFileText() { return WindowsText(ERROR_FILE_NOT_FOUND); }
std::string NoSuchFolderText() { return WindowsText(ERROR_PATH_NOT_FOUND); }
std::string IsAFolderText() { return WindowsText(ERROR_ACCESS_DENIED); }
std::string NotAFolderText() { return WindowsText(ERROR_DIRECTORY); }
#else
// POSIX reports ENOENT for a missing file and a missing parent folder alike, so these two texts
// are the same.
std::string NoSuchFileText() { return "No such file or directory"; }
std::string NoSuchFolderText() { return "No such file or directory"; }
std::string IsAFolderText() { return "Is a directory"; }
std::string NotAFolderText() { return "Not a directory"; }
#endif

std::map<int, Bytes> ArchiveEntries(const Bytes& archive) {
  std::map<int, Bytes> entries;
  // Three bytes, lowest first: 10 08 00 reads as 0x000810 = 2064, the first byte after the 256
  // index entries. An archive that ends inside its index makes at() throw out_of_range.
  const auto word = [&](std::size_t at) {
    return std::uint32_t{archive.at(at)} | std::uint32_t{archive.at(at + 1)} << 8 |
           std::uint32_t{archive.at(at + 2)} << 16;
  };
  for (int n = 0; n < 256; ++n) {
    const std::size_t at = 16 + 8 * static_cast<std::size_t>(n);
    if (archive.at(at) == 0xFF && archive.at(at + 1) == 0xFF && archive.at(at + 2) == 0xFF) continue;
    const std::uint32_t offset = word(at), length = word(at + 4);
    // An entry that reaches past the end is left out; one of length 0 stays, as an empty vector.
    if (std::size_t{offset} + length > archive.size()) continue;
    entries[n].assign(archive.begin() + offset, archive.begin() + offset + length);
  }
  return entries;
}

Bytes FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  std::uint32_t word = 0;
  int bits = 0;
  for (const char c : text) {
    const std::size_t value = digits.find(c);
    if (value == std::string::npos) continue;  // padding
    // For TQ==, T is 19 and Q is 16, so word is 1232 with 12 bits; shifted right by 4 that gives
    // 77, the letter M, and the 4 bits left over are dropped. Older bits may run off the top of
    // word, as only the low ones are still needed.
    word = word << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(word >> bits));
    }
  }
  return out;
}

std::filesystem::path Utf8Name(const std::string& utf8) {
  // The u8string marks the text as UTF-8; a plain string would be read in the ANSI code page on
  // Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool CopySystemVoiceData(const std::filesystem::path& folder) {
  const std::filesystem::path system = "/usr/lib/x86_64-linux-gnu/espeak-ng-data";
  if (!std::filesystem::exists(system)) return false;
  std::filesystem::create_directories(folder);
  std::filesystem::copy(system, folder / "espeak-ng-data", std::filesystem::copy_options::recursive);
  return true;
}

// The old folder is saved before the change. The setting belongs to the whole process, so nested
// objects must end in reverse order to restore it correctly.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace tamberlo::testing
