#pragma once

// What a firmware's C or C++ compiler takes as a name of its own: a
// prompt's name becomes an enumerator of the header.

#include <string>

namespace tamberlo::prompts {

// Letters, digits and "_", not beginning with a digit.
bool IsCIdentifier(const std::string& name);

// Why an identifier cannot be an enumerator (a keyword of C or C++, a
// name reserved to the compiler, the header's own enum), or empty when it
// can.
std::string ReservedNameProblem(const std::string& name);

}  // namespace tamberlo::prompts
