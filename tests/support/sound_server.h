#pragma once

// A real sound server for tests that play: a private PulseAudio server
// with a null sink (8-bit mono, 8000 Hz) whose monitor is recorded, all in
// the test's own folder, started and stopped by sound_server.sh (by their
// process ids). Programs started after it, and the test process's own
// later connections, find it through PULSE_SERVER. Under Wine a Windows
// program takes PULSE_SERVER from the environment Wine started in, so
// there the test program runs inside "sound_server.sh around", and each
// test takes that server, hearing only what plays after it began; one
// that stops it starts it again at its end, at the same address.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "fixtures.h"

namespace tamberlo::testing {

class SoundServer {
 public:
  // Starts the server in folder (made when missing); fails the test
  // (ADD_FAILURE) when it does not start.
  explicit SoundServer(const std::filesystem::path& folder);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool Running() const { return running_; }
  // Everything the sink has played since the test began, silence (128)
  // included.
  Bytes Recording() const;
  // Waits until samples appear in the recording as one contiguous run, in
  // order; false when they have not within timeout.
  bool Heard(const Bytes& samples, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The recording's samples that are not silence, for a failure message.
  std::size_t SoundSamplesHeard() const;
  // The pipe the default source, the microphone, reads: 16-bit mono at
  // 48000 Hz, handed on as written.
  std::filesystem::path MicrophonePipe() const { return folder_ / "microphone"; }
  // Ends the server and its recorder now, as a crash would for a program
  // connected to it.
  void Stop();
  // Stops the server without ending it, as a server that hangs: its
  // socket still takes connections, and nothing answers; Wake goes on.
  void Hang();
  void Wake();

 private:
  void Start();

  std::filesystem::path folder_;
  bool running_ = false;
  bool owned_ = true;  // started here, and stopped here; else started again where stopped
  bool stopped_ = false;
  std::size_t heardBefore_ = 0;  // the recording's length when the test began
};

// How a test speaks as a microphone does: a block of 10 ms at a time (at
// the microphone's 48000 Hz), and never more than kMostAheadOfCapture
// ahead of what the capture has taken: the wave input under Wine holds
// 80 ms between the server and the program, loses what comes beyond, and
// hands on only whole blocks.
inline constexpr std::size_t kMicrophoneBlock = 480;
inline constexpr std::size_t kMostAheadOfCapture = 4 * kMicrophoneBlock;

// What a test says into the server's microphone: its pipe held open for
// writing from start to end (the microphone hands on nothing once no
// program holds it open).
class Microphone {
 public:
  explicit Microphone(const SoundServer& server);
  ~Microphone();
  Microphone(const Microphone&) = delete;
  Microphone& operator=(const Microphone&) = delete;
  void Say(std::span<const std::int16_t> samples);

 private:
#ifdef _WIN32
  void* pipe_ = nullptr;  // a HANDLE
#else
  int pipe_ = -1;
#endif
};

// PULSE_SERVER's value for a socket at path (where nothing may listen).
std::string PulseServerAt(const std::filesystem::path& socket);
// Sets an environment variable of this process, for the programs it starts.
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace tamberlo::testing
