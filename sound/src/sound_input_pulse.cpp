#include <pulse/pulseaudio.h>

#include <cstring>
#include <vector>

#include "tamberlo/sound_input.h"

namespace tamberlo::sound {
namespace {

// How the stream is named in the sound server's mixer.
constexpr const char* kClientName = "Tamberlo Studio";
constexpr const char* kStreamName = "Voice take";

// Reads the default source through a main loop of its own, so that a
// server that is slow to answer, or hangs, never holds up the caller, and
// hands over every fragment as it arrives. The callbacks below run on the
// loop's thread with its lock held.
class PulseInput : public SoundInput {
 public:
  PulseInput(std::uint32_t rate, InputCallbacks callbacks) : rate_(rate), callbacks_(std::move(callbacks)) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) throw ESoundInputError("The sound input could not be started", "no main loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
    if (context_ == nullptr) {
      pa_threaded_mainloop_free(loop_);
      throw ESoundInputError("The sound input could not be started", "no context");
    }
    pa_context_set_state_callback(context_, &PulseInput::OnContextState, this);
    // Never a server started for the studio: one that is not there is no input.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      const std::string reason = pa_strerror(pa_context_errno(context_));
      pa_context_unref(context_);
      pa_threaded_mainloop_free(loop_);
      throw ENoSoundInputError(reason);
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      pa_threaded_mainloop_free(loop_);
      throw ESoundInputError("The sound input could not be started", "its main loop did not start");
    }
  }

  ~PulseInput() override {
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  std::uint32_t Rate() const override { return rate_; }

 private:
  static void OnContextState(pa_context* context, void* user) {
    auto* self = static_cast<PulseInput*>(user);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        self->Record();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        self->End(pa_strerror(pa_context_errno(context)));
        break;
      default:
        break;
    }
  }

  static void OnStreamState(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseInput*>(user);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY:
        self->recording_ = true;
        if (self->callbacks_.started) self->callbacks_.started();
        break;
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED:
        self->End(pa_strerror(pa_context_errno(self->context_)));
        break;
      default:
        break;
    }
  }

  static void OnRead(pa_stream* stream, std::size_t, void* user) {
    auto* self = static_cast<PulseInput*>(user);
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
      // A hole (data == nullptr) is what the server lost; nothing to hand over.
      if (data != nullptr) {
        self->block_.resize(bytes / sizeof(std::int16_t));
        std::memcpy(self->block_.data(), data, self->block_.size() * sizeof(std::int16_t));
        if (self->callbacks_.samples) self->callbacks_.samples(self->block_);
      }
      pa_stream_drop(stream);
    }
  }

  void Record() {
    const pa_sample_spec format{PA_SAMPLE_S16NE, rate_, 1};
    stream_ = pa_stream_new(context_, kStreamName, &format, nullptr);
    if (stream_ == nullptr) {
      End(pa_strerror(pa_context_errno(context_)));
      return;
    }
    pa_stream_set_state_callback(stream_, &PulseInput::OnStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseInput::OnRead, this);
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(rate_ * kCaptureBlockMilliseconds / 1000 * sizeof(std::int16_t));
    buffer.tlength = buffer.prebuf = buffer.minreq = static_cast<std::uint32_t>(-1);
    // The default source: the one the desktop's settings choose.
    if (pa_stream_connect_record(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY) < 0) {
      End(pa_strerror(pa_context_errno(context_)));
    }
  }

  // The input ended by itself: before it recorded, there is none to record
  // from; after, it stopped.
  void End(const std::string& reason) {
    if (ended_) return;
    ended_ = true;
    const std::string why =
        recording_ ? std::string(kSoundInputStoppedText) + ": " + reason : NoSoundInputSentence(reason);
    if (callbacks_.ended) callbacks_.ended(why);
  }

  std::uint32_t rate_;
  InputCallbacks callbacks_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool recording_ = false;
  bool ended_ = false;
  std::vector<std::int16_t> block_;
};

}  // namespace

std::unique_ptr<SoundInput> OpenSoundInput(std::uint32_t rate, InputCallbacks callbacks) {
  return std::make_unique<PulseInput>(rate, std::move(callbacks));
}

}  // namespace tamberlo::sound
