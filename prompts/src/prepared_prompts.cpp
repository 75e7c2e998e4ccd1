#include "prepared_prompts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "cache_keys.h"
#include "prompt_label.h"
#include "tamberlo/errors.h"
#include "tamberlo/message_text.h"
#include "tamberlo/processors.h"
#include "tamberlo/voice_bank.h"
#include "voice_lines.h"

namespace tamberlo::prompts {
namespace {

// What the cache hands out before any of it is used: twice the samples a
// bank holds, so that a list whose prompts do not fit is refused by its
// budget, not by the memory its cached prompts take.
constexpr std::uint64_t kMostTakenAhead = 2 * kMaxSampleData;

// A placeholder is prepared under this name and kept in the cache so, and
// its messages then name the prompt: one entry serves the same text on
// any line.
constexpr std::string_view kAnyPlaceholder = "{placeholder}";

std::string Named(std::string text, const std::string& name) {
  for (std::size_t at = 0; (at = text.find(kAnyPlaceholder, at)) != std::string::npos; at += name.size())
    text.replace(at, kAnyPlaceholder.size(), name);
  return text;
}

std::string PlaceholderName(const Prompt& prompt) { return "placeholder for " + PromptLabel(prompt); }

bool IsSilent(const std::vector<std::uint8_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::uint8_t s) { return s == kZeroLevel; });
}

PlaceholderOutcome Prepared(const Prompt& prompt, prepare::Prepared prepared, bool cached) {
  PlaceholderOutcome made;
  made.outcome.input = PlaceholderName(prompt);
  for (std::string& warning : prepared.warnings) warning = Named(std::move(warning), PlaceholderName(prompt));
  made.outcome.sampleBytes = prepared.samples.size();
  made.silent = IsSilent(prepared.samples);
  made.outcome.prepared = std::move(prepared);
  made.cached = cached;
  return made;
}

// Prepares what was spoken for prompt, and keeps it in the cache.
PlaceholderOutcome PrepareSpoken(const Prompt& prompt, SpokenText& spoken, const prepare::Options& options,
                                 PreparedCache* cache, const std::string& key) {
  if (!spoken.problem.empty()) {
    PlaceholderOutcome failed;
    failed.outcome.input = PlaceholderName(prompt);
    failed.outcome.error = spoken.problem;
    return failed;
  }
  try {
    prepare::Prepared prepared = prepare::PrepareBytes(spoken.wav, std::string(kAnyPlaceholder), options);
    spoken.wav = {};
    if (cache != nullptr) cache->Store(key, prepared);
    return Prepared(prompt, std::move(prepared), false);
  } catch (const Exception& e) {
    PlaceholderOutcome failed;
    failed.outcome.input = PlaceholderName(prompt);
    failed.outcome.error = Named(e.MessageWithDetail(), PlaceholderName(prompt));
    return failed;
  } catch (const std::exception& e) {
    PlaceholderOutcome failed;
    failed.outcome.input = PlaceholderName(prompt);
    failed.outcome.error = "Cannot prepare the " + PlaceholderName(prompt) + ": " + e.what();
    return failed;
  }
}

// Outcomes made in any order on many threads, handed on in order on the
// caller's.
template <typename Made>
class InOrder {
 public:
  InOrder(std::size_t count, const std::function<void(std::size_t, Made&)>& onReady)
      : ready_(count), onReady_(onReady) {}

