# The Debian package: the window, the command line, the desktop entry with
# its icons, AppStream metainfo, manual pages, bash completion, README and
# licence (the manual page and the completion made from tamberlo-cli's own
# command tree). `cmake --build --preset release --target package` makes
# tamberlo_<version>_<architecture>.deb (its path in release.env).

include(GNUInstallDirs)

set(TAMBERLO_APP_ID io.github.tamberlo.Tamberlo)
set(TAMBERLO_RELEASE_DATE 2026-12-15)  # of this version; nothing in the package depends on the build's date
set(_dist ${PROJECT_SOURCE_DIR}/dist)
set(_out ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${_out})

find_program(TAMBERLO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TAMBERLO_GZIP gzip REQUIRED)

set(TAMBERLO_STUDIO_ID io.github.tamberlo.TamberloStudio)  # the studio's menu entry and icon
set(_generated)
foreach(_id ${TAMBERLO_APP_ID} ${TAMBERLO_STUDIO_ID})
  foreach(size 48 256)
    set(_png ${_out}/icons/${size}x${size}/${_id}.png)
    add_custom_command(
      OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}/icons/${size}x${size}
      COMMAND ${TAMBERLO_RSVG_CONVERT} -w ${size} -h ${size} ${_dist}/${_id}.svg -o ${_png}
      DEPENDS ${_dist}/${_id}.svg
      COMMENT "Rendering the ${size} px icon of ${_id}")
    list(APPEND _generated ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${_dist}/${_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_dist}/${_id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()

add_custom_command(
  OUTPUT ${_out}/tamberlo-cli.1.gz
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/manpage.sh $<TARGET_FILE:tamberlo-cli> ${_out}/tamberlo-cli.1
          ${TAMBERLO_RELEASE_DATE}
  COMMAND ${TAMBERLO_GZIP} -9nf ${_out}/tamberlo-cli.1
  DEPENDS tamberlo-cli ${PROJECT_SOURCE_DIR}/tools/manpage.sh
  COMMENT "Writing the manual page of tamberlo-cli from its --help")
list(APPEND _generated ${_out}/tamberlo-cli.1.gz)

add_custom_command(
  OUTPUT ${_out}/tamberlo-cli.bash-completion
  COMMAND tamberlo-cli --bash-completion > ${_out}/tamberlo-cli.bash-completion
  DEPENDS tamberlo-cli
  COMMENT "Writing the bash completion of tamberlo-cli from its command tree")
list(APPEND _generated ${_out}/tamberlo-cli.bash-completion)

configure_file(${_dist}/tamberlo.1.in ${_out}/tamberlo.1 @ONLY)
configure_file(${_dist}/tamberlo-studio.1.in ${_out}/tamberlo-studio.1 @ONLY)
configure_file(${_dist}/${TAMBERLO_APP_ID}.metainfo.xml.in ${_out}/${TAMBERLO_APP_ID}.metainfo.xml @ONLY)
file(WRITE ${_out}/changelog
     "tamberlo (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${TAMBERLO_VERSION_TEXT}.\n\n"
     " -- The Tamberlo developers <tamberlo@users.noreply.github.com>  Tue, 15 Dec 2026 00:00:00 +0000\n")
foreach(_file tamberlo.1 tamberlo-studio.1 changelog)
  add_custom_command(
    OUTPUT ${_out}/${_file}.gz
    COMMAND ${TAMBERLO_GZIP} -9nc ${_out}/${_file} > ${_out}/${_file}.gz
    DEPENDS ${_out}/${_file})
  list(APPEND _generated ${_out}/${_file}.gz)
endforeach()
add_custom_target(tamberlo_dist ALL DEPENDS ${_generated})

install(FILES ${_out}/${TAMBERLO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_out}/tamberlo-cli.1.gz ${_out}/tamberlo.1.gz ${_out}/tamberlo-studio.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_out}/tamberlo-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tamberlo-cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${_dist}/copyright ${_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tamberlo)
include(${PROJECT_SOURCE_DIR}/cmake/TamberloPackage.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamberlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tamberlo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build voice bank archives for small playback devices")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_FILE_NAME tamberlo_${PROJECT_VERSION}_${_architecture}.deb)
file(APPEND ${TAMBERLO_RELEASE_FILE} "package=${PROJECT_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME}\n")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the programs open only when first needed (lazy/) are not
# among the links dpkg-shlibdeps reads: their packages, at the versions the
# build found, join what it finds.
get_property(_lazy_files GLOBAL PROPERTY TAMBERLO_LAZY_LIBRARY_FILES)
set(_lazy_depends)
foreach(_file IN LISTS _lazy_files)
  execute_process(COMMAND dpkg-query -S ${_file} OUTPUT_VARIABLE _owner RESULT_VARIABLE _found
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[:,].*" "" _package "${_owner}")
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${_package} OUTPUT_VARIABLE _version)
  if(NOT _found EQUAL 0 OR NOT _version)
    message(FATAL_ERROR "No installed package holds ${_file}, which the programs open")
  endif()
  list(APPEND _lazy_depends "${_package} (>= ${_version})")
endforeach()
list(REMOVE_DUPLICATES _lazy_depends)
list(JOIN _lazy_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tamberlo developers <tamberlo@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tamberlo/tamberlo")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tamberlo turns a folder of numbered voice recordings into one voice bank
archive (.tb): a short header with the language, an index addressed by
recording number, and every recording's samples scaled by a gain.

The window picks the folder, shows the ordered list and saves the archive.
Tamberlo Studio records every prompt of a prompt list from the sound input
with the keyboard alone, keeps every take and checks each as it is made.
The command line tamberlo-cli builds banks in scripts, inspects, unpacks
and checks them, and converts recordings of any format into the device's
8-bit format with even loudness and without clicks.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
