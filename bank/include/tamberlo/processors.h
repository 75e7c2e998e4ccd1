#pragma once

#include <cstddef>

namespace tamberlo {

// How many processors this process may run on: those its affinity allows
// (taskset, a container's CPU set, a job object), not all the machine has;
// at least 1.
std::size_t UsableProcessors();

}  // namespace tamberlo
