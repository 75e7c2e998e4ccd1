// One scripted studio session on the list given, through the studio's
// steps, with takes of known samples for a sound input: takes recorded,
// retaken, chosen and discarded in two languages, settings changed, a
// prompt and a take played, both banks built. What it leaves beside the
// list (the takes, the list, the banks and header, what played, the table
// as shown) is what the same session leaves on any system: the test of the
// Windows build runs it on both and compares. Exits 1 when a step showed a
// failure.
//   studio_session LIST.csv

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>

#include "fixtures.h"
#include "studio_fakes.h"
#include "tamberlo/message_text.h"

namespace {

using tamberlo::testing::FakeMessages;
using tamberlo::testing::FakePlayer;
using tamberlo::testing::FakeRecorder;
using tamberlo::testing::FakeRemembered;
using tamberlo::testing::FakeStudioDialogs;
using tamberlo::testing::FakeStudioFields;

// 300 ms of room, then 600 ms of a tone at a level, then 100 ms of room.
std::vector<std::int16_t> Voice(double hz, double amplitude) {
  std::vector<std::int16_t> samples(48000, 0);
  for (std::size_t i = 0; i < 28800; ++i) {
    samples[14400 + i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000)));
  }
  return samples;
}

// A full-scale square: clipped.
std::vector<std::int16_t> Shout() {
  std::vector<std::int16_t> samples(24000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 24) % 2 == 0 ? 32767 : -32768;
  return samples;
}

class Session {
 public:
  explicit Session(const std::filesystem::path& list) : list_(list) {}

  int Run() {
    tamberlo::studio::StudioSteps steps(fields_, dialogs_, messages_, player_, recorder_, remembered_);
    steps.Start(list_, std::string("english"));
    Settle(steps);
    Take(steps, Voice(440, 16384));  // HELLO-1
    steps.NKey();
    Take(steps, std::vector<std::int16_t>(48000, 0));  // GOODBYE-1: empty
    steps.NKey();
    Take(steps, Shout());  // THANKS-1: clipped
    steps.UpKey();
    steps.UpKey();
    Take(steps, Voice(880, 300));  // HELLO-2: too quiet
    steps.LeftKey();               // back to HELLO-1
    steps.DownKey();
    steps.DownKey();
    Take(steps, Voice(660, 16384));  // THANKS-2, discarded: THANKS-1 again
    steps.DeleteKey();
    recorder_.next = Voice(550, 16384);  // abandoned: nothing kept
    steps.SpaceKey();
    steps.EscapeKey();
    steps.OptionChanged("gain", "1.5");
    steps.OptionChanged("trim", "-40");
    steps.OptionChanged("loudness", "-20");
    Settle(steps);
    steps.UpKey();
    steps.UpKey();
    steps.EnterKey();  // HELLO as the device will play it
    Settle(steps);
    Keep("played-device.u8", player_.device);
    steps.ShiftEnterKey();
    Keep("played-take.s16", player_.take);
    steps.BuildClick();
    Settle(steps);
    Keep("rows-english.txt", Rows());

    steps.LanguageChosen(1);  // chinese: its recording column is added
    Settle(steps);
    Take(steps, Voice(330, 12000));
    steps.BuildClick();
    Settle(steps);
    Keep("rows-chinese.txt", Rows());

    for (const std::string& message : messages_.errors) std::fprintf(stderr, "error: %s\n", message.c_str());
    for (const std::string& message : messages_.warnings) std::fprintf(stderr, "warning: %s\n", message.c_str());
    return messages_.errors.empty() && messages_.warnings.empty() ? 0 : 1;
  }

 private:
  // What the steps find and build off the window's thread is handed over
  // at the timer's ticks.
  static void Settle(tamberlo::studio::StudioSteps& steps) {
    const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes(1);  // a loaded machine
    while (!steps.Settled() && std::chrono::steady_clock::now() < patience) {
      steps.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Take(tamberlo::studio::StudioSteps& steps, std::vector<std::int16_t> samples) {
    recorder_.next = std::move(samples);
    steps.SpaceKey();
    steps.SpaceKey();
    Settle(steps);
  }
  // The table as the view shows it, a row a line.
  std::string Rows() const {
    std::string text;
    for (const auto& row : fields_.rows) {
      text += row.number + "|" + row.name + "|" + row.text + "|" + row.state + "|" + row.length + "|" + row.checks +
              "|" + row.take + "\n";
    }
    return text;
  }
  template <typename Container>
  void Keep(const char* name, const Container& what) const {
    std::ofstream out(list_.parent_path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(what.data()),
              static_cast<std::streamsize>(what.size() * sizeof(typename Container::value_type)));
  }

  std::filesystem::path list_;
  FakeStudioFields fields_;
  FakeStudioDialogs dialogs_;
  FakeMessages messages_;
  FakePlayer player_;
  FakeRecorder recorder_;
  FakeRemembered remembered_;
};

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  if (argc != 2) {
    std::fprintf(stderr, "usage: studio_session LIST.csv\n");
    return 2;
  }
  const std::filesystem::path list(argv[1]);
  // What the studio keeps of what it spoke and prepared goes beside the
  // list's folder, not into the user's cache nor among what is compared.
  const std::filesystem::path cache =
      std::filesystem::absolute(list).parent_path().native() + std::filesystem::path("-cache").native();
#ifdef _WIN32
  _wputenv_s(L"LOCALAPPDATA", cache.c_str());
#else
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
#endif
  return Session(list).Run();
}
