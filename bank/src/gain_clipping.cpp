/*
 * Collects the recordings in which a gain clips samples and words one warning about them. Both Add
 * overloads end in the same three fields, so the names kept as not plain are a subset of the
 * recordings listed, in the order added. Message only reads that state, and its text is empty when
 * nothing was collected.
 */
#include "tamberlo/gain_clipping.h"

#include <algorithm>

#include "tamberlo/message_text.h"
#include "tamberlo/settings.h"

namespace tamberlo {
namespace {

std::string Plural(std::uint64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// "a.wav, b.wav and 3 more"
std::string Names(const std::vector<std::string>& names) {
  std::string out;
  const std::size_t shown = std::min(names.size(), kClippedRecordingsNamed);
  for (std::size_t i = 0; i < shown; ++i) {
    // The joining "and" is used only when the list is complete, since a cut list needs it for "and
    // 3 more". Two names that both fit give "a.wav and b.wav".
    const bool last = i + 1 == shown && shown == names.size();
    out += (i == 0 ? "" : last ? " and " : ", ") + names[i];
  }
  if (shown < names.size()) out += " and " + std::to_string(names.size() - shown) + " more";
  return out;
}

}  // namespace

// Stores the name as given, and Message prints it unchanged, so it must already be fit to show.
void GainClipping::Add(const std::string& name, std::uint32_t clipped, bool notPlain) {
  if (clipped == 0) return;
  recordings_.push_back({name, clipped});
  if (notPlain) notPlain_.push_back(name);
  samples_ += clipped;
}

void GainClipping::Add(const PackedRecording& packed) {
  Add(EscapedName(packed.name), packed.clippedSamples, packed.notPlain);
}

std::string GainClipping::Message(float gain, Setting setting, bool prepared) const {
  if (!Any()) return {};
  std::string counted;
  const std::size_t shown = std::min(recordings_.size(), kClippedRecordingsNamed);
  for (std::size_t i = 0; i < shown; ++i) {
    counted += (i == 0 ? "" : ", ") + recordings_[i].name + " (" + std::to_string(recordings_[i].samples) + ")";
  }
  if (shown < recordings_.size()) counted += " and " + std::to_string(recordings_.size() - shown) + " more";
  // The setting changes only the advice: a command-line option for one kind of user, a field and a
  // question to answer for the other.
  const bool option = setting == Setting::kOption;
  std::string message = "The gain " + NumberText(gain) + " clips " + Plural(samples_, "sample") + " in " +
                        Plural(recordings_.size(), "recording") + ", which the device plays distorted: " + counted +
                        ". A lower gain" + (option ? " (--gain)" : " in \"Rate:\"") + " fixes it";
  if (prepared) message += std::string(" (") + kPreparedGainText + " keeps the prepared level)";
  if (!notPlain_.empty()) {
    message += "; " + Names(notPlain_) + (notPlain_.size() == 1 ? " is" : " are") +
               " no plain 8-bit mono WAV, whose bytes are packed as they are: " +
               (option ? "pack the folder with --rate " + std::to_string(kDeviceRate) +
                             " to convert it on its way in, or convert it first with tamberlo-cli prepare"
                       : std::string("choose the folder again and answer Yes to pack it converted"));
  }
  return message;
}

}  // namespace tamberlo
