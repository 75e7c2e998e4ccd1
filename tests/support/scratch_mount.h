#pragma once

// A small tmpfs of a test's own, for a full disk or a read-only folder.
// Mounting needs root; without it a test that asks for one skips.

#ifndef _WIN32
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures.h"

namespace tamberlo::testing {

inline bool IsRoot() { return ::geteuid() == 0; }

class ScratchMount {
 public:
  explicit ScratchMount(const std::string& options) : point_(dir_.path() / "mnt") {
    std::filesystem::create_directory(point_);
    mounted_ = IsRoot() && Run("mount -t tmpfs -o " + options + " tmpfs '" + point_.string() + "'");
  }
  ~ScratchMount() {
    if (mounted_) Run("umount '" + point_.string() + "'");
  }
  bool Mounted() const { return mounted_; }
  bool Remount(const std::string& options) { return Run("mount -o remount," + options + " '" + point_.string() + "'"); }
  const std::filesystem::path& Path() const { return point_; }

 private:
  bool Run(const std::string& command) const {
    return std::system((command + " 2>'" + (dir_.path() / "mount-errors").string() + "'").c_str()) == 0;
  }
  TempDir dir_;
  std::filesystem::path point_;
  bool mounted_ = false;
};

}  // namespace tamberlo::testing
#endif