  void Put(std::size_t index, Made made) {
    {
      std::lock_guard lock(mutex_);
      ready_[index] = std::move(made);
    }
    changed_.notify_all();
  }
  // Hands on what is ready in order; when wait, until index end is handed.
  void HandOn(std::size_t end, bool wait) {
    std::unique_lock lock(mutex_);
    while (handed_ < end) {
      if (!ready_[handed_]) {
        if (!wait) return;
        changed_.wait(lock, [&] { return ready_[handed_].has_value(); });
      }
      Made made = std::move(*ready_[handed_]);
      ready_[handed_].reset();
      lock.unlock();
      onReady_(handed_, made);
      lock.lock();
      ++handed_;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<Made>> ready_;
  std::size_t handed_ = 0;
  const std::function<void(std::size_t, Made&)>& onReady_;
};

// Workers that prepare what was spoken, started with the first of it (so
// after the speaking process was forked), and each waited for when it goes.
class PreparingWorkers {
 public:
  using Job = std::function<void()>;
  explicit PreparingWorkers(std::size_t count) : count_(count) {}
  ~PreparingWorkers() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  PreparingWorkers(const PreparingWorkers&) = delete;
  PreparingWorkers& operator=(const PreparingWorkers&) = delete;

  // Queues job; waits while many are queued, which holds the speaking back.
  void Add(Job job) {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) {
      for (std::size_t i = 0; i < count_; ++i) threads_.emplace_back([this] { Work(); });
    }
    changed_.wait(lock, [&] { return jobs_.size() < 4 * count_ || stop_; });
    jobs_.push_back(std::move(job));
    changed_.notify_all();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return !jobs_.empty() || stop_; });
      if (stop_) return;  // the caller left early: what is queued is of no use
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      changed_.notify_all();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

// Calls work(i) for every i below count, on as many threads as there are
// processors (one for a few): the cache's entries are hundreds of small
// files, each read and checked whole. Returns once every call has; what
// work throws is lost, so it throws nothing.
void SideBySide(std::size_t count, const std::function<void(std::size_t)>& work) {
  constexpr std::size_t kEntriesAThread = 24;  // fewer are read in less time than a thread takes to start
  const std::size_t threads = std::min(UsableProcessors(), (count + kEntriesAThread - 1) / kEntriesAThread);
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i; (i = next++) < count;) {
      try {
        work(i);
      } catch (...) {
      }
    }
  };
  std::vector<std::thread> started;
  for (std::size_t t = 1; t < threads; ++t) started.emplace_back(run);
  run();
  for (std::thread& thread : started) thread.join();
}

// The entries of keys the cache holds (none for an empty key), found side
// by side, and no more once kMostTakenAhead bytes of samples were taken.
std::vector<std::optional<prepare::Prepared>> FindAll(PreparedCache& cache, const std::vector<std::string>& keys) {
  std::vector<std::optional<prepare::Prepared>> found(keys.size());
  std::atomic<std::uint64_t> taken{0};
  SideBySide(keys.size(), [&](std::size_t i) {
    if (keys[i].empty() || taken.load() > kMostTakenAhead) return;
    found[i] = cache.Find(keys[i]);
    if (found[i]) taken += found[i]->samples.size();
  });
  return found;
}

}  // namespace

Voice ResolveVoice(std::uint8_t language, const Voice& voice, PreparedCache* cache) {
  if (cache == nullptr) return ResolveVoice(language, voice);
  return ResolveVoiceAmong(language, voice, [&] {
    const std::string key = VoiceListKey(language);
    if (const std::optional<std::string> lines = cache->FindText(key)) return VoicesOfLines(*lines);
    const std::string lines = VoiceListLines(language);
    cache->StoreText(key, lines);
    return VoicesOfLines(lines);
  });
}

ChosenCache ChooseCache(const CacheOptions& options) {
  ChosenCache chosen;
  if (!options.use) return chosen;
  std::filesystem::path folder = options.folder.empty() ? UserCacheFolder(chosen.problem) : options.folder;
  if (!folder.empty()) chosen.cache = std::make_unique<PreparedCache>(std::move(folder));
  return chosen;
}

