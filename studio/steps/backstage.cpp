/*
 * Runs posted jobs on worker threads and keeps what they hand back until Deliver runs it on its
 * caller's thread. One mutex guards the queue, the prompts running and held, and the finished
 * deliveries; it is let go while a job or a delivery runs. wake_ calls the workers when a job may
 * have become free to run, and finished_ tells FinishOnly and Hold that one has ended.
 */
#include "backstage.h"

#include <algorithm>
#include <exception>

namespace tamberlo::studio {
// The threads may start before this returns. workers_ is declared last, so the mutex and queues
// they use already exist.
Backstage::Backstage(std::size_t workers) {
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) workers_.emplace_back([this] { Work(); });
}

Backstage::~Backstage() {
  {
    const std::scoped_lock lock(mutex_);
    // Set under the lock, so that a worker between its test and its sleep cannot miss the wake.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void Backstage::Post(const std::string& prompt, const std::string& work, Job job, bool alone) {
  {
    const std::scoped_lock lock(mutex_);
    const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const Waiting& w) { return w.prompt == prompt && w.work == work; });
    if (same != waiting_.end()) {
      // The newer job keeps the older one's place in the queue.
      same->job = std::move(job);
      same->alone = alone;
    } else {
      waiting_.push_back({prompt, work, std::move(job), alone});
    }
  }
  wake_.notify_one();
}

void Backstage::Prefer(const std::string& prompt) {
  const std::scoped_lock lock(mutex_);
  std::stable_partition(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.prompt == prompt; });
}

void Backstage::DropWaiting() {
  const std::scoped_lock lock(mutex_);
  waiting_.clear();
}

void Backstage::FinishOnly(const std::string& prompt, const std::string& work) {
  std::unique_lock lock(mutex_);
  std::erase_if(waiting_, [&](const Waiting& w) { return w.prompt != prompt || w.work != work; });
  // The kept job must be free to begin: while the calling thread has a Hold on its prompt, this
  // would wait forever.
  finished_.wait(lock, [&] { return waiting_.empty() && !running_.contains(prompt); });
}

void Backstage::Deliver() {
  std::vector<Delivery> done;
  {
    const std::scoped_lock lock(mutex_);
    // Taken out so that deliveries run unlocked and may Post in turn. Jobs that finish meanwhile
    // wait for the next call.
    done.swap(done_);
  }
  // One that fails (a build refused) leaves the others to be delivered.
  std::exception_ptr failed;
  for (Delivery& delivery : done) {
    try {
      delivery();
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

bool Backstage::Idle() const {
  const std::scoped_lock lock(mutex_);
  return waiting_.empty() && running_.empty() && done_.empty();
}

bool Backstage::MayRun(const Waiting& job) const {
  if (aloneRunning_ || (job.alone && !running_.empty())) return false;
  // A job for every prompt reads all their files, so a single Hold on any prompt keeps it back.
  return job.prompt == kEveryPrompt ? held_.empty() : !held_.contains(job.prompt);
}

bool Backstage::Touches(const std::string& prompt) const {
  return running_.contains(prompt) || running_.contains(kEveryPrompt);
}

Backstage::Hold::Hold(Backstage& backstage, std::string prompt) : backstage_(backstage), prompt_(std::move(prompt)) {
  std::unique_lock lock(backstage_.mutex_);
  // Held before the wait, so that no further job of the prompt can begin meanwhile.
  backstage_.held_.insert(prompt_);
  backstage_.finished_.wait(lock, [&] { return !backstage_.Touches(prompt_); });
}

Backstage::Hold::~Hold() {
  {
    const std::scoped_lock lock(backstage_.mutex_);
    // Erased by iterator: erasing by value would also end other Holds on the same prompt.
    backstage_.held_.erase(backstage_.held_.find(prompt_));
  }
  backstage_.wake_.notify_all();
}

void Backstage::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    // The first that may run, but none past a job that waits to run alone.
    const auto next = [&] {
      for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (MayRun(*it)) return it;
        // Were later jobs let past, they could keep running_ filled and the one alone might never
        // begin.
        if (it->alone) break;
      }
      return waiting_.end();
    };
    wake_.wait(lock, [&] { return stopping_ || next() != waiting_.end(); });
    if (stopping_) return;
    const auto chosen = next();
    Job job = std::move(chosen->job);
    const std::string prompt = chosen->prompt;
    const bool alone = chosen->alone;
    waiting_.erase(chosen);
    const auto running = running_.insert(prompt);
    // Overwrites no other job's flag, since MayRun lets nothing begin while one runs alone.
    aloneRunning_ = alone;
    lock.unlock();
    Delivery delivery;
    try {
      delivery = job();
    } catch (...) {
      // A job says its own failures in what it delivers; one that throws
      // anyway has nothing to deliver.
    }
    // Frees what the job captured while unlocked, and before anyone waiting is told that it has
    // ended.
    job = nullptr;
    lock.lock();
    running_.erase(running);
    if (alone) aloneRunning_ = false;
    if (delivery) done_.push_back(std::move(delivery));
    finished_.notify_all();
    wake_.notify_all();  // a job that waits to run alone, or behind one
  }
}

}  // namespace tamberlo::studio
