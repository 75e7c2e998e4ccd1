#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "parallel.h"
#include "tamberlo/message_text.h"
#include "tamberlo/prepare_batch.h"
#include "tamberlo/processors.h"

namespace tamberlo::prepare {
namespace {

constexpr std::size_t kOutcomesAheadPerWorker = 2;  // converted but not yet handed on
// Memory a worker's heap keeps free for its next recording rather than
// give back to the system: a recording's buffers and the sound file
// library's take a few hundred KiB.
constexpr int kKeptFreeBytes = 1024 * 1024;

// The C library gives free memory at the top of a heap back beyond 128 KiB,
// so that each recording's buffers were given back and taken again: a
// madvise, every worker's processor interrupted to forget the pages, and
// the pages faulted in afresh (478 madvise calls in a prepare of 256
// prompts, 44 now). At most kKeptFreeBytes a worker's heap is kept instead.
void KeepFreedMemoryForTheNextRecording() {
#ifdef __GLIBC__
  static const bool once = [] { return mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes) == 1; }();
  static_cast<void>(once);
#endif
}

}  // namespace

std::size_t Workers(std::size_t tasks) {
  return std::clamp<std::size_t>(UsableProcessors(), 1, std::max<std::size_t>(tasks, 1));
}

void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) task(i);
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < Workers(count); ++i) threads.emplace_back(work);
  work();
  for (auto& thread : threads) thread.join();
}

std::size_t OutcomesHeldAtMost(std::size_t files) { return Workers(files) * kOutcomesAheadPerWorker; }

namespace {

// Hands outcomes made by many workers on in the order of their files, and
// lets a worker take a file only while few enough outcomes wait.
class OrderedHandOff {
 public:
  OrderedHandOff(std::size_t files, std::size_t ahead) : files_(files), ahead_(ahead) {}

  // The next file for a worker; nullopt when there is none or all stop.
  std::optional<std::size_t> TakeFile() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || next_ >= files_ || next_ < handed_ + ahead_; });
    if (stopping_ || next_ >= files_) return std::nullopt;
    return next_++;
  }
  void Put(std::size_t index, Outcome outcome) {
    {
      std::lock_guard lock(mutex_);
      ready_.emplace(index, std::move(outcome));
    }
    changed_.notify_all();
  }
  // The outcome of the next file in order, once it is made.
  Outcome WaitForNext() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_.count(handed_) > 0; });
    Outcome outcome = std::move(ready_.at(handed_));
    ready_.erase(handed_);
    return outcome;
  }
  void MarkHanded() {
    Change([&] { ++handed_; });
  }
  bool AllHanded() {
    std::lock_guard lock(mutex_);
    return handed_ >= files_;
  }
  void Stop() {
    Change([&] { stopping_ = true; });
  }

 private:
  template <typename Update>
  void Change(Update update) {
    {
      std::lock_guard lock(mutex_);
      update();
    }
    changed_.notify_all();
  }

  const std::size_t files_;
  const std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, Outcome> ready_;
  std::size_t next_ = 0;    // the next file a worker takes
  std::size_t handed_ = 0;  // outcomes handed on so far
  bool stopping_ = false;
};

// A file prepared in a worker, its failure kept as the outcome's error.
Outcome PrepareInWorker(const std::filesystem::path& file, const PrepareOne& prepareOne,
                        const std::function<void(Outcome&)>& inWorker) {
  Outcome outcome{file, {}, 0, {}};
  try {
    prepareOne(outcome);
    if (inWorker) inWorker(outcome);
  } catch (const Exception& e) {
    outcome.error = e.MessageWithDetail();
  } catch (const std::exception& e) {
    outcome.error = EscapedAbsolutePath(file) + ": " + e.what();
  }
  return outcome;
}

}  // namespace

void PrepareAll(std::span<const std::filesystem::path> files, const Options& options,
                const std::function<void(Outcome&)>& onReady, const std::function<void(Outcome&)>& inWorker) {
  const auto prepareOne = [&](Outcome& outcome) {
    outcome.prepared = PrepareFile(outcome.input, options);
    outcome.sampleBytes = outcome.prepared.samples.size();
  };
  PrepareAll(files, prepareOne, onReady, inWorker);
}

void PrepareAll(std::span<const std::filesystem::path> files, const PrepareOne& prepareOne,
                const std::function<void(Outcome&)>& onReady, const std::function<void(Outcome&)>& inWorker) {
  KeepFreedMemoryForTheNextRecording();
  OrderedHandOff handOff(files.size(), OutcomesHeldAtMost(files.size()));
  const auto work = [&] {
    while (const std::optional<std::size_t> index = handOff.TakeFile()) {
      handOff.Put(*index, PrepareInWorker(files[*index], prepareOne, inWorker));
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < Workers(files.size()); ++i) threads.emplace_back(work);
  try {
    while (!handOff.AllHanded()) {
      Outcome outcome = handOff.WaitForNext();
      onReady(outcome);
      handOff.MarkHanded();
    }
  } catch (...) {
    handOff.Stop();
    for (auto& thread : threads) thread.join();
    throw;
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace tamberlo::prepare
