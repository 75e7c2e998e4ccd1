/*
 * Puts the same words for a missing sound input into an exception and into a sentence with its
 * reason.
 */
#include "tamberlo/sound_input.h"

#include "sentence.h"

namespace tamberlo::sound {

ENoSoundInputError::ENoSoundInputError(std::string detail)
    : Exception(AsSentence(kNoSoundInputText), std::move(detail)) {}

std::string NoSoundInputSentence(const std::string& reason) {
  return AsSentence(kNoSoundInputText) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace tamberlo::sound
