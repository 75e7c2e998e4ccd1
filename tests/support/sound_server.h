#pragma once

// A real sound server for tests that play: a private PulseAudio server
// with a null sink (8-bit mono, 8000 Hz) whose monitor is recorded, all in
// the test's own folder, started and stopped by sound_server.sh (by their
// process ids). Programs started after it, and the test process's own
// later connections, find it through PULSE_SERVER. Under Wine a Windows
// program takes PULSE_SERVER from the environment Wine started in, so
// there the test program runs inside "sound_server.sh around", and each
// test takes that server, hearing only what plays after it began.

#include <chrono>
#include <filesystem>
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

 private:
  std::filesystem::path folder_;
  bool running_ = false;
  bool owned_ = true;            // started here, and stopped here
  std::size_t heardBefore_ = 0;  // the recording's length when the test began
};

// PULSE_SERVER's value for a socket at path (where nothing may listen).
std::string PulseServerAt(const std::filesystem::path& socket);
// Sets an environment variable of this process, for the programs it starts.
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace tamberlo::testing
