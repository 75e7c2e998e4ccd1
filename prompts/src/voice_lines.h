#pragma once

// The voices the speech engine offers, as the lines it lists them in (so
// that a list can be kept in the cache as it came), and a voice resolved
// among voices offered from anywhere.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tamberlo/speech.h"

namespace tamberlo::prompts {

// The engine's lines for language ("NAME\tDESCRIPTION\n" each), listed in
// a process of its own; throws as ListVoices does.
std::string VoiceListLines(std::uint8_t language);
std::vector<VoiceInfo> VoicesOfLines(const std::string& lines);

// ResolveVoice, with the voices offered for language by offered (called
// only when voice names one).
Voice ResolveVoiceAmong(std::uint8_t language, const Voice& voice,
                        const std::function<std::vector<VoiceInfo>()>& offered);

}  // namespace tamberlo::prompts
