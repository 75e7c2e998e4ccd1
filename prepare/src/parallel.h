#pragma once

// Work shared among the processors this process may use.

#include <cstddef>
#include <functional>

namespace tamberlo::prepare {

// How many threads work on tasks: one per usable processor, no more than
// there are tasks, at least one.
std::size_t Workers(std::size_t tasks);

// Runs task(0) ... task(count - 1) on Workers(count) threads and returns
// once all are done. task must not throw.
void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace tamberlo::prepare
