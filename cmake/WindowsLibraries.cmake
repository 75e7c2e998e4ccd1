# The libraries of the Windows build (sound files, resampling, loudness,
# CSV), cross-built with the same toolchain from Debian's source packages
# by tools/windows-libraries.sh into a prefix of their own outside the
# clone, built once per machine. Found there, linked statically.
#
# Configuring only checks that the prefix is complete: building it fetches
# from Debian's archive, which is the script's work (bash tools/dev.sh
# runs it), not a configure step's.
set(TAMBERLO_WINDOWS_LIBRARIES "" CACHE PATH "The prefix tools/windows-libraries.sh built and printed")
if(NOT TAMBERLO_WINDOWS_LIBRARIES OR NOT EXISTS ${TAMBERLO_WINDOWS_LIBRARIES}/.complete)
  message(FATAL_ERROR "No complete Windows libraries at \"${TAMBERLO_WINDOWS_LIBRARIES}\": build them first and "
                      "name their prefix, as in\n"
                      "  TAMBERLO_WINDOWS_LIBRARIES=$(bash tools/windows-libraries.sh) cmake --preset windows")
endif()
message(STATUS "Windows libraries: ${TAMBERLO_WINDOWS_LIBRARIES}")
# Another prefix (a newer build of the libraries): what pkg-config found in
# the last one is stale, so it is looked up again.
if(NOT TAMBERLO_WINDOWS_LIBRARIES STREQUAL TAMBERLO_WINDOWS_LIBRARIES_LOOKED_UP)
  get_cmake_property(_cached CACHE_VARIABLES)
  foreach(_name IN LISTS _cached)
    if(_name MATCHES "^__pkg_config_checked_")
      unset(${_name} CACHE)
    endif()
  endforeach()
  set(TAMBERLO_WINDOWS_LIBRARIES_LOOKED_UP ${TAMBERLO_WINDOWS_LIBRARIES} CACHE INTERNAL "")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TAMBERLO_WINDOWS_LIBRARIES})
# Only the prefix's pkg-config files, with the libraries each links in.
set(ENV{PKG_CONFIG_LIBDIR} ${TAMBERLO_WINDOWS_LIBRARIES}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
