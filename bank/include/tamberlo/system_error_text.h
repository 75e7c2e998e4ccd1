#pragma once

// Windows' own words for an error code, for every part of the tool that
// calls Windows itself (the speech program's start, the PATH tool).

#ifdef _WIN32
#include <string>

namespace tamberlo::platform {

// The text as the user's Windows words it, in UTF-8, without the line end
// and final full stop it comes with (the front ends add the full stop
// where it belongs); a file another program holds is "in use by another
// program".
std::string SystemErrorText(unsigned long code);

}  // namespace tamberlo::platform
#endif
