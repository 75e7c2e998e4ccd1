#pragma once

// Small pieces of text every part of the list's reading uses.

#include <cstddef>
#include <string>

namespace tamberlo::prompts {

// A cell without the blanks a spreadsheet leaves around it.
std::string Trimmed(const std::string& text);
// A mistake where it is: "LABEL:LINE:COLUMN: what", column counted from 1.
std::string Located(const std::string& label, int line, std::size_t column, const std::string& what);

}  // namespace tamberlo::prompts
