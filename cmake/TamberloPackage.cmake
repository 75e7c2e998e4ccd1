# The CMake package a firmware's build finds with find_package(Tamberlo):
# tamberlo_add_bank() and the program, installed beside the programs (in
# the Debian package and in the Windows zip and installer). It is the same
# for every architecture a firmware is built for: the program runs on the
# build machine.
include(CMakePackageConfigHelpers)
if(WIN32)
  set(_package_dir cmake)
  set(_program_dir .)
else()
  # Not under lib/<architecture>, which a cross-compiling firmware build
  # takes to be its target's.
  set(_package_dir ${CMAKE_INSTALL_DATADIR}/cmake/Tamberlo)
  set(_program_dir ${CMAKE_INSTALL_BINDIR})
endif()
set(TAMBERLO_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
file(RELATIVE_PATH TAMBERLO_CONFIG_TO_PROGRAM /${_package_dir}
     /${_program_dir}/${TAMBERLO_CLI_NAME}${CMAKE_EXECUTABLE_SUFFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/TamberloConfig.cmake.in ${PROJECT_BINARY_DIR}/package/TamberloConfig.cmake
               @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TamberloConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/package/TamberloConfig.cmake ${PROJECT_BINARY_DIR}/package/TamberloConfigVersion.cmake
        DESTINATION ${_package_dir})