void SpeakAndPrepare(std::span<const Prompt> prompts, std::uint8_t language, const Voice& voice,
                     const prepare::Options& options, PreparedCache* cache,
                     const std::function<void(std::size_t, PlaceholderOutcome&)>& onReady) {
  InOrder<PlaceholderOutcome> inOrder(prompts.size(), onReady);
  std::vector<std::string> keys(prompts.size());
  std::vector<std::optional<prepare::Prepared>> found(prompts.size());
  if (cache != nullptr) {
    for (std::size_t i = 0; i < prompts.size(); ++i) keys[i] = PlaceholderKey(prompts[i].speech, voice, options);
    found = FindAll(*cache, keys);
  }
  std::vector<std::size_t> unspoken;  // not in the cache
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    if (found[i]) {
      inOrder.Put(i, Prepared(prompts[i], std::move(*found[i]), true));
    } else {
      unspoken.push_back(i);
    }
  }
  found.clear();
  inOrder.HandOn(unspoken.empty() ? prompts.size() : unspoken.front(), false);
  if (unspoken.empty()) return;

  std::vector<std::string> texts, labels;
  for (const std::size_t i : unspoken) {
    texts.push_back(prompts[i].speech);
    labels.push_back(PromptLabel(prompts[i]));
  }
  PreparingWorkers workers(std::min(UsableProcessors(), unspoken.size()));
  SpeakPlaceholders(texts, labels, language, voice, [&](std::size_t u, SpokenText& spoken) {
    const std::size_t i = unspoken[u];
    workers.Add([&, i, spoken = std::move(spoken)]() mutable {
      inOrder.Put(i, PrepareSpoken(prompts[i], spoken, options, cache, keys[i]));
    });
    inOrder.HandOn(prompts.size(), false);
  });
  inOrder.HandOn(prompts.size(), true);
}

void PrepareRecordings(std::span<const std::filesystem::path> files, const prepare::Options& options,
                       PreparedCache* cache, const std::function<void(std::size_t, RecordingOutcome&)>& onReady) {
  InOrder<RecordingOutcome> inOrder(files.size(), onReady);
  std::vector<std::string> keys(files.size());
  std::vector<std::optional<prepare::Prepared>> found(files.size());
  if (cache != nullptr) {
    // Each recording's bytes hashed side by side too (an unreadable one has
    // no key: its preparation says why).
    SideBySide(files.size(),
               [&](std::size_t i) { keys[i] = RecordingKey(DigestOf(files[i]), files[i].generic_string(), options); });
    found = FindAll(*cache, keys);
  }
  std::vector<std::filesystem::path> unprepared;  // not in the cache
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (found[i]) {
      RecordingOutcome hit{{files[i], std::move(*found[i]), 0, {}}, true};
      hit.outcome.sampleBytes = hit.outcome.prepared.samples.size();
      inOrder.Put(i, std::move(hit));
    } else {
      unprepared.push_back(files[i]);
      indices.push_back(i);
    }
  }
  found.clear();
  std::size_t next = 0;  // into unprepared
  inOrder.HandOn(indices.empty() ? files.size() : indices.front(), false);
  prepare::PrepareAll(
      unprepared, options,
      [&](prepare::Outcome& outcome) {
        const std::size_t i = indices[next++];
        inOrder.Put(i, RecordingOutcome{std::move(outcome), false});
        inOrder.HandOn(next < indices.size() ? indices[next] : files.size(), false);
      },
      [&](prepare::Outcome& outcome) {
        // Kept unless the file changed while it was prepared: its key is of
        // the bytes read before.
        const auto at = std::find(unprepared.begin(), unprepared.end(), outcome.input) - unprepared.begin();
        const std::string& key = keys[indices[static_cast<std::size_t>(at)]];
        if (cache != nullptr && !key.empty() && outcome.error.empty()) {
          try {
            if (RecordingKey(DigestOf(outcome.input), outcome.input.generic_string(), options) == key)
              cache->Store(key, outcome.prepared);
          } catch (const Exception&) {
          }
        }
      });
  inOrder.HandOn(files.size(), true);
}

}  // namespace tamberlo::prompts
