# The libraries of the Windows build (sound files, resampling, loudness,
# CSV), cross-built with the same toolchain from Debian's source packages
# by tools/windows-libraries.sh into a prefix of their own outside the
# clone, built once per machine. Found there, linked statically.
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/windows-libraries.sh
  OUTPUT_VARIABLE TAMBERLO_WINDOWS_LIBRARIES
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0 OR NOT EXISTS ${TAMBERLO_WINDOWS_LIBRARIES}/.complete)
  message(FATAL_ERROR "The Windows libraries could not be built (tools/windows-libraries.sh)")
endif()
message(STATUS "Windows libraries: ${TAMBERLO_WINDOWS_LIBRARIES}")
list(APPEND CMAKE_FIND_ROOT_PATH ${TAMBERLO_WINDOWS_LIBRARIES})
# Only the prefix's pkg-config files, with the libraries each links in.
set(ENV{PKG_CONFIG_LIBDIR} ${TAMBERLO_WINDOWS_LIBRARIES}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
