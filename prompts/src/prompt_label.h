#pragma once

#include <string>

#include "tamberlo/prompt_list.h"

namespace tamberlo::prompts {

// A prompt as messages name it: "prompt GREETING (number 1, line 2)".
inline std::string PromptLabel(const Prompt& prompt) {
  return "prompt " + prompt.name + " (number " + std::to_string(prompt.number) + ", line " +
         std::to_string(prompt.line) + ")";
}

}  // namespace tamberlo::prompts
