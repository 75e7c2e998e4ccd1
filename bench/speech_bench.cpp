// What a placeholder costs to speak in a process of its own: each child
// forked from a process whose engine is readied once, against each child
// readying its own (reading the voice data anew), and the fork alone. Run
// through tools/bench.sh.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "speech_engine.h"

namespace {

namespace engine = tamberlo::prompts::engine;
using tamberlo::prompts::Voice;

struct Case {
  const char* voice;
  const char* text;
};
constexpr Case kCases[] = {
    {"en", "Battery low, please charge the device"},
    {"cmn", "\xe7\x94\xb5\xe9\x87\x8f\xe4\xbd\x8e\xef\xbc\x8c\xe8\xaf\xb7\xe5\x85\x85\xe7\x94\xb5"},
    {"flite/slt", "Battery low, please charge the device"},
};

void WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
}

// Each child readies the engine and speaks: what one process a text costs.
void BM_ChildReadiesItsOwnEngine(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const Voice voice{c.voice, tamberlo::kDefaultSpeechSpeed, tamberlo::kDefaultSpeechPitch};
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(engine::Speak(c.text, voice, nullptr).status);
    WaitFor(pid);
  }
  state.SetLabel(c.voice);
}

// A process that readied the engine for voice and, each time it is asked,
// forks a child that runs child and ends; the time of each from asking to
// being told it ended.
void TimeChildrenOfAReadiedEngine(benchmark::State& state, const Voice& voice, int (*child)(const Case&),
                                  const Case& c) {
  int ask[2], told[2];
  if (::pipe(ask) != 0 || ::pipe(told) != 0) std::abort();
  const pid_t readied = ::fork();
  if (readied == 0) {
    ::close(ask[1]);
    ::close(told[0]);
    if (engine::Ready(voice, nullptr) != engine::kDone) ::_exit(1);
    char byte = 0;
    while (::read(ask[0], &byte, 1) == 1) {
      const pid_t pid = ::fork();
      if (pid == 0) ::_exit(child(c));
      WaitFor(pid);
      if (::write(told[1], &byte, 1) != 1) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(ask[0]);
  ::close(told[1]);
  char byte = 0;
  for (auto _ : state) {
    if (::write(ask[1], &byte, 1) != 1 || ::read(told[0], &byte, 1) != 1) state.SkipWithError("no readied process");
  }
  ::close(ask[1]);
  ::close(told[0]);
  WaitFor(readied);
  state.SetLabel(c.voice);
}

// A process readies the engine once and forks a child for each text,
// which speaks from the readied state: what the build does.
void BM_ChildOfAReadiedEngine(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const Voice voice{c.voice, tamberlo::kDefaultSpeechSpeed, tamberlo::kDefaultSpeechPitch};
  TimeChildrenOfAReadiedEngine(
      state, voice,
      [](const Case& spoken) {
        return static_cast<int>(engine::SpeakReadied(spoken.text, Voice{spoken.voice, tamberlo::kDefaultSpeechSpeed,
                                                                        tamberlo::kDefaultSpeechPitch})
                                    .status);
      },
      c);
}

// The fork and end of a child of a readied process that does nothing.
void BM_ForkOfAReadiedEngine(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const Voice voice{c.voice, tamberlo::kDefaultSpeechSpeed, tamberlo::kDefaultSpeechPitch};
  TimeChildrenOfAReadiedEngine(
      state, voice, [](const Case&) { return 0; }, c);
}

BENCHMARK(BM_ChildReadiesItsOwnEngine)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildOfAReadiedEngine)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForkOfAReadiedEngine)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
