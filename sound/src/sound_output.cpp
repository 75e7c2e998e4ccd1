#include "tamberlo/sound_output.h"

#include "sentence.h"

namespace tamberlo::sound {

// Capitalises the shared text for the message and keeps the reason apart.
ENoSoundOutputError::ENoSoundOutputError(std::string detail)
    : Exception(AsSentence(kNoSoundOutputText), std::move(detail)) {}

}  // namespace tamberlo::sound
