// The registry of hidden temporary files that exist at this moment. It is
// read from a signal handler (or, on Windows, the console's control
// handler thread), so it is fixed storage and lock-free atomics only.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string_view>

#include "platform.h"
#include "tamberlo/archive_format.h"
#include "tamberlo/files.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tamberlo {
namespace platform {
namespace {

// The most files one save stages at once: an unpack stages one per index
// entry and keeps aside as many that they replace.
constexpr std::size_t kMostStagedBySave = 2 * kIndexEntries;
// With room to spare for smaller saves (a bank and its header) alongside.
constexpr int kSlots = 600;
static_assert(static_cast<std::size_t>(kSlots) >= kMostStagedBySave, "every file one save stages must have a slot");
constexpr std::size_t kNameUnits = 4096;  // longer names are not registered (nor cleaned up)

enum SlotState : int { kFree, kFilling, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  std::filesystem::path::value_type name[kNameUnits]{};
};

// Zero before the program starts, not filled at its start: 2.4 MiB that
// every run would touch (a tenth of a pack's time) though few are used.
constinit Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int RegisterTemporaryName(const std::filesystem::path& path) noexcept {
  const auto& native = path.native();
  if (native.size() >= kNameUnits) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
      native.copy(g_slots[i].name, native.size());
      g_slots[i].name[native.size()] = 0;
      g_slots[i].state.store(kReady);
      return i;
    }
  }
  return -1;
}

void UnregisterTemporaryName(int slot) noexcept {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(kFree);
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".tamberlo-";
constexpr std::string_view kTemporarySuffix = ".part";

unsigned long ThisProcess() {
#ifdef _WIN32
  return ::GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

}  // namespace

std::filesystem::path TemporaryName(const std::filesystem::path& folder) {
  thread_local std::mt19937_64 random{std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32)};
  // A short name of its own, so that an archive name near the system's
  // length limit still leaves room for it; the process's id tells a later
  // save whose it is.
  char name[64];
  std::snprintf(name, sizeof name, ".tamberlo-%lu-%016llx.part", ThisProcess(),
                static_cast<unsigned long long>(random()));
  return folder / name;
}

std::optional<unsigned long> TemporaryNameProcess(const std::filesystem::path& name) {
  const std::filesystem::path file = name.filename();
  const std::filesystem::path::string_type& native = file.native();
  // ".tamberlo-" PID "-" 16 hexadecimal digits ".part", in ASCII.
  const std::size_t end = native.size();
  if (end < kTemporaryPrefix.size() + 2 + 16 + kTemporarySuffix.size()) return std::nullopt;
  const auto matches = [&](std::size_t at, std::string_view text) {
    return std::equal(text.begin(), text.end(), native.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, auto b) { return static_cast<decltype(b)>(a) == b; });
  };
  if (!matches(0, kTemporaryPrefix) || !matches(end - kTemporarySuffix.size(), kTemporarySuffix)) return std::nullopt;
  const std::size_t dash = end - kTemporarySuffix.size() - 17;
  if (native[dash] != '-') return std::nullopt;
  const auto isHex = [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  for (std::size_t i = dash + 1; i < end - kTemporarySuffix.size(); ++i) {
    if (!isHex(native[i])) return std::nullopt;
  }
  unsigned long process = 0;
  const std::size_t first = kTemporaryPrefix.size();
  if (dash == first || dash - first > 10) return std::nullopt;
  for (std::size_t i = first; i < dash; ++i) {
    if (native[i] < '0' || native[i] > '9') return std::nullopt;
    process = process * 10 + static_cast<unsigned long>(native[i] - '0');
  }
  return process;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      pendingSlot_(other.pendingSlot_),
      file_(other.file_) {
  other.file_ = kNoFile;
  other.pendingSlot_ = -1;
  other.temporary_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    pendingSlot_ = other.pendingSlot_;
    file_ = other.file_;
    other.file_ = kNoFile;
    other.pendingSlot_ = -1;
    other.temporary_.clear();
  }
  return *this;
}

PendingFile::~PendingFile() { Discard(); }

}  // namespace platform

void RemovePendingTemporaryFiles() noexcept {
  // A name whose file was already renamed into place no longer exists, so
  // removing it again does nothing.
  for (auto& slot : platform::g_slots) {
    if (slot.state.load() != platform::kReady) continue;
#ifdef _WIN32
    ::DeleteFileW(slot.name);
#else
    ::unlink(slot.name);
#endif
  }
}

}  // namespace tamberlo
