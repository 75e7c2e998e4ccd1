#pragma once

// Text as the C files a build writes hold it, for every C and C++
// compiler at its strictest.

#include <cstdint>
#include <string>

namespace tamberlo::prompts {

// Text as it may stand inside a C block comment: control characters
// escaped, and nothing that ends the comment ("*/"), opens another inside
// it ("/*", a warning) or makes a trigraph ("??/" joins lines).
std::string CommentText(const std::string& text);

// value as an unsigned long constant in hexadecimal ("0x0000ABCDUL"), which
// C89 takes as it is.
std::string HexConstant(std::uint32_t value);

}  // namespace tamberlo::prompts
