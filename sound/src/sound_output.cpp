/*
 * Builds the error for a missing sound output from the shared words, with their first letter
 * raised.
 */
#include "tamberlo/sound_output.h"

#include <cctype>

namespace tamberlo::sound {
namespace {

// Empty words stay empty.
std::string AsSentence(std::string words) {
  if (!words.empty()) words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  return words;
}

}  // namespace

ENoSoundOutputError::ENoSoundOutputError(std::string detail)
    : Exception(AsSentence(kNoSoundOutputText), std::move(detail)) {}

}  // namespace tamberlo::sound
