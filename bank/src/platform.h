#pragma once

// The few file-system services the builder needs, over the system's own
// calls so that every failure carries the system's own text for it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tamberlo::platform {

class File {
 public:
  enum class Mode {
    kRead,            // an existing regular file, shared for reading only
    kCreateTruncate,  // created or emptied
    kCreateNew,       // created; fails if the name exists
  };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // On failure returns false and sets errorText to the system's text.
  bool Open(const std::filesystem::path& path, Mode mode, std::string& errorText);
  bool IsOpen() const;
  bool Size(std::uint64_t& size);
  // Reads until count bytes or the end of the file; returns the bytes read,
  // or -1 on a read error.
  std::ptrdiff_t ReadFully(void* buffer, std::size_t count);
  bool WriteAll(const void* data, std::size_t count);
  // Flushes the file's data to the device.
  bool Sync();
  bool Close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Renames from over to, replacing to if it exists.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& errorText);
void RemoveFileQuietly(const std::filesystem::path& path);

}  // namespace tamberlo::platform
