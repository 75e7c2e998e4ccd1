/*
 * Wraps dlopen and dlsym so that a failure of either becomes an exception naming the library. Find
 * searches the handle that Open returned. Nothing here closes a handle, so the addresses found
 * stay valid while the program runs.
 */
#include "tamberlo/lazy_library.h"

#include <dlfcn.h>

#include <string>

#include "tamberlo/errors.h"

namespace tamberlo::lazy {

void* Open(const char* file, const char* neededFor) {
  // Its own functions bind at once, and it serves no other library.
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Read once and kept, because dlerror clears its message when it is read.
    const char* reason = dlerror();
    throw Exception(std::string("The library ") + file + ", needed to " + neededFor + ", cannot be loaded",
                    reason != nullptr ? reason : "");
  }
  return library;
}

void* Find(const Opened& library, const char* name) {
  void* function = dlsym(library.handle, name);
  if (function == nullptr) {
    throw Exception(std::string("The library ") + library.file + " has no function " + name +
                    ": it is not the version this program was built with");
  }
  return function;
}

}  // namespace tamberlo::lazy
