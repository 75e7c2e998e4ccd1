/*
 * Keeps the last moments of sound from an input in a ring and records takes that begin with them.
 * The input calls Listen, Arrived and Ended, while the owner begins and ends takes and asks how
 * things stand. Everything the two share is guarded by mutex_. An input that ends leaves its
 * reason in problem_, and the next Open then starts over with a new one.
 */
#include "tamberlo/capture.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "tamberlo/levels.h"

namespace tamberlo::sound {
namespace {

// Multiplied in 64 bits, since 48000 samples a second for 100000 ms passes what 32 bits hold.
// Rounds down, to 0 for a very short time.
std::size_t SamplesFor(std::uint32_t milliseconds, std::uint32_t rate) {
  return static_cast<std::size_t>(std::uint64_t{rate} * milliseconds / 1000);
}

bool AtFullScale(std::int16_t sample) {
  return sample == std::numeric_limits<std::int16_t>::max() || sample == std::numeric_limits<std::int16_t>::min();
}

}  // namespace

// The ring gets a size at once, because Keep and Latest divide by it.
Capture::Capture(Opener open) : open_(std::move(open)) { RingFor(kCaptureRate); }

// The input first: once it is gone, nothing calls back.
Capture::~Capture() { input_.reset(); }

void Capture::Open() {
  {
    const std::lock_guard lock(mutex_);
    if (input_ && problem_.empty()) return;
  }
  // Let go without the lock: the callbacks take mutex_, so an input that waits here for its own
  // thread would wait for ever.
  input_.reset();
  {
    const std::lock_guard lock(mutex_);
    problem_.clear();
    listening_ = false;
    RingFor(kCaptureRate);
  }
  InputCallbacks callbacks{[this] { Listen(); }, [this](std::span<const std::int16_t> samples) { Arrived(samples); },
                           [this](const std::string& why) { Ended(why); }};
  try {
    std::unique_ptr<SoundInput> input = open_(kCaptureRate, std::move(callbacks));
    const std::lock_guard lock(mutex_);
    // Callbacks may have run before open_ returned, so the ring is emptied only if the rate really
    // differs.
    if (input->Rate() != rate_) RingFor(input->Rate());
    input_ = std::move(input);
  } catch (const Exception& e) {
    const std::lock_guard lock(mutex_);
    // Said as the input's own end says it, the reason after a colon.
    problem_ = e.Detail().empty() ? e.Message() : e.Message() + ": " + e.Detail();
  }
}

std::string Capture::Problem() const {
  const std::lock_guard lock(mutex_);
  return problem_;
}

std::uint32_t Capture::Rate() const {
  const std::lock_guard lock(mutex_);
  return rate_;
}

bool Capture::Listening() const {
  const std::lock_guard lock(mutex_);
  return listening_;
}

void Capture::Listen() {
  const std::lock_guard lock(mutex_);
  listening_ = true;
}

void Capture::BeginTake() {
  const std::lock_guard lock(mutex_);
  take_ = Take{};
  take_.rate = rate_;
  // What was heard just before becomes the take's start; clipping is counted only in what arrives
  // later.
  take_.samples = Latest(ringFilled_);
  take_.preRollSamples = take_.samples.size();
  recording_ = true;
  fullScaleRun_ = 0;
  clipped_ = false;
}

bool Capture::Recording() const {
  const std::lock_guard lock(mutex_);
  return recording_;
}

bool Capture::TakeEnded() const {
  const std::lock_guard lock(mutex_);
  return recording_ && !take_.interruption.empty();
}

Take Capture::EndTake() {
  const std::lock_guard lock(mutex_);
  recording_ = false;
  return std::exchange(take_, Take{});
}

void Capture::AbandonTake() {
  const std::lock_guard lock(mutex_);
  recording_ = false;
  take_ = Take{};
}

std::vector<std::int16_t> Capture::Recent() const {
  const std::lock_guard lock(mutex_);
  return Latest(std::min(ringFilled_, SamplesFor(kMeterMilliseconds, rate_)));
}

bool Capture::Clipped() const {
  const std::lock_guard lock(mutex_);
  return clipped_;
}

std::uint64_t Capture::SamplesArrived() const {
  const std::lock_guard lock(mutex_);
  return arrived_;
}

void Capture::Arrived(std::span<const std::int16_t> samples) {
  const std::lock_guard lock(mutex_);
  arrived_ += samples.size();
  const std::size_t longest = std::size_t{kLongestTakeSeconds} * rate_;
  for (const std::int16_t sample : samples) {
    Keep(sample);
    // The ring is fed even so, which keeps Recent and the next take's start up to date.
    if (!recording_ || !take_.interruption.empty()) continue;
    if (take_.samples.size() >= longest) {
      take_.interruption = "The take stopped by itself after " + std::to_string(kLongestTakeSeconds / 60) +
                           " minutes, the longest a take may be";
      continue;
    }
    take_.samples.push_back(sample);
    fullScaleRun_ = AtFullScale(sample) ? fullScaleRun_ + 1 : 0;
    if (fullScaleRun_ >= measure::kClippingRunLength) clipped_ = true;
  }
}

void Capture::Ended(const std::string& why) {
  const std::lock_guard lock(mutex_);
  problem_ = why;
  listening_ = false;
  // The first reason stands, and the samples so far wait for EndTake.
  if (recording_ && take_.interruption.empty()) take_.interruption = why;
}

// Callers other than the constructor hold mutex_. Samples kept at the old rate are dropped.
void Capture::RingFor(std::uint32_t rate) {
  rate_ = rate;
  ring_.assign(std::max<std::size_t>(SamplesFor(kPreRollMilliseconds, rate), 1), 0);
  ringNext_ = ringFilled_ = 0;
}

void Capture::Keep(std::int16_t sample) {
  ring_[ringNext_] = sample;
  ringNext_ = (ringNext_ + 1) % ring_.size();
  ringFilled_ = std::min(ringFilled_ + 1, ring_.size());
}

// Oldest first; count may be at most ringFilled_. With 5 places, ringNext_ 2 and count 4, start is
// (2 + 5 - 4) % 5 = 3, and places 3, 4, 0, 1 are read.
std::vector<std::int16_t> Capture::Latest(std::size_t count) const {
  std::vector<std::int16_t> latest(count);
  const std::size_t start = (ringNext_ + ring_.size() - count) % ring_.size();
  for (std::size_t i = 0; i < count; ++i) latest[i] = ring_[(start + i) % ring_.size()];
  return latest;
}

}  // namespace tamberlo::sound
