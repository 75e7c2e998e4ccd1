#pragma once

// What the steps hold of each prompt of the table, shared by the files
// that define the steps.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "studio_steps.h"
#include "tamberlo/list_status.h"
#include "tamberlo/report.h"
#include "tamberlo/take_checks.h"

namespace tamberlo::studio {

struct StudioSteps::Row {
  std::string name;
  prompts::LanguageCells cells;            // of the language, as last read: what is found holds while they do
  prompts::StatusCell status;              // from the list and its files, until status has measured it
  bool measured = false;                   // status is what status says, prepared and spoken
  std::vector<int> takes;                  // kept, the oldest first
  std::map<int, takes::TakeCheck> checks;  // by take number
  std::set<int> unreadable;                // takes that cannot be checked (changed by hand)
  bool placeholderMeasured = false;
  std::optional<double> placeholderSeconds;  // of its text spoken, for the takes' lengths
  // What the device plays of it, as the report measures it: its row (the
  // samples let go) and its waveform.
  std::optional<report::Row> sound;
  std::vector<report::WaveformPoint> waveform;
  // The jobs asked of the backstage for it as it stands; 0: none asked.
  std::uint64_t stateTicket = 0;
  std::uint64_t soundTicket = 0;
  std::uint64_t checkTicket = 0;
  int checkTake = 0;  // the take the check was asked for

  bool Checked(int take) const { return take == 0 || checks.contains(take) || unreadable.contains(take); }
  // What is found of it anew: its cells or the options changed.
  void Forget() {
    measured = false;
    sound.reset();
    waveform.clear();
    stateTicket = soundTicket = checkTicket = 0;
  }
  void ForgetChecks() {
    checks.clear();
    unreadable.clear();
    placeholderMeasured = false;
    placeholderSeconds.reset();
    checkTicket = 0;
  }
};

struct StudioSteps::MeasuredSound {
  report::Row row;
  std::vector<report::WaveformPoint> waveform;
};

}  // namespace tamberlo::studio
