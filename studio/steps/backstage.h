#pragma once

// Work the studio does off the window's thread, so that the window never
// waits for it: finding the states, checking takes, measuring what the
// device plays. Each job runs on a thread of the backstage's own and hands
// back what to do with its result, which the steps take when they ask for
// it, on their own thread (the view's timer): the steps' state is never
// touched from another thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tamberlo::studio {

class Backstage {
 public:
  using Delivery = std::function<void()>;  // run on the steps' thread
  using Job = std::function<Delivery()>;   // run on a worker's; what it throws is dropped with it
  // The prompt of a job that reads every prompt's files.
  static inline const std::string kEveryPrompt = "*";

  // Jobs run side by side on workers threads (one at least).
  explicit Backstage(std::size_t workers);
  // Waits for the jobs being done; the rest are dropped.
  ~Backstage();
  Backstage(const Backstage&) = delete;
  Backstage& operator=(const Backstage&) = delete;

  // Jobs begin in the order posted; one posted for what another waiting
  // one does (the same work on the same prompt) takes its place. A job
  // alone runs with no other beside it: the speech engine speaks in
  // processes forked from the one that asks, which must not be forked
  // while another thread of it is in the middle of its work.
  void Post(const std::string& prompt, const std::string& work, Job job, bool alone = false);
  // The prompt's jobs that wait begin next.
  void Prefer(const std::string& prompt);
  // Every job not yet begun is dropped.
  void DropWaiting();
  // Every job not yet begun but that of prompt and work is dropped, and
  // that one done (not yet delivered) before this returns.
  void FinishOnly(const std::string& prompt, const std::string& work);
  // Runs the deliveries of the jobs done since the last call, in the order
  // they were done, and then throws what the first that threw threw.
  void Deliver();
  // Nothing waits, runs or is left to deliver.
  bool Idle() const;

  // While a Hold lives, no job of its prompt (nor of every prompt) runs:
  // the prompt's files are to be moved, which Windows refuses while they
  // are open. It waits for those running.
  class Hold {
   public:
    Hold(Backstage& backstage, std::string prompt);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Backstage& backstage_;
    std::string prompt_;
  };

 private:
  struct Waiting {
    std::string prompt;
    std::string work;
    Job job;
    bool alone = false;
  };
  bool MayRun(const Waiting& job) const;
  bool Touches(const std::string& prompt) const;  // a running job reads its files
  void Work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::condition_variable finished_;
  std::deque<Waiting> waiting_;
  std::multiset<std::string> running_;  // the prompts of the jobs running
  bool aloneRunning_ = false;
  std::multiset<std::string> held_;
  std::vector<Delivery> done_;
  std::vector<std::thread> workers_;
};

}  // namespace tamberlo::studio
