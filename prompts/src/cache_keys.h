#pragma once

// The keys of what the cache keeps: everything that decides the prepared
// bytes, written out whole (an entry holds its key, so that two keys with
// one hash are never taken for each other).

#include <cstdint>
#include <string>

#include "content_hash.h"
#include "tamberlo/prepare.h"
#include "tamberlo/speech.h"

namespace tamberlo::prompts {

// A placeholder: what is said (its speech, not its shown text), the voice
// that says it at its speed and pitch, every preparation option, and what
// speaks and prepares (SpeechIdentity's hash, which stands for its files).
std::string PlaceholderKey(const std::string& speech, const Voice& voice, const prepare::Options& options);

// The voices the speech engine offers for language: the engine's data and
// programs decide them (SpeechIdentity).
std::string VoiceListKey(std::uint8_t language);

// A recording: its bytes' hash and size, the name it is prepared under
// (its messages name it), every preparation option, and what prepares it
// (ProgramIdentity).
std::string RecordingKey(const FileDigest& input, const std::string& name, const prepare::Options& options);

}  // namespace tamberlo::prompts
