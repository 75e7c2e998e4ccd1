#pragma once

// A shared library opened the first time one of its functions is called,
// not when the program starts: a subcommand that reads no sound file, speaks
// nothing and plays nothing loads none of the libraries that do (on Linux
// they and what they link are dozens of files, most of a short command's
// time). Each library's functions are defined in a file of their own here,
// each with the signature its header declares, forwarding to the library's
// own function.

#include <bit>

namespace tamberlo::lazy {

// The library file (by its SONAME) opened once; throws tamberlo::Exception
// naming it, what it is needed for and the loader's reason when it cannot
// be. neededFor completes "needed to ...".
void* Open(const char* file, const char* neededFor);

struct Opened {
  void* handle = nullptr;
  const char* file = nullptr;
};

// The address of function name in library; throws tamberlo::Exception
// naming both when the library has no such function.
void* Find(const Opened& library, const char* name);

}  // namespace tamberlo::lazy

// Defines library(), the library file opened on first use.
#define TAMBERLO_LAZY_LIBRARY(library, file, neededFor)                                                \
  namespace {                                                                                          \
  ::tamberlo::lazy::Opened library() {                                                                 \
    static const ::tamberlo::lazy::Opened opened{::tamberlo::lazy::Open((file), (neededFor)), (file)}; \
    return opened;                                                                                     \
  }                                                                                                    \
  }

// The function name of library (declared by the library's header, with
// this signature), looked up once.
#define TAMBERLO_LAZY(library, name)                                                                     \
  ([] {                                                                                                  \
    static const auto real = std::bit_cast<decltype(&::name)>(::tamberlo::lazy::Find(library(), #name)); \
    return real;                                                                                         \
  }())
