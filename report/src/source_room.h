#pragma once

// The room the report's workers share for the sources they hold whole
// (a recording at its own rate, as levels): each takes its source's bytes
// before reading it, and waits while they do not fit beside the others'.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "tamberlo/prepare.h"

namespace tamberlo::report {

class SourceRoom {
 public:
  explicit SourceRoom(std::uint64_t bytes) : limit_(bytes) {}

  // What one worker holds, given back when it goes.
  class Taken {
   public:
    Taken() = default;
    Taken(SourceRoom* room, std::uint64_t bytes) : room_(room), bytes_(bytes) {}
    Taken(Taken&& other) noexcept : room_(other.room_), bytes_(other.bytes_) { other.room_ = nullptr; }
    Taken& operator=(Taken&& other) noexcept {
      if (this != &other) {
        GiveBack();
        room_ = other.room_;
        bytes_ = other.bytes_;
        other.room_ = nullptr;
      }
      return *this;
    }
    ~Taken() { GiveBack(); }

   private:
    void GiveBack() {
      if (room_ != nullptr) room_->Give(bytes_);
      room_ = nullptr;
    }
    SourceRoom* room_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until bytes fit beside what the others hold, or nothing else is
  // held (a source larger than the room is read alone), and takes them.
  Taken Take(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    given_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= limit_; });
    held_ += bytes;
    return Taken(this, bytes);
  }

 private:
  void Give(std::uint64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      held_ -= bytes;
    }
    given_.notify_all();
  }

  const std::uint64_t limit_;
  std::mutex mutex_;
  std::condition_variable given_;
  std::uint64_t held_ = 0;
};

// What reading file whole as its source takes: its frames as levels, from
// its header (as many as one recording may hold when the header does not
// say); nothing for a file that cannot be read, which is refused before
// anything is held.
std::uint64_t SourceBytes(const std::filesystem::path& file, const prepare::Options& options);

}  // namespace tamberlo::report
