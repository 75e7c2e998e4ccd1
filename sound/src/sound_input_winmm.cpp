#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tamberlo/message_text.h"
#include "tamberlo/sound_input.h"

namespace tamberlo::sound {
namespace {

// Blocks queued to the wave input at a time: what a slow callback may fall
// behind by before the input drops what is said.
constexpr std::size_t kQueuedBlocks = 50;
// A microphone hands on a block every kCaptureBlockMilliseconds; the wave
// input tells nothing when its device goes away (unplugged, or a sound
// server behind it ended): it only stops handing blocks on. Nothing for
// this long is an input that stopped.
constexpr std::chrono::seconds kStalledAfter{3};
// How long the input's end waits for the system to let go of it: a sound
// server that hangs can hold a call to the wave input for ever, and the
// caller is never held up for that.
constexpr std::chrono::seconds kCloseWait{1};

// The wave input's own text for an error, without its final full stop
// (the front ends add it where it belongs).
std::string WaveInText(MMRESULT result) {
  wchar_t buffer[MAXERRORLENGTH] = {};
  if (::waveInGetErrorTextW(result, buffer, MAXERRORLENGTH) != MMSYSERR_NOERROR)
    return "error " + std::to_string(result);
  std::wstring text(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return EscapedName(std::filesystem::path(text));
}

// What the input's thread and its owner share; the thread holds it too, so
// that an owner gone while the system still holds the thread leaves it
// nothing dangling. The callbacks are called only while the owner lives.
struct Shared {
  explicit Shared(InputCallbacks given) : callbacks(std::move(given)) {}

  void Started() {
    const std::lock_guard lock(mutex);
    if (alive && callbacks.started) callbacks.started();
  }
  void Samples(std::span<const std::int16_t> samples) {
    const std::lock_guard lock(mutex);
    if (alive && callbacks.samples) callbacks.samples(samples);
  }
  void Ended(const std::string& why) {
    const std::lock_guard lock(mutex);
    if (alive && callbacks.ended) callbacks.ended(why);
    alive = false;  // once
  }
  void Forget() {
    const std::lock_guard lock(mutex);
    alive = false;
  }

  std::mutex mutex;
  bool alive = true;
  InputCallbacks callbacks;
  std::atomic<bool> stop = false;
  HANDLE wake = nullptr;  // the wave input's blocks done, or stop
  HANDLE done = nullptr;  // the thread has let go of the wave input
  ~Shared() {
    if (wake != nullptr) ::CloseHandle(wake);
    if (done != nullptr) ::CloseHandle(done);
  }
};

// One block the wave input fills in place.
struct Block {
  std::vector<std::int16_t> samples;
  WAVEHDR header{};
};

// The whole life of the wave input, on a thread of its own: open, queue
// blocks, hand on each one filled, in order, until stopped or stalled;
// then close.
void Record(const std::shared_ptr<Shared>& shared, std::uint32_t rate) {
  if (::waveInGetNumDevs() == 0) {
    shared->Ended(NoSoundInputSentence("the system has no wave input device"));
    return;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = sizeof(std::int16_t);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  HWAVEIN in = nullptr;
  const MMRESULT opened =
      ::waveInOpen(&in, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(shared->wake), 0, CALLBACK_EVENT);
  if (opened != MMSYSERR_NOERROR) {
    shared->Ended(NoSoundInputSentence(WaveInText(opened)));
    return;
  }
  const std::size_t blockSamples = std::max<std::size_t>(std::size_t{rate} * kCaptureBlockMilliseconds / 1000, 1);
  std::vector<Block> blocks(kQueuedBlocks);
  std::string failure;
  for (Block& block : blocks) {
    block.samples.resize(blockSamples);
    block.header.lpData = reinterpret_cast<LPSTR>(block.samples.data());
    block.header.dwBufferLength = static_cast<DWORD>(blockSamples * sizeof(std::int16_t));
    MMRESULT result = ::waveInPrepareHeader(in, &block.header, sizeof block.header);
    if (result == MMSYSERR_NOERROR) result = ::waveInAddBuffer(in, &block.header, sizeof block.header);
    if (result != MMSYSERR_NOERROR && failure.empty()) failure = NoSoundInputSentence(WaveInText(result));
  }
  if (failure.empty()) {
    const MMRESULT started = ::waveInStart(in);
    if (started != MMSYSERR_NOERROR) failure = NoSoundInputSentence(WaveInText(started));
  }
  if (failure.empty()) {
    shared->Started();
    auto lastBlock = std::chrono::steady_clock::now();
    std::size_t next = 0;  // the blocks come back in the order queued
    while (!shared->stop) {
      ::WaitForSingleObject(shared->wake, static_cast<DWORD>(kCaptureBlockMilliseconds * 10));
      while (!shared->stop && (static_cast<volatile DWORD&>(blocks[next].header.dwFlags) & WHDR_DONE) != 0) {
        WAVEHDR& header = blocks[next].header;
        const std::size_t count = header.dwBytesRecorded / sizeof(std::int16_t);
        if (count > 0) shared->Samples(std::span<const std::int16_t>(blocks[next].samples.data(), count));
        header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        header.dwBytesRecorded = 0;
        const MMRESULT again = ::waveInAddBuffer(in, &header, sizeof header);
        if (again != MMSYSERR_NOERROR) {
          failure = std::string(kSoundInputStoppedText) + ": " + WaveInText(again);
          shared->stop = true;
        }
        next = (next + 1) % blocks.size();
        lastBlock = std::chrono::steady_clock::now();
      }
      if (!shared->stop && std::chrono::steady_clock::now() - lastBlock > kStalledAfter) {
        failure = std::string(kSoundInputStoppedText) + ": nothing arrived from it for " +
                  std::to_string(kStalledAfter.count()) + " seconds";
        break;
      }
    }
  }
  // Stopped by its owner, ended by a failure, or stalled: told first (a
  // hung server can hold what follows), then the blocks back (reset marks
  // every queued one done) and the device closed.
  if (!failure.empty()) shared->Ended(failure);
  ::waveInReset(in);
  for (Block& block : blocks) ::waveInUnprepareHeader(in, &block.header, sizeof block.header);
  ::waveInClose(in);
}

class WaveInput : public SoundInput {
 public:
  WaveInput(std::uint32_t rate, InputCallbacks callbacks)
      : rate_(rate), shared_(std::make_shared<Shared>(std::move(callbacks))) {
    shared_->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    shared_->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (shared_->wake == nullptr || shared_->done == nullptr)
      throw ESoundInputError("The sound input could not be started",
                             "no event: error " + std::to_string(::GetLastError()));
    try {
      thread_ = std::thread([shared = shared_, rate] {
        Record(shared, rate);
        ::SetEvent(shared->done);
      });
    } catch (const std::system_error& e) {
      throw ESoundInputError("The sound input could not be started", e.what());
    }
  }

  // Nothing is called back from here on; the thread is waited for unless
  // the system holds it, and then left to end by itself.
  ~WaveInput() override {
    shared_->Forget();
    shared_->stop = true;
    ::SetEvent(shared_->wake);
    if (::WaitForSingleObject(shared_->done, static_cast<DWORD>(std::chrono::milliseconds(kCloseWait).count())) ==
        WAIT_OBJECT_0) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

  std::uint32_t Rate() const override { return rate_; }

 private:
  std::uint32_t rate_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SoundInput> OpenSoundInput(std::uint32_t rate, InputCallbacks callbacks) {
  return std::make_unique<WaveInput>(rate, std::move(callbacks));
}

}  // namespace tamberlo::sound
