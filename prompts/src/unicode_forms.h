#pragma once

// Unicode's normal forms: one text can be written as composed characters
// (NFC, as most keyboards and spreadsheets type "é") or decomposed ones
// (NFD, as macOS writes file names), which compare unequal byte for byte.

#include <string>
#include <string_view>

namespace tamberlo::prompts {

// text (UTF-8) in its composed form, NFC; text as it is when it is not
// valid UTF-8. On Linux through utf8proc, on Windows through the system's
// own NormalizeString.
std::string ComposedForm(std::string_view text);

}  // namespace tamberlo::prompts
