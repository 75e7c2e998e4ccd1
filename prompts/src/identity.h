#pragma once

// What decides the bytes a build makes besides its inputs and options:
// the program's own code and the libraries it runs with, and the speech
// engines' data. Each as text naming every file with its size and time,
// so that a cache entry made by another program, library or voice data
// (an update, a rebuild) is never taken for this one's.

#include <string>

namespace tamberlo::prompts {

// The program's file and every library loaded with it.
const std::string& ProgramIdentity();

// The program's identity, and the speech engines' data and programs.
const std::string& SpeechIdentity();

}  // namespace tamberlo::prompts
